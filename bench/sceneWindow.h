#pragma once
// What the frame-rate programs (bench/framerate/, bench/labrate/) share: the clock, the exchange of
// a caster's mesh for a bigger one, and the demo's scene in an 800 x 600 window on a private Xvfb
// (or $DISPLAY), with the data read from the repo's data/.

#include <GL/freeglut.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "app/frame.h"
#include "app/scene.h"
#include "app/timing.h"
#include "mesh/objFile.h"
#include "tests/support/xvfb.h"

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Starts the private server unless `useDisplay` (kept in `xvfb`), moves to the source tree for
// data/, and opens the double-buffered window with depth and stencil, the scene in it as the demo
// starts it. On failure prints why and returns false.
inline bool openSceneWindow(int& argc, char** argv, bool useDisplay, const char* title,
                            std::unique_ptr<PrivateXvfb>& xvfb) {
    if (!useDisplay) {
        xvfb = std::make_unique<PrivateXvfb>();
        if (!xvfb->ok()) {
            std::fprintf(stderr, "%s\n", xvfb->error().c_str());
            return false;
        }
        setenv("DISPLAY", xvfb->display().c_str(), 1);
    }
    if (chdir(LUMIVANE_SOURCE_DIR) != 0) {
        std::perror(LUMIVANE_SOURCE_DIR);
        return false;
    }
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_DEPTH | GLUT_STENCIL);
    glutInitWindowSize(800, 600);
    glutInitWindowPosition(100, 100);
    windowId = glutCreateWindow(title);
    initScene();
    reshapeCallback(800, 600);
    return true;
}

// Stops the server and leaves at once: exit handlers would talk to the server just stopped.
[[noreturn]] inline void stopAndExit(std::unique_ptr<PrivateXvfb>& xvfb) {
    std::fflush(stdout);
    xvfb.reset();
    _exit(0);
}
