#pragma once
// The soft truth's rays (truthCheck::softTruth): the points of the square light each pixel's rays
// go to, and the fast way to cast them. Both ways give a pixel the same rays, so the same fraction
// (tested, pixel for pixel): the plain way (truthCheck.cpp) casts every ray alone; the fast way
// (here) first asks whether any caster can be in the way at all and, only where one can, casts the
// pixel's rays in packets of 16 (they share their start and fan out to one square: coherent).
//
// "In the way": every ray from a surface point to the light lies inside the pyramid whose apex is
// that point and whose base is the square. A caster whose box and bounding sphere that pyramid
// misses on one of its axes (the three of the scene, the four side faces' normals), by more than
// the rays' float rounding, hides no point of the light: each ray would arrive, so the pixel is
// lit whole without casting one. Only pixels near a caster or in its shadow cast rays.

#include <embree3/rtcore.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lab/core/pixelRays.h"
#include "lab/core/truthCheck.h"
#include "math/cVector3f.h"
#include "mesh/objFile.h"

// The jitter of one pixel's samples within their cells: a sequence of its own per pixel (so a
// pixel's rays do not depend on which pixels were cast before it), two values in [0, 1) a sample,
// drawn in sample order; another sequence than the ray-traced method's, which would otherwise meet
// the truth on its own rays.
class softTruthJitter {
public:
    explicit softTruthJitter(std::size_t pixel);
    float next() {
        state_ ^= state_ << 13, state_ ^= state_ >> 17, state_ ^= state_ << 5;
        return static_cast<float>(state_ >> 8) * (1.0f / 16777216.0f);
    }

private:
    std::uint32_t state_ = 1;  // xorshift: never 0
};

// A caster's world positions bounded twice: their box, and a sphere about the box's centre.
struct casterBounds {
    double lo[3] = {}, hi[3] = {};
    double centre[3] = {}, radius = 0.0;
};
// The bounds of every caster with faces (a mesh without faces casts nothing and has none).
std::vector<casterBounds> boundsOf(const std::vector<const objFile*>& casters);

// Whether no caster lies in the pyramid from `surface` to the square light (level, centred on
// lightPos, side `side`; a side of 0 is the segment to the point): then every ray reaches the light.
// False whenever that is not certain.
bool lightInFullView(const scenePoint& surface, const cVector3f& lightPos, float side,
                     const std::vector<casterBounds>& casters);

// What the soft truth of one frame asks; the scene holds the casters at their world positions.
struct softTruthJob {
    RTCScene scene = nullptr;
    const frameBuffers* frame = nullptr;
    const pixelRays* rays = nullptr;
    cVector3f lightPos;
    float side = 0.0f;
    int samples = 1;                                  // cells of the square, side by side
    const std::vector<std::uint8_t>* only = nullptr;  // with it, just the pixels it marks non-zero
};

// The fast way: the fraction of each pixel's rays that arrive (-1 where no surface, or not asked
// for), into `fraction` (sized to the frame and all -1), on every core.
void castSoftTruthFast(const softTruthJob& job, const std::vector<casterBounds>& bounds,
                       std::vector<float>& fraction);
