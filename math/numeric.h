#pragma once
// Small numeric rules every subsystem shares: a division that never divides by zero, and the
// colour clamp. NaN is handled on purpose here, so nothing may be built with -ffast-math.

#include <cmath>

#include "math/cVector3f.h"

// A zero divisor (either sign) or a NaN one gives 0.0001 of the overload's own precision.
inline float safeDivide(float a, float b) {
    if (b == 0.0f || std::isnan(b)) return 0.0001f;
    return a / b;
}

inline double safeDivide(double a, double b) {
    if (b == 0.0 || std::isnan(b)) return 0.0001;
    return a / b;
}

// Above 1 becomes 1 first; then anything not at least 0 (negative or NaN) becomes 0. w untouched.
inline void clamp01(cVector3f& colour) {
    if (colour.x > 1.0f) colour.x = 1.0f;
    if (colour.y > 1.0f) colour.y = 1.0f;
    if (colour.z > 1.0f) colour.z = 1.0f;
    if (!(colour.x >= 0.0f)) colour.x = 0.0f;
    if (!(colour.y >= 0.0f)) colour.y = 0.0f;
    if (!(colour.z >= 0.0f)) colour.z = 0.0f;
}
