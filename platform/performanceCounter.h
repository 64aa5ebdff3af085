#pragma once
// Our stand-in for a high-resolution performance counter: a 64-bit tick rate and a 64-bit tick
// count over CLOCK_MONOTONIC, in nanosecond ticks. Both report success as true; the counter never
// goes backwards and advances at least once per microsecond on any Linux we run on.

#include <cstdint>

bool QueryPerformanceFrequency(std::int64_t* ticksPerSecond);
bool QueryPerformanceCounter(std::int64_t* ticks);
