// The frame timer over the high-resolution counter, the statistics it feeds, and the three overlay
// lines that print them.

#include "app/timing.h"

#include <GL/freeglut.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/font.h"
#include "math/numeric.h"
#include "platform/performanceCounter.h"

namespace {

counterQuery queryFrequency = QueryPerformanceFrequency;
counterQuery queryCounter = QueryPerformanceCounter;

double secondsPerCount = 0.001;
std::int64_t baseCount = 0;
double previousTime = 0.0;
std::int64_t lastCount = 0;  // the latest counter reading of timerNow

// The longest interval the statistics take in. A longer one is a stop, not a frame (the process
// suspended or held in a debugger): at its full length it would weigh in the average as hundreds
// of frames and every step after it would race.
constexpr double kLongestCountedInterval = 0.25;

// An idle call has asked for a frame that has not been drawn yet.
bool frameAwaited = false;

double countedInterval() { return std::min(timerElapsed(), kLongestCountedInterval); }

// Without a usable frequency the scale stays 0.001 seconds per tick, so the ticks read must be
// milliseconds: a counter of another rate would make every interval wrong by its factor, and one
// that never advanced would make timerElapsed wait for ever.
bool millisecondCounter(std::int64_t* ticks) {
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    *ticks = std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count();
    return true;
}

}  // namespace

std::int64_t frameCount = 0;
double totalProcessingTime = 0.0;
double totalDisplayTime = 0.0;
float lastProcessingTime = 0.0f;
float lastDisplayTime = 0.0f;
float averageFrameTime = 0.0f;

char textBuffer[kTextBufferSize] = {};

int windowId = 0;

void timerUseCounter(counterQuery frequency, counterQuery counter) {
    queryFrequency = frequency;
    queryCounter = counter;
}

void timerInit() {
    secondsPerCount = 0.001;
    std::int64_t frequency = 0;
    // A negative rate is as unusable as none: it would run time backwards.
    if (queryFrequency(&frequency) && frequency > 0) {
        secondsPerCount = 1.0 / static_cast<double>(frequency);
        queryCounter(&baseCount);
        lastCount = baseCount;
    } else {
        queryCounter = millisecondCounter;
    }
}

double timerNow() {
    // A failed read leaves the last reading in place: time stands still instead of jumping.
    queryCounter(&lastCount);
    const std::int64_t count = lastCount;
    // Wrapping difference: a counter that wrapped round still gives the short interval, not an overflow.
    const auto elapsed =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(count) - static_cast<std::uint64_t>(baseCount));
    return static_cast<double>(elapsed) * secondsPerCount;
}

double timerElapsed() {
    // Waits out the counter's resolution, so an interval is never 0 and nothing divides by it.
    double now = timerNow();
    while (now == previousTime) now = timerNow();
    const double interval = now - previousTime;
    previousTime = now;
    return interval;
}

void resetStatistics() {
    frameCount = 0;
    totalProcessingTime = 0.0;
    totalDisplayTime = 0.0;
    lastProcessingTime = 0.0f;
    lastDisplayTime = 0.0f;
    averageFrameTime = 0.0f;
    frameAwaited = false;
}

void countIdleInterval() {
    // The frame the last idle call asked for is still not drawn (the window is unmapped: freeglut
    // goes on calling idle but draws nothing), so the interval since holds no frame. Counted, the
    // idle calls of a hidden minute would shrink the average to nothing and stop the motion.
    if (frameAwaited) {
        timerElapsed();
        return;
    }
    frameAwaited = true;
    frameCount += 1;
    lastProcessingTime = static_cast<float>(countedInterval());
    totalProcessingTime += lastProcessingTime;
    // Every frame since the last reshape weighs the same; before the first idle call this is 0.
    averageFrameTime = static_cast<float>(
        safeDivide(totalProcessingTime + totalDisplayTime, static_cast<double>(frameCount)));
}

void idleCallback() {
    countIdleInterval();
    glutSetWindow(windowId);
    glutPostRedisplay();
}

void displayBookkeeping() {
    // Read after the buffer swap, so the display interval includes the swap.
    frameAwaited = false;
    lastDisplayTime = static_cast<float>(countedInterval());
    totalDisplayTime += lastDisplayTime;
}

void drawStatistics() {
    // Expects the overlay projection: window pixels, origin top left. Each position is the bottom
    // of its line's glyph cells; the lines are 10 pixels apart.
    const double frames = static_cast<double>(frameCount);
    std::snprintf(textBuffer, sizeof textBuffer, "Average Processing : %f secs : Last Frame : %f",
                  safeDivide(totalProcessingTime, frames), static_cast<double>(lastProcessingTime));
    drawText(textBuffer, 5, 12, 1.0f, 1.0f, 0.4f);

    std::snprintf(textBuffer, sizeof textBuffer, "Average Display Time : %f secs : Last Frame : %f",
                  safeDivide(totalDisplayTime, frames), static_cast<double>(lastDisplayTime));
    drawText(textBuffer, 5, 22, 1.0f, 1.0f, 0.4f);

    const float lastFrameTime = lastDisplayTime + lastProcessingTime;
    std::snprintf(textBuffer, sizeof textBuffer, "Average fps: %f : Last Frame : %f",
                  safeDivide(1.0, static_cast<double>(averageFrameTime)),
                  static_cast<double>(safeDivide(1.0f, lastFrameTime)));
    drawText(textBuffer, 5, 32, 1.0f, 1.0f, 1.0f);
}
