/*
 * Scales the monotonic clock to a single nanosecond count, matching the fixed rate reported beside
 * it.
 */
#include "platform/performanceCounter.h"

#include <time.h>

bool QueryPerformanceFrequency(std::int64_t* ticksPerSecond) {
    if (ticksPerSecond == nullptr) return false;
    *ticksPerSecond = 1000000000;
    return true;
}

bool QueryPerformanceCounter(std::int64_t* ticks) {
    if (ticks == nullptr) return false;
    timespec now{};
    // Returns before the store, so a failed read leaves *ticks unchanged.
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return false;
    *ticks = static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    return true;
}
