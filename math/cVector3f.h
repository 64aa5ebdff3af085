#pragma once
// cVector3f: a point or direction in scene space, four 32-bit floats (x, y, z, w).
// w stays 1 for every point and direction we build; no operation reads it, and every result of an
// operation is a fresh vector with w = 1. Lengths use a double square root rounded to float.

#include <cmath>

struct cVector3f {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

    // clang-format off
    cVector3f operator-(const cVector3f& b) const { return {x - b.x, y - b.y, z - b.z}; }
    cVector3f operator+(const cVector3f& b) const { return {x + b.x, y + b.y, z + b.z}; }
    cVector3f operator*(float s) const            { return {x * s, y * s, z * s}; }
    // clang-format on
};

inline float dot(const cVector3f& a, const cVector3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline cVector3f cross(const cVector3f& a, const cVector3f& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline float length(const cVector3f& v) {
    return static_cast<float>(std::sqrt(static_cast<double>(dot(v, v))));
}

// A zero vector has no direction: it normalises to the zero vector, so every side test on a plane
// built from it compares false. A length so small that its float reciprocal overflows counts as zero.
inline cVector3f normalize(const cVector3f& v) {
    const float len = length(v);
    const float r = 1.0f / len;
    if (!(len > 0.0f) || !std::isfinite(r)) return {0.0f, 0.0f, 0.0f};
    return v * r;
}
