#pragma once
// The truth check: the current frame ray-cast on the CPU and compared with its stencil. Every pixel
// that shows a surface is taken back to the scene from the depth buffer and the current matrices,
// and a ray from it to the light is tested against every caster's world triangles (Embree, one
// thread, the scene built afresh from worldPos on every check). The stencil says lit where it holds
// 128; the ray says lit where it reaches the light.
//
// Which pixels are judged: a pixel is judged when it and its eight neighbours all show a surface
// and the rays of all nine give the same answer. The others are "not judged": along a shadow's
// outline (and a caster's own terminator) the pixel grid decides either way, and at the window's
// border a pixel has no eight neighbours. The ray starts past the depth buffer's own uncertainty
// at its pixel, so a surface does not shadow itself through the rounding of its depth.
//
// Only casters are in the ray-cast scene: the floor receives and casts nothing, as in the demo.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "math/cVector3f.h"
#include "mesh/objFile.h"

// What the depth, stencil and matrices of a frame hold, as glReadPixels gives them (bottom row first).
struct frameBuffers {
    int x = 0, y = 0, width = 0, height = 0;  // the viewport
    std::vector<float> depth;
    std::vector<std::uint8_t> stencil;
    double modelview[16] = {};  // column by column, as glGetDoublev gives them
    double projection[16] = {};
};

// Reads the viewport's depth and stencil and the current modelview and projection matrices. Call it
// with the view matrix current (inside the frame's view push), after the stencil passes.
frameBuffers readFrameBuffers();

enum class truthMark : std::uint8_t {
    background,  // no surface (depth 1)
    notJudged,   // by the rule above
    agreeLit,
    agreeShadowed,
    stencilLitRayShadowed,  // the stencil missed a shadow
    stencilShadowedRayLit,  // the stencil drew a shadow the ray does not see
};

struct truthResult {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<truthMark> mask;  // one per viewport pixel, bottom row first
    std::size_t judged = 0, agreeing = 0, notJudged = 0, background = 0;
    std::size_t rayShadowed = 0;  // judged pixels the ray finds in shadow

    std::size_t disagreeing() const { return judged - agreeing; }
    double agreement() const { return judged == 0 ? 1.0 : double(agreeing) / double(judged); }
};

// The result in one line: "99.950 % of 40112 judged pixels agree, 20 disagree, 310 not judged",
// or, with nothing judged, that nothing was and why: no figure stands for an empty count.
std::string describeTruth(const truthResult& t);

// How the soft truth casts its rays: every one alone, or only where a caster can be in the way and
// then in packets (softTruthRays.h).
enum class softTruthPath { plain, fast };

class truthCheck {
public:
    truthCheck();  // one Embree device, limited to one thread (the soft truth makes its own)
    ~truthCheck();
    truthCheck(const truthCheck&) = delete;
    truthCheck& operator=(const truthCheck&) = delete;

    // The check of a frame already read back; no GL.
    truthResult judge(const frameBuffers& frame, const std::vector<const objFile*>& casters,
                      const cVector3f& lightPos);
    // readFrameBuffers, then judge.
    truthResult checkCurrentFrame(const std::vector<const objFile*>& casters, const cVector3f& lightPos) {
        return judge(readFrameBuffers(), casters, lightPos);
    }

    // The soft truth: the fraction of a square light (level, centred on lightPos, side lightSide)
    // that each pixel's surface sees, from samplesPerSide² rays stratified over it, each jittered
    // within its cell by a sequence of the pixel's own; -1 where the pixel shows no surface. The
    // same rays as judge's but for their far ends, on every core (the rays are independent; Embree
    // traces them side by side). With `only`, just the pixels it marks non-zero are cast (the
    // others -1). The fast path (softTruthRays.h) gives what the plain one gives, pixel for pixel.
    std::vector<float> softTruth(const frameBuffers& frame, const std::vector<const objFile*>& casters,
                                 const cVector3f& lightPos, float lightSide, int samplesPerSide,
                                 const std::vector<std::uint8_t>* only = nullptr,
                                 softTruthPath path = softTruthPath::fast);

private:
    void* device_ = nullptr;      // RTCDevice, kept out of this header
    void* softDevice_ = nullptr;  // the soft truth's, on every core: made when first asked for
};

// The soft truth's stated error: the standard error of a pixel's lit fraction with n × n stratified
// rays (n = samplesPerSide) where one straight outline of a caster crosses the light. Only the cells
// the outline splits hold a random answer, each of variance at most 1/4, and a line splits at most
// 2n - 1 of them: sqrt(2n - 1) / (2n²), 0.011 for n = 16 (256 rays scattered anyhow would give 1/32).
double softTruthStandardError(int samplesPerSide);

// How far a soft method's lit fraction lies from the truth's, over the pixels both give one for.
struct softError {
    std::size_t pixels = 0;
    double mean = 0.0;          // mean absolute difference
    double percentile99 = 0.0;  // 99 % of the pixels differ by this much or less
    double worst = 0.0;
};
softError compareFractions(const std::vector<float>& method, const std::vector<float>& truth);

// The lit fraction a hard method's stencil says: 1 where it holds 128, 0 elsewhere, -1 where the
// depth shows no surface.
std::vector<float> stencilFraction(const frameBuffers& frame);

// Paints the judged pixels where stencil and ray disagree in magenta, over the finished frame
// (window pixels, no depth or stencil test); the GL state it changes is restored. With `byKind`
// (a shadow map's check) the two kinds get colours of their own: false shadow on a lit surface
// (acne) red, light where the ray finds shadow (peter-panning, leaks at an outline) cyan.
void paintDisagreement(const truthResult& result, bool byKind = false);
