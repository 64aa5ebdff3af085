#pragma once
// labScene: the lab's frame is the demo's frame (app/frame.h): the demo's base, lit and specular
// passes and its light marker, in displayCallback's order and with its state. A shadow method
// decides only how "lit" is found (what the stencil holds when the lit pass runs) and how the
// colour passes draw the casters; a hook between the passes times them or reads buffers back.
// Also here: the view that puts the eye inside a caster's shadow volume.

#include <functional>

#include "app/frame.h"
#include "math/plane4f.h"
#include "mesh/objFile.h"
#include "view/cViewControl.h"

// The passes of a lab frame, in the order it draws them.
enum labPass { kPassBase, kPassStencil, kPassLit, kPassSpecular, kPassRest, kPassCount };

// Told as each pass starts (starting true) and once it has ended, with the view matrix current.
// When kPassStencil ends the stencil and depth are those the lit pass will go by (where a truth
// check reads them back); when kPassRest (the light marker) ends, whatever is drawn over the
// finished frame under the same view goes there.
using labPassHook = std::function<void(labPass pass, bool starting)>;

// What a shadow method puts into the demo's frame.
struct labFrameMethod {
    // After the base pass, under the view: leaves the stencil at 128 exactly where the visible
    // surface is lit, and the state the demo's stencil passes leave for the lit pass (stencil test
    // on, back faces culled, colour and depth writes off, texturing off).
    std::function<void()> findLit = [] { drawStencilPasses(); };
    casterDraws* casters = &immediateCasterDraws;  // the colour passes' draws of the casters
    // The whole frame under the perspective list's projection with its far plane at infinity, so
    // that the base pass's depth and a far cap at infinity are measured alike (depth-fail).
    bool farPlaneAtInfinity = false;
};

// One frame as displayCallback draws it once the casters have moved: clear, the perspective list,
// viewControl's view, the base pass, method.findLit in place of the demo's stencil passes, the lit
// pass, the specular pass and the light marker. No overlay and no swap. With the default method it
// issues exactly the demo's calls between its glClear and its overlay.
void drawLabScene(const labFrameMethod& method = {}, const labPassHook& hook = {});

// A view whose eye lies inside the shadow volume of `caster` (its current world positions), between
// the caster and the floor, looking down at the floor under it. With the eye there the z-pass count
// starts one wall short: the shadow around the eye reads as lit and the floor beyond it as shadowed,
// while depth-fail still draws it right. An empty caster gives the default view.
cViewControl viewInsideShadowVolume(const objFile& caster, const cVector3f& lightPos, const plane4f& floor);

// Moves viewControl (its view, not the buttons held) so the eye lies inside cube1's shadow volume as
// cube1 now stands, looking down at its shadow.
void putEyeInsideVolume();
