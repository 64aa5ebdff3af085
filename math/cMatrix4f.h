#pragma once
// cMatrix4f: 4x4 float transform, row-major (element 4r + c), points as column vectors (M·p), so
// the translation sits in elements 3, 7 and 11. Every matrix we build is affine: the product never
// reads the bottom rows and always yields (0, 0, 0, 1) there.
// Transforms are built from the identity by multiplying on the right, M = M · X, step by step: a
// point then undergoes the last step first.

#include <cmath>

#include "math/cVector3f.h"

struct cMatrix4f {
    // clang-format off
    float m[16] = {1.0f, 0.0f, 0.0f, 0.0f,
                   0.0f, 1.0f, 0.0f, 0.0f,
                   0.0f, 0.0f, 1.0f, 0.0f,
                   0.0f, 0.0f, 0.0f, 1.0f};
    // clang-format on

    cMatrix4f operator*(const cMatrix4f& b) const {
        cMatrix4f r;
        for (int row = 0; row < 3; ++row) {
            const float* a = &m[4 * row];
            for (int col = 0; col < 3; ++col)
                r.m[4 * row + col] = a[0] * b.m[col] + a[1] * b.m[4 + col] + a[2] * b.m[8 + col];
            r.m[4 * row + 3] = a[0] * b.m[3] + a[1] * b.m[7] + a[2] * b.m[11] + a[3];
        }
        return r;
    }

    cVector3f operator*(const cVector3f& p) const {
        cVector3f q;
        q.x = m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3] * p.w;
        q.y = m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7] * p.w;
        q.z = m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11] * p.w;
        q.w = m[15] * p.w;
        return q;
    }
};

// Degrees to radians with this exact decimal (slightly above pi/180), in double precision.
constexpr double kDegreesToRadians = 0.017453293;

struct cSinCos {
    float s, c;
};

inline cSinCos sinCosDegrees(float angleDeg) {
    const double rad = static_cast<double>(angleDeg) * kDegreesToRadians;
    return {static_cast<float>(std::sin(rad)), static_cast<float>(std::cos(rad))};
}

inline cMatrix4f rotationX(float angleDeg) {
    const cSinCos t = sinCosDegrees(angleDeg);
    cMatrix4f r;
    r.m[5] = t.c;
    r.m[6] = -1.0f * t.s;
    r.m[9] = t.s;
    r.m[10] = t.c;
    return r;
}

inline cMatrix4f rotationY(float angleDeg) {
    const cSinCos t = sinCosDegrees(angleDeg);
    cMatrix4f r;
    r.m[0] = t.c;
    r.m[2] = t.s;
    r.m[8] = -1.0f * t.s;
    r.m[10] = t.c;
    return r;
}

inline cMatrix4f rotationZ(float angleDeg) {
    const cSinCos t = sinCosDegrees(angleDeg);
    cMatrix4f r;
    r.m[0] = t.c;
    r.m[1] = -1.0f * t.s;
    r.m[4] = t.s;
    r.m[5] = t.c;
    return r;
}

inline cMatrix4f translation(float x, float y, float z) {
    cMatrix4f r;
    r.m[3] = x;
    r.m[7] = y;
    r.m[11] = z;
    return r;
}
