#pragma once
// Frame timing and the statistics overlay. The running time is split into alternating intervals:
// the idle callback closes a processing interval (from the end of the last frame), the end of every
// frame closes a display interval (including its buffer swap). An interval in which no frame was
// drawn (an idle call while the frame the previous one asked for is still not drawn) is left out,
// and one longer than a quarter second is counted as a quarter second. All statistics restart from
// zero at every reshape; the timer itself is started once and never restarted. Seconds throughout.

#include <cstdint>

// Timer over the high-resolution counter (platform/performanceCounter.h). Without a usable
// counter frequency (the query fails, or gives 0 or less) it keeps 0.001 seconds per tick, takes
// no base count and reads a millisecond clock instead, so intervals are still seconds.
void timerInit();       // once, first thing in initScene
double timerNow();      // seconds since timerInit
double timerElapsed();  // seconds since the reading the previous call stopped at; never 0

// The counter queries timerInit and timerNow use: the platform's unless a test puts in its own
// (before timerInit, which may replace the counter as said above).
using counterQuery = bool (*)(std::int64_t*);
void timerUseCounter(counterQuery frequency, counterQuery counter);

// The six statistics, zero at start and after every reshape. The count and the sums run for as long
// as the window keeps its size: 64 bits and double, so a week's sums still take a 1/60 s interval
// (a float sum of 600000 s moves only in steps of 0.0625 s).
extern std::int64_t frameCount;  // idle calls since the last reshape that asked for a new frame
extern double totalProcessingTime;
extern double totalDisplayTime;
extern float lastProcessingTime;
extern float lastDisplayTime;
extern float averageFrameTime;  // (total processing + total display) / frameCount: every update's step

// Each statistics line is formatted here before it is drawn.
constexpr int kTextBufferSize = 128;
extern char textBuffer[kTextBufferSize];

void resetStatistics();     // reshape: zero the six statistics, leave the timer alone
void countIdleInterval();   // idle: count the frame, close the processing interval, new average
                            // (or, with the last frame asked for still not drawn, drop the interval)
void drawStatistics();      // display, under the overlay projection: the three lines at the top left
void displayBookkeeping();  // display, right after the buffer swap: close the display interval

// The window main created (0 before): the idle callback makes it current before asking for its redisplay.
extern int windowId;

// GLUT idle callback: countIdleInterval, then a redisplay of windowId. Every frame is asked for here.
void idleCallback();
