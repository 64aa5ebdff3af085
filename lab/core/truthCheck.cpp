// The truth check through Embree: one occlusion ray per visible pixel, towards the light.

#include "lab/core/truthCheck.h"

#include <GL/gl.h>
#include <embree3/rtcore.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "lab/core/pixelRays.h"
#include "lab/core/rayShadow.h"
#include "lab/core/softTruthRays.h"
#include "platform/sideBySide.h"

namespace {

// The caster triangles at their current world positions. Their indices lie inside the vertex array
// (the rule of mesh/objRecords.h), so they go to Embree as they are.
RTCScene buildScene(RTCDevice device, const std::vector<const objFile*>& casters) {
    RTCScene scene = rtcNewScene(device);
    rtcSetSceneBuildQuality(scene, RTC_BUILD_QUALITY_MEDIUM);
    for (const objFile* mesh : casters) {
        if (mesh == nullptr || mesh->faceCount == 0 || mesh->vertexCount == 0) continue;
        RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        // Four floats a vertex: Embree reads vertices 16 bytes at a time.
        float* positions = static_cast<float*>(rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 4 * sizeof(float), mesh->vertexCount));
        std::uint32_t* triangles = static_cast<std::uint32_t*>(
            rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                    3 * sizeof(std::uint32_t), mesh->faceCount));
        for (std::uint32_t i = 0; i < mesh->vertexCount; ++i) {
            const cVector3f& p = mesh->vertices[i].worldPos;
            positions[4 * i] = p.x, positions[4 * i + 1] = p.y, positions[4 * i + 2] = p.z;
            positions[4 * i + 3] = 0.0f;
        }
        for (std::uint32_t f = 0; f < mesh->faceCount; ++f)
            for (int j = 0; j < 3; ++j)
                triangles[3 * f + j] = static_cast<std::uint32_t>(mesh->faces[f].vertexIndex[j]);
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(scene, geometry);
        rtcReleaseGeometry(geometry);
    }
    rtcCommitScene(scene);
    return scene;
}

// One byte per pixel. kNoSurface is also the answer for a pixel whose position cannot be recovered
// or that lies at the light itself.
enum rayAnswer : std::uint8_t { kNoSurface, kLit, kShadowed };

// The soft truth the plain way: every ray of every pixel cast alone, rows side by side.
void castSoftTruthPlain(const softTruthJob& job, std::vector<float>& fraction) {
    const frameBuffers& frame = *job.frame;
    const int w = frame.width, h = frame.height;
    runSideBySide(std::size_t(h), rayThreads(), [&](std::size_t row) {
        const int y = static_cast<int>(row);
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            scenePoint p, q;
            if (job.only != nullptr && (i >= job.only->size() || (*job.only)[i] == 0)) continue;
            if (!job.rays->surface(x, y, frame.depth[i], p, q)) continue;
            int arrived = 0, cast = 0;
            softTruthJitter jitter(i);
            for (int s = 0; s < job.samples; ++s) {
                const float u = jitter.next(), v = jitter.next();
                const cVector3f at = squareLightSample(job.lightPos, job.side, s, job.samples, u, v);
                shadowRay r;
                if (!pixelRays::towards(p, q, {at.x, at.y, at.z}, r)) continue;
                ++cast;
                arrived += !pixelRays::occluded(job.scene, r);
            }
            fraction[i] = cast == 0 ? 1.0f : float(arrived) / float(cast);
        }
    });
}

}  // namespace

// Reads from the current context, and the matrices are taken as they are now. They must still be
// the ones the frame was drawn with, or judge will place its pixels wrongly in the scene.
frameBuffers readFrameBuffers() {
    frameBuffers frame;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    frame.x = viewport[0], frame.y = viewport[1];
    frame.width = viewport[2] > 0 ? viewport[2] : 0;
    frame.height = viewport[3] > 0 ? viewport[3] : 0;
    glGetDoublev(GL_MODELVIEW_MATRIX, frame.modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, frame.projection);
    const std::size_t pixels = std::size_t(frame.width) * frame.height;
    frame.depth.resize(pixels);
    frame.stencil.resize(pixels);
    // Leaves before any pixel is read, as the empty vectors have no storage to read into.
    if (pixels == 0) return frame;
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    // Stencil rows are one byte per pixel and stored without gaps. With an alignment of 4, a width
    // of 5 would start a row every 8 bytes and run past the end of the vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL returns the bottom row first, so y counts upwards in these arrays, in judge and in
    // paintDisagreement alike.
    glReadPixels(frame.x, frame.y, frame.width, frame.height, GL_DEPTH_COMPONENT, GL_FLOAT,
                 frame.depth.data());
    glReadPixels(frame.x, frame.y, frame.width, frame.height, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE,
                 frame.stencil.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    return frame;
}

// Device creation returns null on failure; judge checks for that and hands back a mask of
// background only.
truthCheck::truthCheck() { device_ = rtcNewDevice("threads=1"); }

truthCheck::~truthCheck() {
    if (device_ != nullptr) rtcReleaseDevice(static_cast<RTCDevice>(device_));
    if (softDevice_ != nullptr) rtcReleaseDevice(static_cast<RTCDevice>(softDevice_));
}

truthResult truthCheck::judge(const frameBuffers& frame, const std::vector<const objFile*>& casters,
                              const cVector3f& lightPos) {
    truthResult result;
    result.x = frame.x, result.y = frame.y, result.width = frame.width, result.height = frame.height;
    const int w = frame.width, h = frame.height;
    const std::size_t pixels = std::size_t(w) * h;
    result.mask.assign(pixels, truthMark::background);
    if (pixels == 0 || frame.depth.size() != pixels || frame.stencil.size() != pixels || device_ == nullptr)
        return result;

    const pixelRays rays(frame);
    RTCScene scene = buildScene(static_cast<RTCDevice>(device_), casters);
    const scenePoint light = {lightPos.x, lightPos.y, lightPos.z};

    std::vector<std::uint8_t> answer(pixels, kNoSurface);
    for (int y = 0; rays.valid() && y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            scenePoint p, q;
            shadowRay r;
            if (!rays.surface(x, y, frame.depth[i], p, q) || !pixelRays::towards(p, q, light, r)) continue;
            answer[i] = pixelRays::occluded(scene, r) ? kShadowed : kLit;
        }
    }
    rtcReleaseScene(scene);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            const std::uint8_t own = answer[i];
            if (own == kNoSurface) {
                ++result.background;
                continue;
            }
            bool judged = x > 0 && y > 0 && x + 1 < w && y + 1 < h;
            for (int dy = -1; judged && dy <= 1; ++dy)
                for (int dx = -1; judged && dx <= 1; ++dx)
                    judged = answer[i + std::ptrdiff_t(dy) * w + dx] == own;
            if (!judged) {
                result.mask[i] = truthMark::notJudged;
                ++result.notJudged;
                continue;
            }
            ++result.judged;
            const bool stencilLit = frame.stencil[i] == 128;
            const bool rayLit = own == kLit;
            if (!rayLit) ++result.rayShadowed;
            if (stencilLit == rayLit) {
                ++result.agreeing;
                result.mask[i] = rayLit ? truthMark::agreeLit : truthMark::agreeShadowed;
            } else {
                result.mask[i] = rayLit ? truthMark::stencilShadowedRayLit : truthMark::stencilLitRayShadowed;
            }
        }
    return result;
}

std::vector<float> truthCheck::softTruth(const frameBuffers& frame,
                                         const std::vector<const objFile*>& casters,
                                         const cVector3f& lightPos, float lightSide, int samplesPerSide,
                                         const std::vector<std::uint8_t>* only, softTruthPath path) {
    const int w = frame.width, h = frame.height;
    std::vector<float> fraction(std::size_t(w) * h, -1.0f);
    if (softDevice_ == nullptr) softDevice_ = rtcNewDevice(nullptr);
    if (fraction.empty() || frame.depth.size() != fraction.size() || softDevice_ == nullptr) return fraction;
    const pixelRays rays(frame);
    if (!rays.valid()) return fraction;
    const int perSide = std::max(samplesPerSide, 1);
    softTruthJob job;
    job.frame = &frame, job.rays = &rays, job.only = only;
    job.lightPos = lightPos, job.side = std::max(lightSide, 0.0f);
    job.samples = lightSide > 0.0f ? perSide * perSide : 1;
    job.scene = buildScene(static_cast<RTCDevice>(softDevice_), casters);
    if (path == softTruthPath::fast)
        castSoftTruthFast(job, boundsOf(casters), fraction);
    else
        castSoftTruthPlain(job, fraction);
    rtcReleaseScene(job.scene);
    return fraction;
}

double softTruthStandardError(int samplesPerSide) {
    const double n = std::max(samplesPerSide, 1);
    return std::sqrt(2.0 * n - 1.0) / (2.0 * n * n);
}

softError compareFractions(const std::vector<float>& method, const std::vector<float>& truth) {
    softError error;
    std::vector<float> differences;
    differences.reserve(std::min(method.size(), truth.size()));
    for (std::size_t i = 0; i < std::min(method.size(), truth.size()); ++i) {
        if (method[i] < 0.0f || truth[i] < 0.0f) continue;
        differences.push_back(std::fabs(method[i] - truth[i]));
    }
    error.pixels = differences.size();
    if (differences.empty()) return error;
    double sum = 0.0;
    for (const float d : differences) sum += d;
    error.mean = sum / double(differences.size());
    const std::size_t at = std::min(differences.size() - 1, differences.size() * 99 / 100);
    std::nth_element(differences.begin(), differences.begin() + std::ptrdiff_t(at), differences.end());
    error.percentile99 = differences[at];
    error.worst = *std::max_element(differences.begin(), differences.end());
    return error;
}

std::vector<float> stencilFraction(const frameBuffers& frame) {
    std::vector<float> fraction(frame.depth.size(), -1.0f);
    for (std::size_t i = 0; i < fraction.size() && i < frame.stencil.size(); ++i)
        if (frame.depth[i] < 1.0f) fraction[i] = frame.stencil[i] == 128 ? 1.0f : 0.0f;
    return fraction;
}

void paintDisagreement(const truthResult& result, bool byKind) {
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT |
                 GL_TRANSFORM_BIT | GL_VIEWPORT_BIT);
    glViewport(result.x, result.y, result.width, result.height);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, result.width, 0, result.height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const truthMark kinds[2] = {truthMark::stencilShadowedRayLit, truthMark::stencilLitRayShadowed};
    const float colours[2][3] = {{1.0f, 0.15f, 0.15f}, {0.0f, 0.9f, 1.0f}};
    glBegin(GL_POINTS);
    for (int kind = 0; kind < 2; ++kind) {
        if (byKind)
            glColor3fv(colours[kind]);
        else
            glColor3f(1.0f, 0.0f, 1.0f);
        for (int y = 0; y < result.height; ++y)
            for (int x = 0; x < result.width; ++x)
                if (result.mask[std::size_t(y) * result.width + x] == kinds[kind])
                    glVertex2f(x + 0.5f, y + 0.5f);
    }
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();  // also the matrix mode (GL_TRANSFORM_BIT)
}

std::string describeTruth(const truthResult& t) {
    char text[160];
    if (t.judged == 0 && t.notJudged > 0)
        std::snprintf(text, sizeof text,
                      "nothing judged: every one of the %zu surface pixels lies at an edge (of a shadow, a "
                      "surface or the view), so no figure of agreement",
                      t.notJudged);
    else if (t.judged == 0)
        std::snprintf(text, sizeof text, "nothing judged: no surface in view, so no figure of agreement");
    else
        std::snprintf(text, sizeof text, "%.3f %% of %zu judged pixels agree, %zu disagree, %zu not judged",
                      100.0 * t.agreement(), t.judged, t.disagreeing(), t.notJudged);
    return text;
}
