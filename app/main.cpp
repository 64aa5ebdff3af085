// Process entry: the allocator setting, one double-buffered window with depth and stencil, the
// callbacks, the scene, and the GLUT loop. The command line goes to glutInit unchanged.

#include <GL/freeglut.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "app/frame.h"
#include "app/heap.h"
#include "app/scene.h"
#include "app/timing.h"
#include "view/cViewControl.h"

namespace {

// freeglut's reasons for having no display, or no visual with what we ask for: told by the
// message's format, before its arguments are filled in.
bool isDisplayOrVisualError(const char* format) {
    for (const char* reason :
         {"failed to open display", "GLX extension not supported", "with necessary capabilities not found"})
        if (std::strstr(format, reason) != nullptr) return true;
    return false;
}

// Every fatal freeglut error ends here, in one line on standard error and exit status 1. Without a
// display or a visual with a stencil buffer there is nothing to draw on: say what the program
// needs. Anything else (a malformed -display or -geometry, a context that cannot be made) is
// freeglut's own reason, unchanged.
void windowError(const char* format, va_list args) {
    char reason[256];
    std::vsnprintf(reason, sizeof reason, format, args);
    for (char* c = reason; *c != '\0'; ++c)  // a display name may hold a line break: still one line
        if (*c == '\n' || *c == '\r') *c = ' ';
    if (isDisplayOrVisualError(format))
        std::fprintf(stderr,
                     "lumivane: cannot open the window (%s); it needs an X server (without a screen, a "
                     "virtual one such as Xvfb) with a double-buffered RGBA visual with depth and stencil "
                     "buffers\n",
                     reason);
    else
        std::fprintf(stderr, "lumivane: %s\n", reason);
    std::exit(EXIT_FAILURE);
}

}  // namespace

int main(int argc, char** argv) {
    keepHeapBetweenFrames();  // before the first allocation of note; no GL call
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
