#pragma once
// The frame pipeline: displayCallback draws one whole frame in passes, reshapeCallback compiles the
// two projection lists every frame replays (and is the only place that sets viewport and
// projection).
//
// Stencil convention: cleared to 128 every frame; after the two stencil passes a pixel still holds
// 128 exactly when its visible surface lies outside every shadow volume (eye outside all volumes).
// Render state is set where a pass needs it and never reset, so each frame starts from the state
// the previous one left: stencil test on (EQUAL 128), back faces culled, texturing and depth test
// off (the overlay list turns them off). The very first frame has culling and the stencil test off.

#include <cstdint>

class objFile;
class cPointLight;

// GLUT display and reshape callbacks: one whole frame, and the projection lists for a new size.
void displayCallback();
void reshapeCallback(int width, int height);

// The perspective list's projection, and that of anything drawn in the same view (the lab's far
// plane at infinity keeps the angle and the near plane).
constexpr double kFieldOfViewDeg = 55.0;  // vertical
constexpr double kNearDistance = 0.01;
constexpr double kFarDistance = 500.0;

// Display-list names, 0 until the first reshape, replaced on every reshape.
extern std::uint32_t perspectiveList;  // texture and modelview identity, viewport, 55-degree perspective
extern std::uint32_t overlayList;      // viewport, window pixels from the top left, texturing and depth off

// The stencil operations of the two stencil passes: GL_INCR and GL_DECR, or GL_INCR_WRAP and
// GL_DECR_WRAP where the GL has them. Where no count leaves 0..255 both give the same stencil; where
// one would (more than 127 walls in front of a surface), only the wrapping ones come back to 128.
extern std::uint32_t stencilIncrementOp;
extern std::uint32_t stencilDecrementOp;

// True when a GL of this version string ("1.4", "4.5 (Compatibility Profile) Mesa ...") or with this
// extension list offers the wrapping stencil operations: version 1.4 or later, or
// GL_EXT_stencil_wrap. Either string may be null (no context): then it offers nothing.
bool hasStencilWrap(const char* version, const char* extensions);

// Asks the current GL once and sets the two operations above; initScene calls it once the window
// (and so the context) exists.
void chooseStencilOps();

// How the colour passes draw one caster (cube1, cube2, pyramid1, pyramid2). The demo's own are the
// mesh's immediate-mode draws (immediateCasterDraws); another program may hand the passes another
// form of the same triangles (vertex arrays), and the passes' state and order stay the demo's. The
// floor is no caster: every pass draws it with its own draws.
class casterDraws {
public:
    virtual ~casterDraws() = default;
    virtual void ambient(objFile& caster);                                              // drawAmbient
    virtual void lit(objFile& caster);                                                  // draw
    virtual void specular(objFile& caster, const cPointLight& light, float shininess);  // drawSpecular
};
extern casterDraws immediateCasterDraws;

// The steps of displayCallback, in the order it runs them, each a function of its own so a reader
// (or a tool that times them) can take one at a time. The passes draw under the view matrix, which
// displayCallback pushes and applies around them.
void moveCasters(float dt);  // update every caster, then project it from the light onto the floor
// Half-bright, textured; lays down the depth.
void drawBasePass(casterDraws& casters = immediateCasterDraws);
void drawStencilPasses();  // back faces of the volumes add 1, front faces take 1 away
// Full colour where the depth is the base pass's and the stencil 128.
void drawLitPass(casterDraws& casters = immediateCasterDraws);
// Blended highlights on the pyramids and the floor.
void drawSpecularPass(casterDraws& casters = immediateCasterDraws);
void drawLightMarker();  // the yellow cube at the light
void drawOverlay();      // window-pixel projection and the three statistics lines
