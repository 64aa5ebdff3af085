// The shadow families beside the stencil volumes: each fills the stencil the lit pass reads.

#define GL_GLEXT_PROTOTYPES 1

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>

#include "lab/core/rayShadow.h"
#include "lab/core/shadowMethods.h"
#include "lab/core/truthCheck.h"

namespace {

// The 4 x 4 ordered dither the soft shadow map's program uses too: a pixel reads as lit where its
// fraction is above its cell's threshold, so a patch of fraction f shows f of its pixels lit.
constexpr std::uint8_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

bool ditheredLit(float fraction, int x, int y) { return fraction > (kBayer[y & 3][x & 3] + 0.5f) / 16.0f; }

// The stencil of the viewport from `stencil` (bottom row first), as glDrawPixels writes it: no test
// decides, every pixel of the viewport is replaced.
void writeStencil(const frameBuffers& frame, const std::vector<std::uint8_t>& stencil) {
    if (frame.width <= 0 || frame.height <= 0) return;
    glPushAttrib(GL_ENABLE_BIT | GL_STENCIL_BUFFER_BIT | GL_PIXEL_MODE_BIT);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DEPTH_TEST);
    glStencilMask(255);
    GLint unpackAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glWindowPos2i(frame.x, frame.y);
    glDrawPixels(frame.width, frame.height, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
    glPopAttrib();
}

// What the stencil passes leave for the lit pass (shadowMethods.h).
void leaveStencilPassState() {
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_STENCIL_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDepthMask(GL_FALSE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
}

// The jitter of light point s: the same for every pixel, so each point draws one set of volumes.
float jitterOf(int s, int axis) {
    std::uint32_t v = static_cast<std::uint32_t>(2 * s + axis) * 0x9E3779B9u + 0x7F4A7C15u;
    v ^= v >> 15;
    v *= 0x2C1B3C6Du;
    v ^= v >> 12;
    return static_cast<float>(v >> 8) * (1.0f / 16777216.0f);
}

}  // namespace

void shadowLab::keepMapFraction(const cVector3f& lightPos, float side) {
    const frameBuffers frame = readFrameBuffers();
    const std::size_t pixels = frame.depth.size();
    if (pixels == 0) return;
    std::vector<std::uint8_t> colour(4 * pixels), red(4 * pixels);
    GLint packAlignment = 4, unpackAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glReadPixels(frame.x, frame.y, frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE, colour.data());
    map_.drawSoftFraction(lightPos, settings.map, side, false);
    glReadPixels(frame.x, frame.y, frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE, red.data());
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glWindowPos2i(frame.x, frame.y);
    glDrawPixels(frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE, colour.data());
    glPopAttrib();
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
    fraction_.assign(pixels, -1.0f);
    for (std::size_t i = 0; i < pixels; ++i)
        if (frame.depth[i] < 1.0f) fraction_[i] = red[4 * i] / 255.0f;
}

rayShadows& shadowLab::rays() {
    if (!rays_) rays_ = std::make_shared<rayShadows>();
    return *rays_;
}

std::vector<cDynamicObject*> shadowLab::casterObjects() const {
    std::vector<cDynamicObject*> objects;
    objects.reserve(casters_.size());
    for (const caster& c : casters_) objects.push_back(c.object);
    return objects;
}

bool shadowLab::fillFromFamily(shadowMethod method, stencilArithmetic arithmetic, drawPath path,
                               const cLight& light) {
    const cVector3f lightPos{light.x, light.y, light.z};
    const float side = std::max(settings.lightSide, 0.0f);
    fraction_.clear();
    bool done = true;
    switch (method) {
        case shadowMethod::shadowMap:
        case shadowMethod::softShadowMap:
            done = map_.render(casterObjects(), lightPos, settings.map);
            if (!done) break;
            if (method == shadowMethod::shadowMap) {
                map_.markShadows(lightPos, settings.map);
                break;
            }
            if (settings.keepMapFraction) keepMapFraction(lightPos, side);
            map_.drawSoftFraction(lightPos, settings.map, side, true);
            break;
        case shadowMethod::rayTraced:
        case shadowMethod::raySoft: {
            const frameBuffers frame = readFrameBuffers();
            rays().place(casterObjects());
            const std::size_t pixels = frame.depth.size();
            stencil_.assign(pixels, 128);
            if (method == shadowMethod::rayTraced) {
                rays().hardLit(frame, lightPos, lit_);
                for (std::size_t i = 0; i < pixels; ++i)
                    if (lit_[i] == kRayShadowed) stencil_[i] = 0;
            } else {
                rays().softLit(frame, lightPos, side, settings.raySamples, fraction_);
                for (int y = 0; y < frame.height; ++y)
                    for (int x = 0; x < frame.width; ++x) {
                        const std::size_t i = std::size_t(y) * frame.width + x;
                        if (fraction_[i] >= 0.0f && !ditheredLit(fraction_[i], x, y)) stencil_[i] = 0;
                    }
            }
            writeStencil(frame, stencil_);
            break;
        }
        case shadowMethod::jitteredVolumes: {
            // Depth-fail volumes from each light point in turn, the stencil read after each: the
            // count of points that see a pixel, over N, is its lit fraction. (A frame with an
            // accumulation buffer would add the N lit passes there; reading the stencil back gives
            // the same fraction on any visual, and the fraction itself for the truth.)
            const int count = std::max(settings.jitterCount, 1);
            frameBuffers frame;
            std::vector<std::uint16_t> seen;
            for (int s = 0; s < count; ++s) {
                cLight point = light;
                const cVector3f at =
                    squareLightSample(lightPos, side, s, count, jitterOf(s, 0), jitterOf(s, 1));
                point.x = at.x, point.y = at.y, point.z = at.z;
                glClear(GL_STENCIL_BUFFER_BIT);
                drawStencilPasses(shadowMethod::depthFail, arithmetic, path, point);
                if (s == 0) {
                    frame = readFrameBuffers();
                    seen.assign(frame.stencil.size(), 0);
                } else {
                    GLint packAlignment = 4;
                    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
                    glPixelStorei(GL_PACK_ALIGNMENT, 1);
                    glReadPixels(frame.x, frame.y, frame.width, frame.height, GL_STENCIL_INDEX,
                                 GL_UNSIGNED_BYTE, frame.stencil.data());
                    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
                }
                for (std::size_t i = 0; i < seen.size(); ++i) seen[i] += frame.stencil[i] == 128;
            }
            fraction_.assign(seen.size(), -1.0f);
            stencil_.assign(seen.size(), 128);
            for (int y = 0; y < frame.height; ++y)
                for (int x = 0; x < frame.width; ++x) {
                    const std::size_t i = std::size_t(y) * frame.width + x;
                    if (!(frame.depth[i] < 1.0f)) continue;
                    fraction_[i] = float(seen[i]) / float(count);
                    if (!ditheredLit(fraction_[i], x, y)) stencil_[i] = 0;
                }
            writeStencil(frame, stencil_);
            break;
        }
        default:
            break;
    }
    leaveStencilPassState();
    return done;
}
