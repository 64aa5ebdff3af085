#include "lab/fixedClock.h"

#include <cmath>

#include "app/timing.h"

namespace {

std::int64_t ticks = 0;
std::int64_t ticksPerReading = 1;

bool fixedFrequency(std::int64_t* frequency) {
    *frequency = kFixedClockTicksPerSecond;
    return true;
}

bool fixedCounter(std::int64_t* count) {
    ticks += ticksPerReading;
    *count = ticks;
    return true;
}

}  // namespace

void useFixedClock(double secondsPerReading) {
    ticks = 0;
    const double wanted = std::round(secondsPerReading * static_cast<double>(kFixedClockTicksPerSecond));
    // At least one tick, or timerElapsed would wait for a reading that never changes.
    ticksPerReading = wanted >= 1.0 && wanted < 1e15 ? static_cast<std::int64_t>(wanted) : 1;
    timerUseCounter(fixedFrequency, fixedCounter);
}
