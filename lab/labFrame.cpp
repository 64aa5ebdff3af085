#include "lab/labFrame.h"

#include <GL/freeglut.h>
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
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

truthCheck& truthOracle() {
    static truthCheck check;
    return check;
}

// Everything but the motion that decides the stencil a truth check judged: once one of them
// changes, the magenta pixels no longer belong to the picture.
void truthKey(const labState& state, float (&key)[kFrameKeySize]) {
    const familySettings& settings = labShadows().settings;
    const float values[kFrameKeySize] = {static_cast<float>(state.method),
                                         static_cast<float>(state.path),
                                         state.clamping ? 1.0f : 0.0f,
                                         viewControl.zoom,
                                         viewControl.panX,
                                         viewControl.panY,
                                         viewControl.pitch,
                                         viewControl.yaw,
                                         sceneLight.x,
                                         sceneLight.y,
                                         sceneLight.z,
                                         static_cast<float>(settings.map.size),
                                         settings.map.constantBias,
                                         settings.map.slopeBias,
                                         static_cast<float>(settings.map.pcfKernel),
                                         settings.lightSide,
                                         static_cast<float>(settings.jitterCount),
                                         static_cast<float>(settings.raySamples),
                                         static_cast<float>(settings.truthSamplesPerSide)};
    std::copy(values, values + kFrameKeySize, key);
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
        state.compared = compareFamilies(request, error);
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
    float key[kFrameKeySize];
    truthKey(state, key);
    if (!std::equal(key, key + kFrameKeySize, state.truthOf)) state.truthShown = false;

    const labFrameMethod frame = labShadows().frameMethod(choice);
    const bool soft = isSoftMethod(method.method);
    const bool errorShown = view == labView::error;
    if (errorShown) {
        state.error.framesOld += moving ? 1 : 0;
    } else {
        state.error = {};  // coming back to the view casts its picture afresh
    }
    // The error picture follows the frame while a cast is quick (errorView.h); else it is cast
    // when the view comes on, when what draws the frame or its size changed, and when asked (a
    // truth check asks too). The viewport is asked for in the views that need it only: the default
    // frame issues the demo's calls alone.
    GLint viewport[4] = {0, 0, 0, 0};
    if (errorShown || view == labView::split) glGetIntegerv(GL_VIEWPORT, viewport);
    const errorShot& shown = state.error;
    const bool castingError =
        errorShown &&
        (shown.castMs <= state.followWithinMs || state.castError || state.checkTruth || shown.rgb.empty() ||
         shown.method != state.method || shown.path != state.path || shown.clamping != state.clamping ||
         shown.width != viewport[2] || shown.height != viewport[3]);
    state.castError = false;
    frameBuffers checked;
    const bool checking = state.checkTruth;
    const bool reading = checking || castingError;
    labShadows().settings.keepMapFraction = reading;  // a soft shadow map's fraction, for its truth
    // Only frames that move are timed: paused, the plot holds still with the picture. The last
    // part's time runs on past the scene, over the view (the error view's rays too) and the overlay.
    drawLabScene(frame, [&](labPass pass, bool starting) {
        if (moving && starting) timer.begin(pass);
        if (moving && !starting && pass != kPassRest) timer.end(pass);
        if (reading && !starting && pass == kPassStencil) checked = readFrameBuffers();
        if (!starting && pass == kPassRest)
            drawLabView(view, method.method, *frame.casters, state.width, state.height);
    });
    // The split's right half is drawn by a method of its own, which keeps its fraction in its place.
    const std::vector<float> fraction = reading && soft ? labShadows().litFraction() : std::vector<float>();
    // The truth of this frame, cast once for the error view and the truth check alike: the judgement
    // for a hard method's picture and for every check, the soft truth for a soft method's.
    truthResult judged;
    std::vector<float> softTruth;
    const auto castTruth = [&] {
        const cVector3f lightPos{sceneLight.x, sceneLight.y, sceneLight.z};
        if (!soft || checking) judged = truthOracle().judge(checked, castersForTruth(), lightPos);
        if (soft)
            softTruth =
                truthOracle().softTruth(checked, castersForTruth(), lightPos, labShadows().settings.lightSide,
                                        labShadows().settings.truthSamplesPerSide);
    };
    if (castingError) {
        const auto begin = std::chrono::steady_clock::now();
        castTruth();
        state.error = errorShotOf(checked, soft, judged, fraction, softTruth);
        state.error.castAt = std::chrono::steady_clock::now();
        state.error.castMs = 1000.0 * std::chrono::duration<double>(state.error.castAt - begin).count();
        state.error.method = state.method;
        state.error.path = state.path;
        state.error.clamping = state.clamping;
        std::copy(key, key + kFrameKeySize, state.error.frameKey);
    }
    state.error.frameChanged =
        state.error.framesOld > 0 || !std::equal(key, key + kFrameKeySize, state.error.frameKey);
    if (errorShown) drawErrorShot(state.error);
    if (view == labView::split) {
        const labMethod& right = labMethods(methodCount)[state.splitWith < methodCount ? state.splitWith : 0];
        labFrameChoice rightChoice = choice;
        rightChoice.method = right.method;
        drawSplitHalf(rightChoice, method.name, right.name);
    }
    drawOverlay();
    if (moving) timer.end(kPassRest);

    if (checking) {
        if (!castingError) castTruth();
        state.truth = std::move(judged);
        state.softTruthError = soft ? compareFractions(fraction, softTruth) : softError{};
        state.checkTruth = false;
        state.truthShown = true;
        std::copy(key, key + kFrameKeySize, state.truthOf);
    }
    // A soft method's stencil is a dither of its fraction: its pixels are not the hard truth's
    // question. The error view shows the disagreement already; the split paints its left half only.
    if (state.truthShown && !soft && !errorShown) {
        if (view == labView::split) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(viewport[0], viewport[1], viewport[2] / 2, viewport[3]);
        }
        paintDisagreement(state.truth, method.method == shadowMethod::shadowMap);
        if (view == labView::split) glDisable(GL_SCISSOR_TEST);
    }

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
