#pragma once
// The scene's frame with the lab's choice of shadow method and draw path, made of the demo's own
// pass functions (app/frame.h), and the view that puts the eye inside a caster's shadow volume.

#include <functional>

#include "lab/core/scenePasses.h"
#include "lab/core/shadowMethods.h"
#include "mesh/cObjectPlane.h"
#include "view/cViewControl.h"

struct labFrameChoice {
    shadowMethod method = shadowMethod::everyEdge;
    stencilArithmetic arithmetic = stencilArithmetic::clamping;
    drawPath path = drawPath::immediate;
};

// One frame as displayCallback draws it after moving the casters: clear, the perspective list (its
// far plane moved to infinity for depth-fail, which needs it), viewControl's view, the base pass,
// the method's stencil passes, then afterStencil (when given, with the view matrix current: where a
// truth check or a read-back of the stencil goes), the lit pass, the specular pass and the light
// marker. No overlay and no swap. The casters of `lab` are the ones whose volumes are drawn; the
// base and lit passes draw the scene's objects, as the demo's do: in immediate mode through the
// demo's own pass functions, or on the vertex-array path through sceneArrayPasses (scenePasses.h).
void drawLabScene(shadowLab& lab, const labFrameChoice& choice,
                  const std::function<void()>& afterStencil = {});
// The vertex-array path's arrays that drawLabScene keeps (see sceneArrayPasses::forgetMeshes).
sceneArrayPasses& labSceneArrays();

// A view whose eye lies inside the shadow volume of `caster` (its current world positions), between
// the caster and the floor, looking down at the floor under it. With the eye there the z-pass count
// starts one wall short: the shadow around the eye reads as lit and the floor beyond it as shadowed,
// while depth-fail still draws it right. An empty caster gives the default view.
cViewControl viewInsideShadowVolume(const objFile& caster, const cVector3f& lightPos, const plane4f& floor);
