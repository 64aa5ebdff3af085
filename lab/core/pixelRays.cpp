// Pixels back to the scene, and the shadow ray from each.

#include "lab/core/pixelRays.h"

#include <cmath>

namespace {

// Column-major 4x4 inverse (cofactors); false when the matrix is singular.
bool invert(const double m[16], double out[16]) {
    // The cofactors are stored already transposed and gathered in a local array, so out is written
    // only once the matrix is known to be invertible, and out may be the same array as m.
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
    // Expands along the first column of m, reusing four of the cofactors above instead of
    // computing the determinant separately.
    const double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // Only an exact zero counts as singular, so a nearly singular matrix still gets an inverse,
    // with large entries. The finite test also stops a NaN or infinity in m that reaches the
    // determinant.
    if (det == 0.0 || !std::isfinite(det)) return false;
    for (int i = 0; i < 16; ++i) out[i] = inv[i] / det;
    return true;
}

// Each entry is written while a and b are still being read, so out must be a different array from
// both.
void multiply(const double a[16], const double b[16], double out[16]) {  // a · b, column-major
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += a[4 * k + r] * b[4 * c + k];
            out[4 * c + r] = sum;
        }
}

// Normalised device coordinates back to the scene; false for a point at infinity.
bool unproject(const double inverse[16], double nx, double ny, double nz, scenePoint& out) {
    // The input point has an implied fourth coordinate of 1, which is why the last column is added
    // unscaled.
    const double x = inverse[0] * nx + inverse[4] * ny + inverse[8] * nz + inverse[12];
    const double y = inverse[1] * nx + inverse[5] * ny + inverse[9] * nz + inverse[13];
    const double z = inverse[2] * nx + inverse[6] * ny + inverse[10] * nz + inverse[14];
    const double w = inverse[3] * nx + inverse[7] * ny + inverse[11] * nz + inverse[15];
    if (w == 0.0 || !std::isfinite(w)) return false;
    // Assigned before the finite test, so after a false return out may hold infinities or NaN and
    // must not be used.
    out = {x / w, y / w, z / w};
    return std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z);
}

double distance(const scenePoint& a, const scenePoint& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// The rounding of a 24-bit depth value, with room to spare.
constexpr double kDepthSlack = 4.0 / 16777216.0;
// A ray that starts closer to the light than this (relative to its length) is not shortened further.
constexpr double kRelativeStart = 1e-5;

}  // namespace

// Inverts projection · modelview once per frame, so each pixel costs only matrix-vector products.
// With an empty frame or a singular matrix valid_ is false, and surface then refuses every pixel
// before it reads sceneFromClip_.
pixelRays::pixelRays(const frameBuffers& frame) : width_(frame.width), height_(frame.height) {
    double clipFromScene[16];
    multiply(frame.projection, frame.modelview, clipFromScene);
    valid_ = width_ > 0 && height_ > 0 && invert(clipFromScene, sceneFromClip_);
}

bool pixelRays::surface(int x, int y, float depth, scenePoint& near, scenePoint& slack) const {
    // Written as a negated comparison so that a NaN depth is refused along with the cleared value
    // 1.
    if (!valid_ || !(depth < 1.0f)) return false;  // nothing drawn here
    // The half aims at the pixel's centre: with a width of 4, x = 0 gives -0.75 and x = 3 gives
    // 0.75. Rows count upwards from the bottom, as in GL window coordinates.
    const double nx = 2.0 * (x + 0.5) / width_ - 1.0;
    const double ny = 2.0 * (y + 0.5) / height_ - 1.0;
    // Both points lie on the same pixel's line of sight, the second a few depth steps further in.
    // Their distance is therefore the depth rounding in scene units at this pixel, which a fixed
    // offset could not give because perspective depth is not linear. If either fails, the result
    // is false.
    return unproject(sceneFromClip_, nx, ny, 2.0 * depth - 1.0, near) &&
           unproject(sceneFromClip_, nx, ny, 2.0 * (depth + kDepthSlack) - 1.0, slack);
}

double pixelRays::slackLength(const scenePoint& near, const scenePoint& slack) {
    return distance(near, slack);
}

// Convenience form for a single target. With several targets for one pixel, slackLength can be
// computed once and passed to the other overload.
bool pixelRays::towards(const scenePoint& near, const scenePoint& slack, const scenePoint& target,
                        shadowRay& ray) {
    return towards(near, slackLength(near, slack), target, ray);
}

bool pixelRays::towards(const scenePoint& near, double slackLength, const scenePoint& target,
                        shadowRay& ray) {
    const double length = distance(near, target);
    // A target that coincides with the surface point, or a NaN length, gives no direction; ray is
    // then left untouched.
    if (!(length > 0.0)) return false;
    ray.origin[0] = static_cast<float>(near.x), ray.origin[1] = static_cast<float>(near.y);
    ray.origin[2] = static_cast<float>(near.z);
    // Left unnormalised on purpose, so the ray parameter is a fraction of the way: 0 at the
    // surface and 1 at the target. Subtracting in double before narrowing keeps digits that float
    // coordinates would lose.
    ray.direction[0] = static_cast<float>(target.x - near.x);
    ray.direction[1] = static_cast<float>(target.y - near.y);
    ray.direction[2] = static_cast<float>(target.z - near.z);
    // Starts the ray off its own surface, which rounding could otherwise make it hit. The slack is
    // divided by the length to match the fractional parameter: slack 0.02 over length 10 gives
    // 0.002 + 0.00001 = 0.00201.
    ray.tnear = static_cast<float>(slackLength / length + kRelativeStart);
    return true;
}

bool pixelRays::occluded(RTCScene scene, const shadowRay& r) {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRay ray;
    ray.org_x = r.origin[0], ray.org_y = r.origin[1], ray.org_z = r.origin[2];
    ray.dir_x = r.direction[0], ray.dir_y = r.direction[1], ray.dir_z = r.direction[2];
    ray.tnear = r.tnear;
    // The direction spans the whole way to the target, so 1 ends the ray there and geometry beyond
    // the target cannot shadow the point.
    ray.tfar = 1.0f;
    ray.time = 0.0f;
    ray.mask = 0xFFFFFFFFu;
    ray.id = 0;
    ray.flags = 0;
    // Asks for any hit rather than the nearest, which is enough for a shadow and lets the
    // traversal stop early. The scene must have been committed.
    rtcOccluded1(scene, &context, &ray);
    // On a miss tfar keeps the 1 set above, so its sign alone tells the two outcomes apart.
    return ray.tfar < 0.0f;  // -inf when something is hit
}
