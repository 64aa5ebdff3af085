#include "lab/labFrame.h"

#include <GL/freeglut.h>
#include <GL/gl.h>

#include "app/frame.h"
#include "app/timing.h"
#include "lab/labModes.h"
#include "lab/labViews.h"
#include "lab/screenshot.h"
#include "view/cViewControl.h"

namespace {

template <typename Pass>
void timed(PassTimer& timer, LabPass which, Pass pass) {
    timer.begin(which);
    pass();
    timer.end(which);
}

}  // namespace

void drawLabFrame(LabState& state, PassTimer& timer, void (*drawPanel)()) {
    std::size_t methodCount = 0;
    const LabMethod& method = labMethods(methodCount)[state.method < methodCount ? state.method : 0];
    const LabView view = kLabViews[state.view < kLabViewCount ? state.view : 0].view;

    // displayCallback's steps, in its order.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glCallList(perspectiveList);

    // Paused, the casters keep their places (and their volumes) until a step asks for one frame.
    if (!state.paused || state.stepOnce) moveCasters(averageFrameTime);
    state.stepOnce = false;

    glPushMatrix();
    viewControl.apply();
    glPushMatrix();
    timed(timer, kPassBase, drawBasePass);
    timed(timer, kPassStencil, method.drawStencil);
    timed(timer, kPassLit, drawLitPass);
    timed(timer, kPassSpecular, drawSpecularPass);
    timer.begin(kPassRest);
    drawLightMarker();
    drawLabView(view, state.width, state.height);
    glPopMatrix();
    glPopMatrix();
    drawOverlay();
    timer.end(kPassRest);

    if (state.panelVisible && drawPanel != nullptr) drawPanel();

    if (!state.saveAs.empty()) {
        state.saveError.clear();
        saveBackBuffer(state.saveAs, state.width, state.height, state.saveError);
        state.saveAs.clear();
    }
    glutSwapBuffers();
    // Paused, the statistics stand still too, so a paused picture does not change by itself.
    if (!state.paused) displayBookkeeping();
    timer.endFrame();
}
