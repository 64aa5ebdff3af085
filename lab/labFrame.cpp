#include "lab/labFrame.h"

#include <GL/freeglut.h>
#include <GL/gl.h>

#include <algorithm>
#include <vector>

#include "app/frame.h"
#include "app/scene.h"
#include "app/timing.h"
#include "lab/labModes.h"
#include "lab/labViews.h"
#include "lab/panel.h"
#include "lab/screenshot.h"
#include "light/cLight.h"
#include "math/numeric.h"
#include "view/cViewControl.h"

namespace {

// Only frames that move are timed: paused, the plot holds still with the picture.
template <typename Pass>
void timed(bool measuring, labPassTimer& timer, labPass which, Pass pass) {
    if (measuring) timer.begin(which);
    pass();
    if (measuring) timer.end(which);
}

// Rays a side of the square light for the soft truth: 256 a pixel, within 0.005 of four times as
// many on average over the penumbrae of the shipped scene.
constexpr int kSoftTruthSamplesPerSide = 16;

std::vector<const objFile*> castersForTruth() { return {&pyramid1, &pyramid2, &cube1, &cube2}; }

// Everything but the motion that decides the stencil a truth check judged: once one of them
// changes, the magenta pixels no longer belong to the picture.
void truthKey(const labState& state, float (&key)[11]) {
    const float values[11] = {static_cast<float>(state.method),
                              static_cast<float>(state.path),
                              state.wrapping ? 1.0f : 0.0f,
                              viewControl.zoom,
                              viewControl.panX,
                              viewControl.panY,
                              viewControl.pitch,
                              viewControl.yaw,
                              sceneLight.x,
                              sceneLight.y,
                              sceneLight.z};
    std::copy(values, values + 11, key);
}

}  // namespace

shadowLab& labShadows() {
    static shadowLab lab;
    return lab;
}

void refreshLabCasters() { labShadows().setCasters(sceneCastersInStencilOrder()); }

void drawLabFrame(labState& state, labPassTimer& timer, void (*drawPanel)()) {
    std::size_t methodCount = 0;
    const labMethod& method = labMethods(methodCount)[state.method < methodCount ? state.method : 0];
    const labView view = kLabViews[state.view < kLabViewCount ? state.view : 0].view;
    const drawPath path = kLabPaths[state.path < kLabPathCount ? state.path : 0].path;
    const stencilArithmetic arithmetic =
        state.wrapping ? stencilArithmetic::wrapping : stencilArithmetic::clamping;

    // displayCallback's steps, in its order.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glCallList(perspectiveList);
    if (needsInfiniteFarPlane(method.method)) {
        // Depth-fail's far cap lies at infinity: the whole frame gets the far plane there, so the
        // base pass's depth and the caps' are measured alike.
        glMatrixMode(GL_PROJECTION);
        loadInfiniteProjection(
            55.0, safeDivide(static_cast<float>(state.width), static_cast<float>(state.height)), 0.01);
        glMatrixMode(GL_MODELVIEW);
    }

    // Paused, the casters keep their places (and their volumes) until a step asks for one frame.
    const bool moving = !state.paused || state.stepOnce;
    if (moving) {
        moveCasters(averageFrameTime);
        state.truthShown = false;
    }
    state.stepOnce = false;
    // From where the cube now is, so the eye lands inside the volume this frame draws.
    if (state.placeEyeInside) putEyeInsideVolume();
    state.placeEyeInside = false;
    float key[11];
    truthKey(state, key);
    if (!std::equal(key, key + 11, state.truthOf)) state.truthShown = false;

    glPushMatrix();
    viewControl.apply();
    glPushMatrix();
    const labPassSet& passes = labPasses(path);
    const bool checking = state.checkTruth;
    labShadows().settings.keepMapFraction = checking;  // a soft shadow map's fraction, for its check
    timed(moving, timer, kPassBase, passes.base);
    timed(moving, timer, kPassStencil,
          [&] { labShadows().drawStencilPasses(method.method, arithmetic, path, sceneLight); });
    frameBuffers checked;
    if (checking) checked = readFrameBuffers();  // the stencil and depth the lit pass will go by
    timed(moving, timer, kPassLit, passes.lit);
    timed(moving, timer, kPassSpecular, passes.specular);
    timed(moving, timer, kPassRest, [&] {
        drawLightMarker();
        drawLabView(view, method.method, passes, state.width, state.height);
        glPopMatrix();
        glPopMatrix();
        drawOverlay();
    });

    if (checking) {
        static truthCheck check;
        const cVector3f lightPos{sceneLight.x, sceneLight.y, sceneLight.z};
        state.truth = check.judge(checked, castersForTruth(), lightPos);
        state.softTruthError = {};
        if (isSoftMethod(method.method))
            state.softTruthError =
                compareFractions(labShadows().litFraction(),
                                 check.softTruth(checked, castersForTruth(), lightPos,
                                                 labShadows().settings.lightSide, kSoftTruthSamplesPerSide));
        state.checkTruth = false;
        state.truthShown = true;
        std::copy(key, key + 11, state.truthOf);
    }
    // A soft method's stencil is a dither of its fraction: its pixels are not the hard truth's question.
    if (state.truthShown && !isSoftMethod(method.method)) paintDisagreement(state.truth);

    if (state.panelVisible && drawPanel != nullptr) {
        state.counts = labShadows().countPasses(method.method, sceneLight);
        drawPanel();
    }

    if (!state.saveAs.empty()) {
        state.saveError.clear();
        saveBackBuffer(state.saveAs, state.width, state.height, state.saveError);
        state.saveAs.clear();
    }
    glutSwapBuffers();
    // Paused, the statistics stand still too, so a paused picture does not change by itself.
    if (!state.paused) displayBookkeeping();
    if (moving) timer.endFrame();
}
