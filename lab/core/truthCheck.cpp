// The truth check through Embree: one occlusion ray per visible pixel, towards the light.

#include "lab/core/truthCheck.h"

#include <GL/gl.h>
#include <embree3/rtcore.h>

#include <cmath>
#include <cstring>

namespace {

// Column-major 4x4 inverse (cofactors); false when the matrix is singular.
bool invert(const double m[16], double out[16]) {
    // Results are gathered in a local array, so `out` may be the same array as `m`: nothing is
    // written to it until every read of `m` is done.
    double inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // The determinant is the first row of the cofactor result times the first column of `m`, which
    // reuses values already computed.
    const double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // Only an exact zero or a non-finite determinant is refused. A nearly singular matrix passes
    // and yields very large entries.
    if (det == 0.0 || !std::isfinite(det)) return false;
    for (int i = 0; i < 16; ++i) out[i] = inv[i] / det;
    return true;
}

// Entry (row r, column c) lives at 4 * c + r. `out` must be a different array from `a` and `b`, as
// it is written while later sums still read them.
void multiply(const double a[16], const double b[16], double out[16]) {  // a · b, column-major
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += a[4 * k + r] * b[4 * c + k];
            out[4 * c + r] = sum;
        }
}

struct point3 {
    double x, y, z;
};

// Normalised device coordinates back to the scene; false for a point at infinity.
bool unproject(const double inverse[16], double nx, double ny, double nz, point3& out) {
    // The point goes in with w = 1, so the fourth column is added as it stands; the division by
    // the resulting w undoes the perspective.
    const double x = inverse[0] * nx + inverse[4] * ny + inverse[8] * nz + inverse[12];
    const double y = inverse[1] * nx + inverse[5] * ny + inverse[9] * nz + inverse[13];
    const double z = inverse[2] * nx + inverse[6] * ny + inverse[10] * nz + inverse[14];
    const double w = inverse[3] * nx + inverse[7] * ny + inverse[11] * nz + inverse[15];
    if (w == 0.0 || !std::isfinite(w)) return false;
    out = {x / w, y / w, z / w};
    // A tiny but non-zero w can still overflow the quotients, so the results are checked as well
    // as w.
    return std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z);
}

double distance(const point3& a, const point3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// The caster triangles whose indices are in range, at their current world positions.
RTCScene buildScene(RTCDevice device, const std::vector<const objFile*>& casters) {
    // The caller owns the returned scene and has to release it. Null and empty meshes, and those
    // without a usable face, add no geometry, so the scene may end up empty.
    RTCScene scene = rtcNewScene(device);
    rtcSetSceneBuildQuality(scene, RTC_BUILD_QUALITY_MEDIUM);
    for (const objFile* mesh : casters) {
        if (mesh == nullptr || mesh->faceCount == 0 || mesh->vertexCount == 0) continue;
        // Faces are counted first because the index buffer is created at its final size before it
        // is filled.
        std::uint32_t usable = 0;
        for (std::uint32_t f = 0; f < mesh->faceCount; ++f) {
            const std::int32_t* index = mesh->faces[f].vertexIndex;
            usable += static_cast<std::uint32_t>(index[0]) < mesh->vertexCount &&
                      static_cast<std::uint32_t>(index[1]) < mesh->vertexCount &&
                      static_cast<std::uint32_t>(index[2]) < mesh->vertexCount;
        }
        if (usable == 0) continue;
        RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        // Four floats a vertex: Embree reads vertices 16 bytes at a time.
        float* positions = static_cast<float*>(rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 4 * sizeof(float), mesh->vertexCount));
        std::uint32_t* triangles = static_cast<std::uint32_t*>(rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(std::uint32_t), usable));
        for (std::uint32_t i = 0; i < mesh->vertexCount; ++i) {
            // Positions are copied, so the scene shows the casters as they stand at this call and
            // does not follow later movement.
            const cVector3f& p = mesh->vertices[i].worldPos;
            positions[4 * i] = p.x, positions[4 * i + 1] = p.y, positions[4 * i + 2] = p.z;
            // The fourth float is padding: the format reads three and the stride steps over this
            // one.
            positions[4 * i + 3] = 0.0f;
        }
        std::uint32_t t = 0;
        for (std::uint32_t f = 0; f < mesh->faceCount; ++f) {
            const std::int32_t* index = mesh->faces[f].vertexIndex;
            // This test has to stay the same as the counting one above. If it let through more
            // faces, `t` would run past the end of the index buffer.
            if (static_cast<std::uint32_t>(index[0]) >= mesh->vertexCount ||
                static_cast<std::uint32_t>(index[1]) >= mesh->vertexCount ||
                static_cast<std::uint32_t>(index[2]) >= mesh->vertexCount)
                continue;
            // Rows are packed by `t`, not `f`: with face 1 of three rejected, faces 0 and 2 fill
            // rows 0 and 1.
            for (int j = 0; j < 3; ++j) triangles[3 * t + j] = static_cast<std::uint32_t>(index[j]);
            ++t;
        }
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(scene, geometry);
        // The scene holds its own reference after the attach, so dropping this one leaves the
        // geometry alive until the scene is released.
        rtcReleaseGeometry(geometry);
    }
    // The commit builds the acceleration structure; rays may only be traced once it is done.
    rtcCommitScene(scene);
    return scene;
}

// The rounding of a 24-bit depth value, with room to spare.
constexpr double kDepthSlack = 4.0 / 16777216.0;
// A ray that starts closer to the light than this (relative to its length) is not shortened further.
constexpr double kRelativeStart = 1e-5;

// One byte per pixel. kNoSurface is also the answer for a pixel whose position cannot be recovered
// or that lies at the light itself.
enum rayAnswer : std::uint8_t { kNoSurface, kLit, kShadowed };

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
}

// Works in two passes: the first traces a ray for each pixel with a surface, the second compares
// the answers with the stencil. They cannot be merged, because the comparison looks at all eight
// neighbours, including pixels later in the scan.
truthResult truthCheck::judge(const frameBuffers& frame, const std::vector<const objFile*>& casters,
                              const cVector3f& lightPos) {
    truthResult result;
    result.x = frame.x, result.y = frame.y, result.width = frame.width, result.height = frame.height;
    const int w = frame.width, h = frame.height;
    const std::size_t pixels = std::size_t(w) * h;
    result.mask.assign(pixels, truthMark::background);
    if (pixels == 0 || frame.depth.size() != pixels || frame.stencil.size() != pixels || device_ == nullptr)
        return result;

    double clipFromScene[16], sceneFromClip[16];
    // The modelview applies first, then the projection. Its inverse leads from a pixel back to the
    // space the modelview maps from, which has to be the one worldPos and lightPos are given in.
    multiply(frame.projection, frame.modelview, clipFromScene);
    // With a matrix that has no inverse the ray loop does not run at all, and every pixel then
    // counts as background.
    const bool invertible = invert(clipFromScene, sceneFromClip);

    RTCScene scene = buildScene(static_cast<RTCDevice>(device_), casters);
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    const point3 light = {lightPos.x, lightPos.y, lightPos.z};

    std::vector<std::uint8_t> answer(pixels, kNoSurface);
    for (int y = 0; invertible && y < h; ++y) {
        // The half takes the pixel's centre: with h = 4 the rows land at -0.75, -0.25, 0.25 and
        // 0.75.
        const double ny = 2.0 * (y + 0.5) / h - 1.0;
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            const double depth = frame.depth[i];
            // Written as a negation so that a NaN depth is skipped too.
            if (!(depth < 1.0)) continue;  // nothing drawn here
            const double nx = 2.0 * (x + 0.5) / w - 1.0;
            // `p` is the surface point and `q` the point in the same pixel a few depth steps
            // further on. Their distance turns the depth buffer's rounding into a length in the
            // scene, which under perspective grows with distance from the eye.
            point3 p, q;
            if (!unproject(sceneFromClip, nx, ny, 2.0 * depth - 1.0, p) ||
                !unproject(sceneFromClip, nx, ny, 2.0 * (depth + kDepthSlack) - 1.0, q))
                continue;
            const double toLight = distance(p, light);
            // Rejects zero and NaN before the division by toLight below.
            if (!(toLight > 0.0)) continue;
            RTCRay ray;
            ray.org_x = static_cast<float>(p.x), ray.org_y = static_cast<float>(p.y);
            ray.org_z = static_cast<float>(p.z);
            // The direction is deliberately not normalised: it spans the whole way to the light,
            // so t = 0 is the surface and t = 1 the light.
            ray.dir_x = static_cast<float>(light.x - p.x), ray.dir_y = static_cast<float>(light.y - p.y);
            ray.dir_z = static_cast<float>(light.z - p.z);
            // The start is a fraction of the ray's length, so that the surface the pixel lies on
            // does not shadow itself through rounding. With p and q 0.002 apart and the light 10
            // away, it is 0.0002 + 0.00001 = 0.00021.
            ray.tnear = static_cast<float>(distance(p, q) / toLight + kRelativeStart);
            // Ends the ray at the light, so a caster beyond it throws no shadow on this point.
            ray.tfar = 1.0f;
            ray.time = 0.0f;
            // All bits set, so that geometry masks exclude nothing.
            ray.mask = 0xFFFFFFFFu;
            ray.id = 0;
            ray.flags = 0;
            // Any hit will do, nearest or not, which is all a shadow needs and cheaper than
            // finding the closest one.
            rtcOccluded1(scene, &context, &ray);
            answer[i] = ray.tfar < 0.0f ? kShadowed : kLit;  // tfar is -inf when something is hit
        }
    }
    rtcReleaseScene(scene);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            const std::uint8_t own = answer[i];
            // The mask already holds background for this pixel from its initial fill.
            if (own == kNoSurface) {
                ++result.background;
                continue;
            }
            // Pixels on the image border lack some neighbours and are not judged, which also keeps
            // the lookups below inside the array. In a 3 by 3 frame only the middle pixel can be.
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
            // 128 is the value a pixel outside every volume keeps. Any other value, above or
            // below, reads as shadowed.
            const bool stencilLit = frame.stencil[i] == 128;
            const bool rayLit = own == kLit;
            // Counts judged pixels only, whether or not the stencil agrees.
            if (!rayLit) ++result.rayShadowed;
            if (stencilLit == rayLit) {
                // Disagreements have no counter here; they are judged minus agreeing, and the mask
                // tells the two kinds apart.
                ++result.agreeing;
                result.mask[i] = rayLit ? truthMark::agreeLit : truthMark::agreeShadowed;
            } else {
                result.mask[i] = rayLit ? truthMark::stencilShadowedRayLit : truthMark::stencilLitRayShadowed;
            }
        }
    return result;
}

void paintDisagreement(const truthResult& result) {
    // The attribute stack does not hold matrices, which is why both are pushed separately below.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT |
                 GL_TRANSFORM_BIT | GL_VIEWPORT_BIT);
    glViewport(result.x, result.y, result.width, result.height);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Together with the viewport this makes one unit one pixel, with the origin at the bottom left
    // as in the mask.
    glOrtho(0, result.width, 0, result.height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // With the depth test off no point is hidden by the scene and none writes depth. The stencil
    // test goes too, or the shadow counts could discard the very pixels to be marked.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    // Texturing and blending would alter the flat marker colour.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    // The stencil passes leave colour writes off, and with them off the points would not show.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glColor3f(1.0f, 0.0f, 1.0f);
    glBegin(GL_POINTS);
    for (int y = 0; y < result.height; ++y)
        for (int x = 0; x < result.width; ++x) {
            const truthMark mark = result.mask[std::size_t(y) * result.width + x];
            if (mark == truthMark::stencilLitRayShadowed || mark == truthMark::stencilShadowedRayLit)
                glVertex2f(x + 0.5f, y + 0.5f);
        }
    glEnd();
    // The modelview is still the current matrix, so it is popped first; the projection needs the
    // mode switched before its own pop.
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();  // also the matrix mode (GL_TRANSFORM_BIT)
}
