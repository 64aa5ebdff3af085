// The allocator setting the program makes at start-up (app/heap.h) changes no pixel: two child
// processes draw the same run of frames, the way the program draws them (an idle call, then a
// frame, overlay text included), one with glibc's defaults and one with the setting, and every
// frame is compared. The timer runs on a counter the child steps by itself, so both runs see the
// same intervals and the same motion. Each child also reports how much free memory its heap keeps
// at the top, to show the setting was in force while the frames were drawn.

#include <gtest/gtest.h>

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/frame.h"
#include "app/heap.h"
#include "app/scene.h"
#include "app/timing.h"
#include "tests/support/files.h"
#include "tests/support/glWindow.h"
#include "tests/support/process.h"
#include "tests/support/sanitizer.h"

namespace {

constexpr int kW = kGlWindowWidth;
constexpr int kH = kGlWindowHeight;
constexpr int kFrames = 90;

// 1000 ticks a second, 8 more at every reading: every interval is 8 ms, in both children alike.
bool steppedFrequency(std::int64_t* ticksPerSecond) {
    *ticksPerSecond = 1000;
    return true;
}
bool steppedCounter(std::int64_t* ticks) {
    static std::int64_t now = 0;
    now += 8;
    *ticks = now;
    return true;
}

std::uint64_t fnv1a(const std::vector<unsigned char>& bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

struct ChildRun {
    std::string hashes;  // one line per frame
    std::string lastFrame;
    long keptAtTop = -1;  // bytes free at the top of the heap after the last frame
    std::string why;      // empty when the child ran
};

ChildRun drawInChild(const std::string& dataDir, bool keepHeap) {
    ChildRun run;
    TempDir out;
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
        run.why = "cannot find this test program";
        return run;
    }
    std::vector<std::string> env = {"LUMIVANE_HEAP_OUT=" + out.path()};
    if (keepHeap) env.push_back("LUMIVANE_KEEP_HEAP=1");
    ChildProcess child({self, "--gtest_filter=KeptHeapChild.DrawsFramesAsTheProgramDoes"}, dataDir, env,
                       out.file("stdout.txt"), out.file("stderr.txt"));
    if (!child.waitFor(120.0) || child.exitCode() != 0) {
        run.why = "the child failed:\n" + readFile(out.file("stdout.txt")) + readFile(out.file("stderr.txt"));
        return run;
    }
    run.hashes = readFile(out.file("hashes.txt"));
    run.lastFrame = readFile(out.file("last.rgb"));
    const std::string kept = readFile(out.file("kept.txt"));
    if (!kept.empty()) run.keptAtTop = std::atol(kept.c_str());
    return run;
}

}  // namespace

// Run only as a child of the test below.
TEST(KeptHeapChild, DrawsFramesAsTheProgramDoes) {
    const char* out = std::getenv("LUMIVANE_HEAP_OUT");
    if (out == nullptr) GTEST_SKIP() << "run as a child by KeptHeap.FramesArePixelIdenticalWithAndWithout";
    if (std::getenv("LUMIVANE_KEEP_HEAP") != nullptr) keepHeapBetweenFrames();
    useGlWindow();
    for (GLenum cap : {GL_STENCIL_TEST, GL_CULL_FACE, GL_BLEND, GL_DEPTH_TEST, GL_TEXTURE_2D}) glDisable(cap);
    timerUseCounter(steppedFrequency, steppedCounter);
    initScene();
    windowId = glutGetWindow();
    reshapeCallback(kW, kH);
    std::vector<unsigned char> rgb(3 * kW * kH);
    std::string hashes;
    for (int frame = 0; frame < kFrames; ++frame) {
        idleCallback();
        displayCallback();
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, kW, kH, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        hashes += std::to_string(fnv1a(rgb)) + "\n";
    }
    writeFile(std::string(out) + "/hashes.txt", hashes);
    writeFile(std::string(out) + "/last.rgb", std::string(rgb.begin(), rgb.end()));
    writeFile(std::string(out) + "/kept.txt", std::to_string(mallinfo2().keepcost));
}

TEST(KeptHeap, FramesArePixelIdenticalWithAndWithout) {
    DemoSandbox sandbox;
    const ChildRun defaults = drawInChild(sandbox.path(), false);
    ASSERT_TRUE(defaults.why.empty()) << defaults.why;
    const ChildRun kept = drawInChild(sandbox.path(), true);
    ASSERT_TRUE(kept.why.empty()) << kept.why;

    ASSERT_EQ(defaults.lastFrame.size(), static_cast<size_t>(3 * kW * kH));
    int lit = 0;
    for (int i = 0; i < kW * kH; ++i)
        if (static_cast<unsigned char>(defaults.lastFrame[3 * i]) > 10) ++lit;
    EXPECT_GT(lit, kW * kH / 4) << "the frames show the scene";
    EXPECT_EQ(std::count(defaults.hashes.begin(), defaults.hashes.end(), '\n'), kFrames);
    EXPECT_EQ(kept.hashes, defaults.hashes) << "a frame differs";
    EXPECT_TRUE(kept.lastFrame == defaults.lastFrame);

#ifndef LUMIVANE_UNDER_ASAN  // AddressSanitizer brings an allocator of its own, which ignores the setting
    // The setting was in force: the frames' churn stays at the top of the heap instead of going back.
    EXPECT_GT(kept.keptAtTop, 1 << 20) << "with glibc's defaults: " << defaults.keptAtTop;
    EXPECT_LT(defaults.keptAtTop, kept.keptAtTop);
#endif
}
