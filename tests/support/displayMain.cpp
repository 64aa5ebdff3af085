// gtest main for tests that draw with real GL: one private Xvfb for the whole process, with
// DISPLAY pointing at it before any test opens a window.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unistd.h>

#include "tests/support/xvfb.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<PrivateXvfb> xvfb;
    if (!testing::GTEST_FLAG(list_tests)) {
        xvfb = std::make_unique<PrivateXvfb>();
        if (!xvfb->ok()) {
            std::fprintf(stderr, "%s\n", xvfb->error().c_str());
            return 1;
        }
        setenv("DISPLAY", xvfb->display().c_str(), 1);
    }
    const int status = RUN_ALL_TESTS();
    // Stop the server and leave at once: exit handlers would talk to the server just stopped (GLUT
    // closing its window) and turn a passing run into an X I/O error.
    std::fflush(nullptr);
    xvfb.reset();
    _exit(status);
}
