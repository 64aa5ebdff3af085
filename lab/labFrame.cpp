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

// Only frames that move are timed: paused, the plot holds still with the picture.
template <typename Pass>
void timed(bool measuring, PassTimer& timer, LabPass which, Pass pass) {
    if (measuring) timer.begin(which);
    pass();
    if (measuring) timer.end(which);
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
    const bool moving = !state.paused || state.stepOnce;
    if (moving) moveCasters(averageFrameTime);
    state.stepOnce = false;

    glPushMatrix();
    viewControl.apply();
    glPushMatrix();
    timed(moving, timer, kPassBase, drawBasePass);
    timed(moving, timer, kPassStencil, method.drawStencil);
    timed(moving, timer, kPassLit, drawLitPass);
    timed(moving, timer, kPassSpecular, drawSpecularPass);
    timed(moving, timer, kPassRest, [&] {
        drawLightMarker();
        drawLabView(view, state.width, state.height);
        glPopMatrix();
        glPopMatrix();
        drawOverlay();
    });

    if (state.panelVisible && drawPanel != nullptr) drawPanel();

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
