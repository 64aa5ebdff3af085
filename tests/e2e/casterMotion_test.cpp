// The real program's casters move by themselves: with no input at all, the scene below the
// statistics lines changes from one look to the next, and only in part (the casters and their
// shadows travel; the floor and the view stand still, which a turning view would not leave).

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/x11.h"
#include "tests/support/xvfb.h"

namespace {

const char* const kTitle =
    "Lumivane - LMB controls cube, RMB/MMB controls floor, hold ALT to move around view";
constexpr int kOverlayRows = 40;  // the statistics lines change on their own
constexpr double kWaitSeconds = 60.0;

int changedScenePixels(const RgbImage& a, const RgbImage& b) {
    int changed = 0;
    for (int y = kOverlayRows; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const std::uint8_t* p = a.at(x, y);
            const std::uint8_t* q = b.at(x, y);
            if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) ++changed;
        }
    return changed;
}

// The floor reaches the bottom of the window in the start view.
bool floorShows(const RgbImage& image) {
    const std::uint8_t* p = image.at(image.width / 2, image.height - 5);
    return p[0] + p[1] + p[2] > 30;
}

}  // namespace

TEST(CasterMotion, CastersKeepMovingWithoutInputWhileTheViewStandsStill) {
    PrivateXvfb xvfb;
    ASSERT_TRUE(xvfb.ok()) << xvfb.error();
    DemoSandbox sandbox;
    ChildProcess program({lumivaneBinary()}, sandbox.path(), {"DISPLAY=" + xvfb.display()},
                         sandbox.file("stdout.txt"), sandbox.file("stderr.txt"));
    XConnection x(xvfb.display());
    ASSERT_TRUE(x.ok());
    const Window window = x.waitForWindow(kTitle, kWaitSeconds);
    ASSERT_NE(window, 0u) << "stderr: " << readFile(sandbox.file("stderr.txt"));

    RgbImage previous = x.grab(window);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kWaitSeconds);
    while (!floorShows(previous) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        previous = x.grab(window);
    }
    ASSERT_TRUE(floorShows(previous)) << "the floor never showed";

    // A quarter of a second apart, the orbits (70 and -40 degrees per second) move every caster
    // by many pixels, whatever the frame rate.
    const int scenePixels = previous.width * (previous.height - kOverlayRows);
    deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kWaitSeconds);
    for (int look = 0; look < 6; ++look) {
        SCOPED_TRACE(look);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        RgbImage next = x.grab(window);
        ASSERT_EQ(next.rgb.size(), previous.rgb.size());
        int changed = changedScenePixels(previous, next);
        // A slow machine may not have drawn a new frame yet: give it until the deadline.
        while (changed == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            next = x.grab(window);
            changed = changedScenePixels(previous, next);
        }
        EXPECT_GT(changed, 500) << "the casters stood still";
        EXPECT_LT(changed, scenePixels * 4 / 10) << "more than casters and shadows changed";
        previous = std::move(next);
    }
    EXPECT_TRUE(program.running());
}
