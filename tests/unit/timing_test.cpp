// The frame timer and the statistics: intervals from a counter the test drives, the averages the
// three lines print, their reset, the calls the idle callback makes, what a hidden window and a
// stopped process leave in them, and a week of frames.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/timing.h"
#include "platform/performanceCounter.h"
#include "tests/support/recordingGL.h"

namespace {

// A counter at 1000 ticks a second (milliseconds) that the test sets; every read moves it on by
// one tick, so the timer's wait for a change always ends.
std::int64_t fakeTicks = 0;
int fakeReads = 0;
std::int64_t fakeFrequency = 1000;
bool fakeFrequencyOk = true;

bool fakeFrequencyQuery(std::int64_t* ticksPerSecond) {
    *ticksPerSecond = fakeFrequency;
    return fakeFrequencyOk;
}
bool fakeCounterQuery(std::int64_t* ticks) {
    ++fakeReads;
    *ticks = fakeTicks++;
    return true;
}

class Timing : public ::testing::Test {
protected:
    void SetUp() override {
        fakeTicks = 5000;
        fakeReads = 0;
        fakeFrequency = 1000;
        fakeFrequencyOk = true;
        timerUseCounter(fakeFrequencyQuery, fakeCounterQuery);
        timerInit();  // base count 5000; the counter stands at 5001
        reshape();
        recgl::reset();
    }
    void TearDown() override {
        timerUseCounter(QueryPerformanceFrequency, QueryPerformanceCounter);
        timerInit();
    }

    // What the reshape does with the statistics and the timer.
    static void reshape() {
        resetStatistics();
        timerElapsed();
    }
    // One idle call after `processingMs`, then a frame whose swap ends `displayMs` later.
    static void frame(int processingMs, int displayMs) {
        fakeTicks += processingMs - 1;  // the previous reading already moved it on by one
        idleCallback();
        fakeTicks += displayMs - 1;
        displayBookkeeping();
    }

    static std::vector<std::string> lines() {
        recgl::reset();
        drawStatistics();
        std::vector<std::string> out;
        for (const recgl::Call& call : recgl::calls())
            if (call.name == "glCallLists") {
                std::string text;
                for (size_t i = 2; i < call.args.size(); ++i) text += static_cast<char>(call.args[i]);
                out.push_back(text);
            }
        return out;
    }
};

}  // namespace

TEST_F(Timing, ElapsedCountsFromThePreviousReadingWhoeverMadeIt) {
    // The reshape's reading was one tick before where the counter stands now (a timer left by an
    // earlier test may have made it read more than once).
    const std::int64_t reshapeTicks = fakeTicks - 1;
    fakeTicks = 5100;
    EXPECT_NEAR(timerElapsed(), (5100 - reshapeTicks) * 0.001, 1e-12);
    fakeTicks = 5250;
    EXPECT_DOUBLE_EQ(timerNow(), 0.25);
    EXPECT_NEAR(timerElapsed(), 0.151, 1e-12);  // from 5100 to 5251: timerNow's read moved the counter on
}

TEST_F(Timing, ElapsedWaitsOutTheCounterResolutionAndIsNeverZero) {
    // A counter that repeats its value: the timer reads until it changes.
    static std::int64_t slowTicks;
    static int slowReads;
    slowTicks = 0;
    slowReads = 0;
    timerUseCounter(fakeFrequencyQuery, [](std::int64_t* ticks) {
        *ticks = slowTicks + (slowReads++ / 4);
        return true;
    });
    timerInit();
    timerElapsed();
    const int readsBefore = slowReads;
    const double interval = timerElapsed();
    EXPECT_DOUBLE_EQ(interval, 0.001);
    EXPECT_GT(slowReads - readsBefore, 1);
}

TEST(TimingRealCounter, TwoImmediateElapsedCallsAreNeverZero) {
    timerInit();
    timerElapsed();  // the first interval runs from wherever an earlier timer left off
    for (int i = 0; i < 1000; ++i) {
        const double a = timerElapsed();
        const double b = timerElapsed();
        ASSERT_GT(a, 0.0);
        ASSERT_GT(b, 0.0);
    }
}

TEST_F(Timing, WithoutAUsableFrequencyTheTimerReadsAMillisecondClock) {
    struct Case {
        const char* name;
        bool ok;
        std::int64_t frequency;
    };
    const Case cases[] = {
        {"query fails", false, 1000}, {"frequency 0", true, 0}, {"negative frequency", true, -1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        timerUseCounter(fakeFrequencyQuery, fakeCounterQuery);
        fakeFrequencyOk = c.ok;
        fakeFrequency = c.frequency;
        fakeReads = 0;
        timerInit();
        const double first = timerElapsed();
        const double second = timerElapsed();
        EXPECT_GT(first, 0.0);
        EXPECT_GT(second, 0.0);
        // Milliseconds read at 0.001 s a tick: whole milliseconds, not the unusable counter.
        EXPECT_NEAR(second * 1000.0, std::round(second * 1000.0), 1e-6);
        EXPECT_EQ(fakeReads, 0);
    }
}

TEST_F(Timing, AfterAReshapeTheLinesShowTheZeroStatistics) {
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "Average Processing : 0.000100 secs : Last Frame : 0.000000",
                           "Average Display Time : 0.000100 secs : Last Frame : 0.000000",
                           "Average fps: 0.000100 : Last Frame : 0.000100",
                       }));
    EXPECT_EQ(averageFrameTime, 0.0f);
}

TEST_F(Timing, TheLinesAreDrawnAtTheirPlacesInTheirColours) {
    lines();
    const std::vector<std::string> expected = {
        "glColor3f(1,1,0.4)",  "glRasterPos2i(5,12)", "glColor3f(1,1,0.4)",
        "glRasterPos2i(5,22)", "glColor3f(1,1,1)",    "glRasterPos2i(5,32)",
    };
    EXPECT_EQ(recgl::strings({"glColor3f", "glRasterPos2i"}), expected);
    EXPECT_EQ(std::string(textBuffer), "Average fps: 0.000100 : Last Frame : 0.000100");
}

TEST_F(Timing, TheIdleCallbackCountsAFrameAndRequestsItsRedisplay) {
    const int savedWindow = windowId;
    windowId = 3;
    fakeTicks += 19;
    idleCallback();
    EXPECT_EQ(frameCount, 1);
    EXPECT_FLOAT_EQ(lastProcessingTime, 0.020f);
    EXPECT_FLOAT_EQ(averageFrameTime, 0.020f);
    EXPECT_EQ(recgl::strings(), (std::vector<std::string>{"glutSetWindow(3)", "glutPostRedisplay()"}));
    windowId = savedWindow;
}

TEST_F(Timing, EveryFrameWeighsTheSame) {
    frame(10, 20);
    frame(30, 40);
    EXPECT_EQ(frameCount, 2);
    // The idle call averages what has ended by then: both processing intervals, the first display.
    EXPECT_FLOAT_EQ(averageFrameTime, (0.010f + 0.030f + 0.020f) / 2);
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "Average Processing : 0.020000 secs : Last Frame : 0.030000",
                           "Average Display Time : 0.030000 secs : Last Frame : 0.040000",
                           "Average fps: 33.333334 : Last Frame : 14.285714",
                       }));
}

TEST_F(Timing, ASlowFrameMovesTheAveragesLessTheLongerTheRun) {
    frame(10, 10);
    frame(10, 110);
    fakeTicks += 9;
    idleCallback();
    EXPECT_NEAR(averageFrameTime, (3 * 0.010 + 0.010 + 0.110) / 3, 1e-6);
    const float shortRun = averageFrameTime;

    reshape();
    for (int i = 0; i < 9; ++i) frame(10, 10);
    frame(10, 110);
    EXPECT_EQ(lines()[1], "Average Display Time : 0.020000 secs : Last Frame : 0.110000");
    fakeTicks += 9;
    idleCallback();
    EXPECT_NEAR(averageFrameTime, (11 * 0.010 + 9 * 0.010 + 0.110) / 11, 1e-6);
    EXPECT_LT(averageFrameTime, shortRun);
}

TEST_F(Timing, AReshapeStartsTheAveragesAgainFromTheNewIntervals) {
    frame(100, 200);
    frame(100, 200);
    reshape();
    EXPECT_EQ(frameCount, 0);
    EXPECT_EQ(averageFrameTime, 0.0f);
    frame(5, 15);
    EXPECT_EQ(frameCount, 1);
    EXPECT_FLOAT_EQ(averageFrameTime, 0.005f);
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "Average Processing : 0.005000 secs : Last Frame : 0.005000",
                           "Average Display Time : 0.015000 secs : Last Frame : 0.015000",
                           "Average fps: 200.000004 : Last Frame : 50.000000",
                       }));
}

// The window unmapped: freeglut goes on calling idle but draws nothing. Those calls neither count
// nor add their time, so the average the motion steps by is the one before the window went away.
TEST_F(Timing, IdleCallsWithNoFrameDrawnLeaveTheStatisticsAlone) {
    frame(10, 20);
    fakeTicks += 9;
    idleCallback();  // asks for the frame the hidden window will not draw
    const std::vector<std::string> before = lines();
    const float averageBefore = averageFrameTime;
    for (int call = 0; call < 1000; ++call) {  // fifty seconds hidden
        fakeTicks += 50 - 1;
        idleCallback();
    }
    EXPECT_EQ(frameCount, 2);
    EXPECT_EQ(averageFrameTime, averageBefore);
    EXPECT_EQ(lines(), before);

    // Mapped again, the frame asked for is drawn; its display interval starts at the last idle call.
    fakeTicks += 20 - 1;
    displayBookkeeping();
    frame(10, 20);
    EXPECT_EQ(frameCount, 3);
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "Average Processing : 0.010000 secs : Last Frame : 0.010000",
                           "Average Display Time : 0.020000 secs : Last Frame : 0.020000",
                           "Average fps: 42.857143 : Last Frame : 33.333336",  // the idle call's average
                       }));

    // A reshape while hidden starts afresh: its first idle call counts though no frame came.
    fakeTicks += 9;
    idleCallback();
    reshape();
    fakeTicks += 9;
    idleCallback();
    EXPECT_EQ(frameCount, 1);
    EXPECT_FLOAT_EQ(averageFrameTime, 0.010f);
}

// The process stopped (suspended, held in a debugger) in either half of a frame: that interval
// enters the sums and the last-frame figures as a quarter second, no more.
TEST_F(Timing, AnIntervalLongerThanAQuarterSecondCountsAsAQuarterSecond) {
    struct StopCase {
        const char* name;
        int processingMs, displayMs;
        float countedProcessing, countedDisplay;
    };
    const StopCase cases[] = {
        {"a quarter second counts whole", 250, 10, 0.250f, 0.010f},
        {"just over counts as a quarter", 251, 10, 0.250f, 0.010f},
        {"stopped before the idle call", 30000, 10, 0.250f, 0.010f},
        {"stopped while drawing", 10, 30000, 0.010f, 0.250f},
        {"an hour in both halves", 3600000, 3600000, 0.250f, 0.250f},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        reshape();
        frame(10, 10);
        frame(c.processingMs, c.displayMs);
        EXPECT_FLOAT_EQ(lastProcessingTime, c.countedProcessing);
        EXPECT_FLOAT_EQ(lastDisplayTime, c.countedDisplay);
        EXPECT_NEAR(totalProcessingTime, 0.010 + c.countedProcessing, 1e-7);
        EXPECT_NEAR(totalDisplayTime, 0.010 + c.countedDisplay, 1e-7);
        fakeTicks += 9;
        idleCallback();
        EXPECT_NEAR(averageFrameTime, (0.030 + c.countedProcessing + c.countedDisplay) / 3, 1e-7);
    }
}

TEST_F(Timing, TheResetLeavesTheTimerAlone) {
    fakeTicks += 99;
    resetStatistics();
    // The reading before the reset still counts: no restart of the timer.
    EXPECT_NEAR(timerElapsed(), 0.100, 1e-9);
}

// A week of frames at 1/60 s (a 1/300 s processing interval, a 1/75 s display interval) through the
// two halves of the bookkeeping the idle callback and the frame run: the count, the sums and the
// averages every update steps by still come out at the intervals, and so do the three lines.
TEST_F(Timing, AWeekOfFramesKeepsTheAveragesRight) {
    fakeFrequency = 6000;
    timerInit();
    reshape();
    constexpr std::int64_t kFrames = 7LL * 24 * 3600 * 60;
    for (std::int64_t n = 0; n < kFrames; ++n) {
        fakeTicks += 20 - 1;  // each reading moves the counter on by one tick
        countIdleInterval();
        fakeTicks += 80 - 1;
        displayBookkeeping();
    }
    EXPECT_EQ(frameCount, kFrames);
    // Each interval is kept as a float, 1 part in 10^7 off; the sums add nothing to that.
    const double frames = static_cast<double>(kFrames);
    EXPECT_NEAR(totalProcessingTime, frames / 300.0, 1e-7 * frames / 300.0);
    EXPECT_NEAR(totalDisplayTime, frames / 75.0, 1e-7 * frames / 75.0);
    // The last idle call averaged every processing interval but the display one still running.
    EXPECT_NEAR(averageFrameTime, (frames / 300.0 + (frames - 1.0) / 75.0) / frames, 1e-7 / 60.0);
    const std::vector<std::string> text = lines();
    ASSERT_EQ(text.size(), 3u);
    EXPECT_EQ(text[0], "Average Processing : 0.003333 secs : Last Frame : 0.003333");
    EXPECT_EQ(text[1], "Average Display Time : 0.013333 secs : Last Frame : 0.013333");
    double averageFps = 0.0, lastFps = 0.0;
    ASSERT_EQ(std::sscanf(text[2].c_str(), "Average fps: %lf : Last Frame : %lf", &averageFps, &lastFps), 2)
        << text[2];
    EXPECT_NEAR(averageFps, 60.0, 1e-4);
    EXPECT_NEAR(lastFps, 60.0, 1e-3);
}
