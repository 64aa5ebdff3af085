#pragma once
// The light-facing test of one shadow-volume face, shared by drawShadowVolume and the benchmarks
// that measure it without a GL context.

#include "math/cVector3f.h"
#include "math/plane4f.h"

// True when the light lies strictly in front of the face's plane, recomputed from its world
// corners (counter-clockwise seen from outside, so the normal points outward). A face whose plane
// passes through the light is not lit; collinear corners give the zero plane, which lights nothing.
inline bool faceSeesLight(const cVector3f& w0, const cVector3f& w1, const cVector3f& w2,
                          const cVector3f& lightPos) {
    return signedDistance(planeFromPoints(w0, w1, w2), lightPos) > 0.0f;
}
