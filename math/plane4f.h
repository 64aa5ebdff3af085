#pragma once
// plane4f: the plane a·x + b·y + c·z + d = 0. Built from a triangle, (a, b, c) is the unit normal
// on the side from which the corners run counter-clockwise, and d = -(normal · corner 0).

#include "math/cVector3f.h"

struct plane4f {
    float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
};

// Three collinear (or coincident) points give the zero plane (0, 0, 0, -0): every point then lies
// at distance 0, so both strict side tests are false.
inline plane4f planeFromPoints(const cVector3f& p0, const cVector3f& p1, const cVector3f& p2) {
    const cVector3f e1 = p0 - p1;
    const cVector3f e2 = p2 - p1;
    const cVector3f n = normalize(cross(e2, e1));
    return {n.x, n.y, n.z, -(p0.x * n.x + p0.y * n.y + p0.z * n.z)};
}

inline float signedDistance(const plane4f& plane, const cVector3f& p) {
    return plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d;
}
