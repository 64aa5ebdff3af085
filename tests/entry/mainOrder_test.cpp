// main's wiring, through the recording stand-in: the window is asked for in the fixed order, the
// scene is initialised between the display callbacks and the input callbacks, and the loop is last.

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <vector>

#include "app/frame.h"
#include "app/timing.h"
#include "tests/support/recordingGL.h"
#include "tests/support/sanitizer.h"
#include "view/cViewControl.h"

int lumivaneMain(int argc, char** argv);

TEST(Main, OpensTheWindowAndRegistersTheCallbacksInOrder) {
    recgl::reset();
    char name[] = "lumivane";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(lumivaneMain(1, argv), 0);  // the stand-in's loop returns

    const std::vector<std::string> glut =
        recgl::strings({"glutInitErrorFunc", "glutInit", "glutInitDisplayMode", "glutInitWindowSize",
                        "glutInitWindowPosition", "glutCreateWindow", "glutDisplayFunc", "glutReshapeFunc",
                        "glutMotionFunc", "glutMouseFunc", "glutIdleFunc", "glutMainLoop"});
    const std::vector<std::string> expected = {
        "glutInitErrorFunc()",
        "glutInit(1)",
        "glutInitDisplayMode(50)",
        "glutInitWindowSize(800,600)",
        "glutInitWindowPosition(100,100)",
        "glutCreateWindow(\"Lumivane - LMB controls cube, RMB/MMB controls floor, hold ALT to move around "
        "view\")",
        "glutDisplayFunc()",
        "glutReshapeFunc()",
        "glutMotionFunc()",
        "glutMouseFunc()",
        "glutIdleFunc()",
        "glutMainLoop()",
    };
    EXPECT_EQ(glut, expected);
    EXPECT_EQ(windowId, 1);

    const recgl::Registered& r = recgl::registered();
    EXPECT_EQ(r.display, &displayCallback);
    EXPECT_EQ(r.reshape, &reshapeCallback);
    EXPECT_EQ(r.motion, &motionCallback);
    EXPECT_EQ(r.mouse, &mouseCallback);
    EXPECT_EQ(r.idle, &idleCallback);
}

// initScene's GL work (its first call is glPixelStorei from the font) lies between the reshape
// registration and the drag registration: it needs the window's context and runs before any input.
TEST(Main, InitialisesTheSceneAfterTheWindowAndBeforeInput) {
    recgl::reset();
    char name[] = "lumivane";
    char* argv[] = {name, nullptr};
    lumivaneMain(1, argv);
    const auto& calls = recgl::calls();
    size_t reshape = 0, motion = 0, firstOther = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].name == "glutReshapeFunc") reshape = i;
        if (calls[i].name == "glutMotionFunc") motion = i;
        if (firstOther == 0 && calls[i].name.rfind("glut", 0) != 0) firstOther = i;
    }
    ASSERT_GT(motion, reshape);
    if (firstOther != 0) {
        EXPECT_GT(firstOther, reshape);
        EXPECT_LT(firstOther, motion);
    }
}

#ifndef LUMIVANE_UNDER_ASAN  // AddressSanitizer's allocator is not glibc's and ignores the setting
// main keeps the heap between frames: memory freed at the top of the heap stays there for the next
// frame instead of going back to the system. 32 MiB in small blocks, all freed: with glibc's
// defaults the heap would shrink back to within its (at most 64 MiB, usually 128 KiB) trim
// threshold at once; here it keeps all of it.
TEST(Main, KeepsTheHeapBetweenFrames) {
    char name[] = "lumivane";
    char* argv[] = {name, nullptr};
    lumivaneMain(1, argv);
    constexpr std::size_t kBlock = 4096, kBlocks = 32 * 256;
    std::vector<void*> blocks(kBlocks);
    for (void*& b : blocks) b = std::malloc(kBlock);
    for (auto b = blocks.rbegin(); b != blocks.rend(); ++b) std::free(*b);
    EXPECT_GE(mallinfo2().keepcost, kBlock * kBlocks);
}
#endif
