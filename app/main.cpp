// Process entry: one double-buffered window with depth and stencil, the callbacks, the scene, and
// the GLUT loop. The command line goes to glutInit unchanged.

#include <GL/freeglut.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "app/frame.h"
#include "app/scene.h"
#include "app/timing.h"
#include "view/cViewControl.h"

namespace {

// Without a display, or without a visual that has a stencil buffer, there is nothing to draw on:
// say so in one line and fail, instead of GLUT's own wording.
void windowError(const char* format, va_list args) {
    char reason[256];
    std::vsnprintf(reason, sizeof reason, format, args);
    std::fprintf(stderr,
                 "lumivane: cannot open the window (%s); it needs an X display with a "
                 "double-buffered RGBA visual with depth and stencil buffers\n",
                 reason);
    std::exit(EXIT_FAILURE);
}

}  // namespace

int main(int argc, char** argv) {
    glutInitErrorFunc(windowError);
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_DEPTH | GLUT_STENCIL);
    glutInitWindowSize(800, 600);
    glutInitWindowPosition(100, 100);
    windowId = glutCreateWindow(
        "Lumivane - LMB controls cube, RMB/MMB controls floor, hold ALT to move around view");
    glutDisplayFunc(displayCallback);
    glutReshapeFunc(reshapeCallback);
    initScene();
    glutMotionFunc(motionCallback);
    glutMouseFunc(mouseCallback);
    glutIdleFunc(idleCallback);
    glutMainLoop();
    return 0;
}
