#pragma once
// A counter for reproducible runs: every reading advances it by one fixed step, so every interval
// the frame timer measures is exactly that step, whatever the machine's speed. Two programs that
// read it the same number of times in the same order (timerInit, the reshape, then an idle call
// and a frame end per frame) see the same statistics and move their casters by the same amounts.

#include <cstdint>

constexpr std::int64_t kFixedClockTicksPerSecond = 1000000;

// Starts the counter at 0 with `secondsPerReading` per reading (at least one tick) and hands it to
// the frame timer. Call before timerInit.
void useFixedClock(double secondsPerReading);
