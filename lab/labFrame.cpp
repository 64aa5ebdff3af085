#include "lab/labFrame.h"

#include <GL/freeglut.h>
#include <GL/gl.h>

#include <algorithm>
#include <vector>

#include "app/frame.h"
#include "app/scene.h"
#include "app/timing.h"
#include "lab/core/labScene.h"
#include "lab/labModes.h"
#include "lab/labViews.h"
#include "lab/screenshot.h"
#include "light/cLight.h"
#include "view/cViewControl.h"

namespace {

std::vector<const objFile*> castersForTruth() { return {&pyramid1, &pyramid2, &cube1, &cube2}; }

// Everything but the motion that decides the stencil a truth check judged: once one of them
// changes, the magenta pixels no longer belong to the picture.
void truthKey(const labState& state, float (&key)[11]) {
    const float values[11] = {static_cast<float>(state.method),
                              static_cast<float>(state.path),
                              state.clamping ? 1.0f : 0.0f,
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
    labFrameChoice choice;
    choice.method = method.method;
    choice.path = kLabPaths[state.path < kLabPathCount ? state.path : 0].path;
    if (state.clamping) choice.arithmetic = stencilArithmetic::clamping;

    // Moving the casters draws nothing, so doing it before the frame's clear (where displayCallback
    // does it after) leaves the frame's GL calls the demo's. Paused, the casters keep their places
    // (and their volumes) until a step asks for one frame.
    if (state.compareNow) {
        // Ten frames of every method from where the casters stand; the motion is put back after.
        compareRequest request;
        request.settings = labShadows().settings;
        request.frames = 10;
        std::string error;
        state.compared = compareFamilies(request, state.width, state.height, error);
        state.compareNow = false;
    }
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

    const labFrameMethod frame = labShadows().frameMethod(choice);
    frameBuffers checked;
    const bool checking = state.checkTruth;
    labShadows().settings.keepMapFraction = checking;  // a soft shadow map's fraction, for its check
    // Only frames that move are timed: paused, the plot holds still with the picture. The last
    // part's time runs on past the scene, over the view and the overlay.
    drawLabScene(frame, [&](labPass pass, bool starting) {
        if (moving && starting) timer.begin(pass);
        if (moving && !starting && pass != kPassRest) timer.end(pass);
        if (checking && !starting && pass == kPassStencil) checked = readFrameBuffers();
        if (!starting && pass == kPassRest)
            drawLabView(view, method.method, *frame.casters, state.width, state.height);
    });
    if (view == labView::split) drawSplitHalf(method.method, choice.path, state.width, state.height);
    drawOverlay();
    if (moving) timer.end(kPassRest);

    if (checking) {
        static truthCheck check;
        const cVector3f lightPos{sceneLight.x, sceneLight.y, sceneLight.z};
        state.truth = check.judge(checked, castersForTruth(), lightPos);
        state.softTruthError = {};
        if (isSoftMethod(method.method))
            state.softTruthError = compareFractions(
                labShadows().litFraction(),
                check.softTruth(checked, castersForTruth(), lightPos, labShadows().settings.lightSide,
                                labShadows().settings.truthSamplesPerSide));
        state.checkTruth = false;
        state.truthShown = true;
        std::copy(key, key + 11, state.truthOf);
    }
    // A soft method's stencil is a dither of its fraction: its pixels are not the hard truth's question.
    if (state.truthShown && !isSoftMethod(method.method))
        paintDisagreement(state.truth, method.method == shadowMethod::shadowMap);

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
