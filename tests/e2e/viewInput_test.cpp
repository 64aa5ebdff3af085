// The real program driven with the mouse under a private X server: with ALT held a left drag turns
// the view, a right drag pans it and a drag with both buttons zooms; without ALT (or with CTRL as
// well) nothing moves. The casters move every frame, so each view is judged by what stands still:
// the yellow light marker and the floor's outline, taken from the darkest of several frames (a
// caster passing in front of either is gone from at least one of them).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/x11.h"
#include "tests/support/xvfb.h"

namespace {

const char* const kTitle =
    "Lumivane - LMB controls cube, RMB/MMB controls floor, hold ALT to move around view";
constexpr int kOverlayRows = 40;  // the statistics lines; the scene is judged below them
constexpr double kWaitSeconds = 60.0;

bool isLit(const std::uint8_t* p) { return p[0] + p[1] + p[2] > 6; }
// The marker is drawn flat yellow (1, 1, 0); the overlay's yellow has blue 0.4.
bool isMarker(const std::uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] < 60; }

// What stands still in one view.
struct StillView {
    bool markerSeen = false;
    double markerX = 0, markerY = 0;          // centre of the marker's pixels
    int edgeRow[800] = {};                    // per column: top row of the floor, -1 where there is none
    int farEdgeRow = -1;                      // the floor's top at the middle column
    int farEdgeLeft = -1, farEdgeRight = -1;  // the floor's extent just below its far edge

    int rowAt(int column) const { return edgeRow[column]; }
};

StillView measure(const RgbImage& image) {
    StillView v;
    double sx = 0, sy = 0;
    int markerPixels = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (isMarker(image.at(x, y))) {
                sx += x;
                sy += y;
                ++markerPixels;
            }
    if (markerPixels > 0) {
        v.markerSeen = true;
        v.markerX = sx / markerPixels;
        v.markerY = sy / markerPixels;
    }
    // The floor is the lit region that reaches the bottom of the window: climbing from there, its
    // top is the last lit row. A caster above it, with background between, is not part of it.
    for (int x = 0; x < std::min(image.width, 800); ++x) {
        v.edgeRow[x] = -1;
        for (int y = image.height - 1; y >= kOverlayRows && isLit(image.at(x, y)); --y) v.edgeRow[x] = y;
    }
    v.farEdgeRow = v.edgeRow[image.width / 2];
    if (v.farEdgeRow >= 0) {
        const int row = v.farEdgeRow + 3;
        for (int x = 0; x < image.width; ++x)
            if (isLit(image.at(x, row))) {
                if (v.farEdgeLeft < 0) v.farEdgeLeft = x;
                v.farEdgeRight = x;
            }
    }
    return v;
}

class RunningDemo {
public:
    RunningDemo()
        : program_({lumivaneBinary()}, sandbox_.path(), {"DISPLAY=" + xvfb_.display()},
                   sandbox_.file("stdout.txt"), sandbox_.file("stderr.txt")),
          x_(xvfb_.display()) {}

    // The window, once it shows the floor.
    bool start(std::string& why) {
        if (!xvfb_.ok()) return why = "no X server: " + xvfb_.error(), false;
        if (!x_.ok()) return why = "cannot connect to " + xvfb_.display(), false;
        window_ = x_.waitForWindow(kTitle, kWaitSeconds);
        if (window_ == 0) return why = "no window; stderr: " + readFile(sandbox_.file("stderr.txt")), false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kWaitSeconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (measure(x_.grab(window_)).farEdgeRow > 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return why = "the floor never showed", false;
    }

    // The darkest of several frames, each one drawn after the one before: pixel by pixel what
    // stayed, without the casters that moved through it.
    StillView still(int frames = 6) {
        RgbImage darkest = x_.grab(window_);
        RgbImage previous = darkest;
        // A program that stopped drawing gives what was taken; the checks then say what is wrong.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kWaitSeconds);
        for (int taken = 1; taken < frames && std::chrono::steady_clock::now() < deadline;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
            RgbImage next = x_.grab(window_);
            if (next.rgb == previous.rgb || next.rgb.size() != darkest.rgb.size()) continue;
            for (size_t i = 0; i < next.rgb.size(); ++i)
                darkest.rgb[i] = std::min(darkest.rgb[i], next.rgb[i]);
            previous = std::move(next);
            ++taken;
        }
        return measure(darkest);
    }

    // Presses `buttons` at the middle of the window with `keys` held, drags by (dx, dy) in small
    // steps and lets go; then waits until the program has drawn a few frames since.
    bool drag(const std::string& keys, const std::vector<int>& buttons, int dx, int dy) {
        const std::string w = " --window " + std::to_string(window_) + " ";
        std::string command = "mousemove" + w + "400 300";
        if (!keys.empty()) command += " keydown " + keys;
        for (int b : buttons) command += " mousedown " + std::to_string(b);
        const int steps = 10;
        for (int s = 1; s <= steps; ++s)
            command += " mousemove" + w + std::to_string(400 + dx * s / steps) + " " +
                       std::to_string(300 + dy * s / steps) + " sleep 0.03";
        for (int b : buttons) command += " mouseup " + std::to_string(b);
        if (!keys.empty()) command += " keyup " + keys;
        if (!xdotool(xvfb_.display(), command)) return false;
        still(3);  // frames drawn after the events were handled
        return true;
    }

    bool running() { return program_.running(); }

private:
    PrivateXvfb xvfb_;
    DemoSandbox sandbox_;
    ChildProcess program_;
    XConnection x_;
    Window window_ = 0;
};

int farEdgeWidth(const StillView& v) { return v.farEdgeRight - v.farEdgeLeft; }
double farEdgeMiddle(const StillView& v) { return 0.5 * (v.farEdgeLeft + v.farEdgeRight); }

// The start view: the floor's far edge lies level across the middle, the marker above it.
void expectStartView(const StillView& v) {
    ASSERT_TRUE(v.markerSeen);
    ASSERT_GT(v.farEdgeRow, 0);
    EXPECT_NEAR(v.rowAt(250), v.rowAt(550), 1);
    EXPECT_NEAR(farEdgeMiddle(v), 400, 4);
}

// What each drag does to the view, judged from the view before and the view after.
void expectTurnAboutTheVerticalAxis(const StillView& before, const StillView& after) {
    // The light hangs on the axis the scene turns about: the marker stays where it was.
    ASSERT_TRUE(after.markerSeen);
    EXPECT_NEAR(after.markerX, before.markerX, 1.0);
    EXPECT_NEAR(after.markerY, before.markerY, 1.0);
    // The far edge is no longer level: a corner of the floor now points away from the camera, and
    // with the pointer moved right it is the corner on the right.
    EXPECT_GT(std::abs(after.rowAt(250) - after.rowAt(550)), 5);
    int peak = 100;
    for (int x = 100; x < 700; ++x)
        if (after.rowAt(x) >= 0 && after.rowAt(x) < after.rowAt(peak)) peak = x;
    EXPECT_GT(peak, 420) << "highest point of the floor's outline";
}

void expectTopTippedAway(const StillView& before, const StillView& after) {
    // Turned about the horizontal axis: the light above the centre tips away from the camera and
    // sinks on the screen, the far side of the floor tips down; neither moves sideways.
    ASSERT_TRUE(after.markerSeen);
    EXPECT_GT(after.markerY, before.markerY + 5);
    EXPECT_NEAR(after.markerX, before.markerX, 1.0);
    EXPECT_GT(after.farEdgeRow, before.farEdgeRow + 20);
    EXPECT_NEAR(farEdgeMiddle(after), farEdgeMiddle(before), 4);
}

void expectSlidWithThePointer(const StillView& before, const StillView& after) {
    // Everything follows the pointer, the nearer light more than the far edge of the floor, and
    // the floor keeps its size.
    ASSERT_TRUE(after.markerSeen);
    EXPECT_GT(after.markerX, before.markerX + 40);
    EXPECT_GT(after.markerY, before.markerY + 40);
    EXPECT_GT(after.farEdgeRow, before.farEdgeRow + 20);
    EXPECT_GT(farEdgeMiddle(after), farEdgeMiddle(before) + 20);
    EXPECT_LT(farEdgeMiddle(after) - farEdgeMiddle(before), after.markerX - before.markerX);
    EXPECT_NEAR(farEdgeWidth(after), farEdgeWidth(before), 0.05 * farEdgeWidth(before));
}

void expectZoomedIn(const StillView& before, const StillView& after) {
    // The floor comes closer: its far edge drops and widens, and stays centred.
    EXPECT_GT(after.farEdgeRow, before.farEdgeRow + 8);
    EXPECT_GT(farEdgeWidth(after), farEdgeWidth(before) + 60);
    EXPECT_NEAR(farEdgeMiddle(after), farEdgeMiddle(before), 4);
    // The marker rose out of the top of the window (a pan or a turn would have kept it in view).
    EXPECT_FALSE(after.markerSeen);
}

void expectUnmoved(const StillView& before, const StillView& after) {
    ASSERT_TRUE(after.markerSeen);
    EXPECT_NEAR(after.markerX, before.markerX, 0.5);
    EXPECT_NEAR(after.markerY, before.markerY, 0.5);
    EXPECT_EQ(after.farEdgeRow, before.farEdgeRow);
    EXPECT_EQ(after.farEdgeLeft, before.farEdgeLeft);
    EXPECT_EQ(after.farEdgeRight, before.farEdgeRight);
}

// One drag from the middle of the window (buttons: 1 left, 2 middle, 3 right) with keys held.
struct DragCase {
    const char* name;
    const char* keys;
    std::vector<int> buttons;
    int dx, dy;
    void (*expect)(const StillView& before, const StillView& after);
};
void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const DragCase kDragCases[] = {
    {"AltLeftTurnsAboutTheVerticalAxis",      "alt",       {1},     60,   0, expectTurnAboutTheVerticalAxis},  // yaw + 30 degrees
    {"AltLeftUpTipsTheTopOfTheSceneAway",     "alt",       {1},      0, -20, expectTopTippedAway},             // pitch - 10 degrees
    {"AltRightSlidesTheSceneWithThePointer",  "alt",       {3},     40,  40, expectSlidWithThePointer},        // 8 units right, 8 down
    {"AltBothZoomAndIgnoreTheVerticalStep",   "alt",       {1, 3}, 100,  40, expectZoomedIn},                  // 20 units closer
    {"LeftWithoutAltMovesNothing",            "",          {1},     60,  40, expectUnmoved},
    {"RightWithoutAltMovesNothing",           "",          {3},     60,  40, expectUnmoved},
    {"MiddleWithoutAltMovesNothing",          "",          {2},     60,  40, expectUnmoved},
    {"BothWithoutAltMoveNothing",             "",          {1, 3},  60,  40, expectUnmoved},
    {"AltCtrlLeftMovesNothing",               "alt+ctrl",  {1},     60,  40, expectUnmoved},
    {"AltShiftRightMovesNothing",             "alt+shift", {3},     60,  40, expectUnmoved},
    {"ShiftBothMoveNothing",                  "shift",     {1, 3},  60,  40, expectUnmoved},
};
// clang-format on

class ViewDrag : public testing::TestWithParam<DragCase> {};

TEST_P(ViewDrag, MovesTheViewAsTheTableSays) {
    const DragCase& c = GetParam();
    RunningDemo demo;
    std::string why;
    ASSERT_TRUE(demo.start(why)) << why;
    const StillView before = demo.still();
    expectStartView(before);
    if (testing::Test::HasFatalFailure()) return;

    ASSERT_TRUE(demo.drag(c.keys, c.buttons, c.dx, c.dy));
    c.expect(before, demo.still());
    EXPECT_TRUE(demo.running());
}

INSTANTIATE_TEST_SUITE_P(ViewInput, ViewDrag, testing::ValuesIn(kDragCases),
                         [](const testing::TestParamInfo<DragCase>& info) { return info.param.name; });

}  // namespace
