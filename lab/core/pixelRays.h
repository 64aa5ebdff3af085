#pragma once
// The surface point each pixel of a read-back frame shows, and the ray from it to a point, asked as
// the truth check asks it: the pixel's centre and depth taken back through the inverse of projection
// · modelview, the ray starting past the depth buffer's own rounding at that pixel so a surface does
// not shadow itself through it. Shared by the truth check and the ray-traced methods, so that both
// put the same question to the same depth.

#include <embree3/rtcore.h>

#include <cstdint>

#include "lab/core/truthCheck.h"

struct scenePoint {
    double x = 0.0, y = 0.0, z = 0.0;
};

// One shadow ray: from `origin` along `direction` (target - origin, so t = 1 at the target), from
// t = `tnear`. Floats, as Embree takes them.
struct shadowRay {
    float origin[3] = {};
    float direction[3] = {};
    float tnear = 0.0f;
};

class pixelRays {
public:
    // The frame's matrices; valid() is false when projection · modelview is singular.
    explicit pixelRays(const frameBuffers& frame);
    bool valid() const { return valid_; }

    // The surface at pixel (x, y) of the viewport and the far end of its depth's rounding; false
    // where the pixel shows no surface (depth 1) or a point at infinity.
    bool surface(int x, int y, float depth, scenePoint& near, scenePoint& slack) const;
    // The ray from a surface (as surface gave it) to `target`; false when the target is the surface.
    static bool towards(const scenePoint& near, const scenePoint& slack, const scenePoint& target,
                        shadowRay& ray);
    // The same for a pixel's many rays: the length of its depth's rounding (near to slack) worked
    // out once. Gives the very ray the form above gives.
    static double slackLength(const scenePoint& near, const scenePoint& slack);
    static bool towards(const scenePoint& near, double slackLength, const scenePoint& target, shadowRay& ray);

    // Whether anything in `scene` lies on the ray before its target (t = 1).
    static bool occluded(RTCScene scene, const shadowRay& ray);

private:
    double sceneFromClip_[16] = {};
    int width_ = 0, height_ = 0;
    bool valid_ = false;
};
