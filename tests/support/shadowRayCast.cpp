/*
 * Checks a stencil shadow image against shadows computed by casting rays. startShadowFrame
 * prepares the buffers, the test draws, and readStencilFrame copies stencil and colour back.
 * judgeAgainstRayCast then turns each floor pixel into a point on the floor, asks FloorRayCaster
 * whether the mesh blocks the light there, and compares the answer with the stencil. The matrices
 * used for drawing must still be current at that point.
 */
#include "tests/support/shadowRayCast.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "tests/support/glWindow.h"

namespace {

double dot3(Vec3d a, Vec3d b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3d cross3(Vec3d a, Vec3d b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

}  // namespace

// Möller–Trumbore test: u and v are the hit's weights for t[1] and t[2], `along` its position as a
// fraction of dir. dir is not normalised; it spans the whole segment from origin to its end.
bool segmentHits(Vec3d origin, Vec3d dir, const std::array<Vec3d, 3>& t) {
    const Vec3d e1 = t[1] - t[0], e2 = t[2] - t[0], p = cross3(dir, e2);
    const double det = dot3(e1, p);
    // A near-zero determinant means the segment runs parallel to the triangle. Its sign is
    // ignored, so both sides of a face block light.
    if (std::fabs(det) < 1e-14) return false;
    const Vec3d s = origin - t[0];
    const double u = dot3(s, p) / det;
    if (u < 0.0 || u > 1.0) return false;
    const Vec3d q = cross3(s, e1);
    const double v = dot3(dir, q) / det;
    if (v < 0.0 || u + v > 1.0) return false;
    const double along = dot3(e2, q) / det;
    // Strict at both ends: a triangle touching the floor point or the light itself doesn't count.
    return along > 0.0 && along < 1.0;
}

// Sorts the triangles into a grid over the floor by where their shadows fall. The bounds must be
// complete before the second loop, because cell() scales by them.
FloorRayCaster::FloorRayCaster(const objFile& mesh, Vec3d light, double floorY)
    : light_(light), floorY_(floorY) {
    for (std::uint32_t f = 0; f < mesh.faceCount; ++f) {
        std::array<Vec3d, 3> t;
        for (int j = 0; j < 3; ++j) {
            const cVector3f& p = mesh.vertices[mesh.faces[f].vertexIndex[j]].worldPos;
            t[j] = {p.x, p.y, p.z};
        }
        triangles_.push_back(t);
        for (const Vec3d& p : t) {
            const auto q = onFloor(p);
            lo_[0] = std::min(lo_[0], q[0]), hi_[0] = std::max(hi_[0], q[0]);
            lo_[1] = std::min(lo_[1], q[1]), hi_[1] = std::max(hi_[1], q[1]);
        }
    }
    cells_.resize(std::size_t(kCells) * kCells);
    for (std::uint32_t i = 0; i < triangles_.size(); ++i) {
        // Starts as an inverted range, so the first corner sets both ends. The rectangle may
        // include cells the shadow misses, which costs extra tests but loses no hit.
        int cl[2] = {kCells, kCells}, ch[2] = {-1, -1};
        for (const Vec3d& p : triangles_[i]) {
            const auto q = onFloor(p);
            for (int a = 0; a < 2; ++a)
                cl[a] = std::min(cl[a], cell(q[a], a)), ch[a] = std::max(ch[a], cell(q[a], a));
        }
        for (int z = cl[1]; z <= ch[1]; ++z)
            for (int x = cl[0]; x <= ch[0]; ++x) cells_[std::size_t(z) * kCells + x].push_back(i);
    }
}

bool FloorRayCaster::shadowed(Vec3d floorPoint) const {
    const double q[2] = {floorPoint.x, floorPoint.z};
    // Outside the bounds of all projected corners nothing can cast a shadow. Without this, cell()
    // would clamp such a point into a border cell.
    for (int a = 0; a < 2; ++a)
        if (q[a] < lo_[a] || q[a] > hi_[a]) return false;
    const Vec3d toLight = light_ - floorPoint;
    for (std::uint32_t i : cells_[std::size_t(cell(q[1], 1)) * kCells + cell(q[0], 0)])
        if (segmentHits(floorPoint, toLight, triangles_[i])) return true;
    return false;
}

// Follows the ray from the light through p down to the floor; p must lie below the light. With the
// light at x 1, y 10, the floor at 0 and p at x 3, y 5, t is 2 and the result is x 5.
std::array<double, 2> FloorRayCaster::onFloor(Vec3d p) const {
    const double t = (light_.y - floorY_) / (light_.y - p.y);
    return {light_.x + t * (p.x - light_.x), light_.z + t * (p.z - light_.z)};
}

int FloorRayCaster::cell(double v, int axis) const {
    // A value equal to hi_ works out as kCells, and the clamp moves it into the last cell.
    return std::clamp(int((v - lo_[axis]) / (hi_[axis] - lo_[axis]) * kCells), 0, kCells - 1);
}

void startShadowFrame(unsigned char clearStencil) {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    // Blue has unequal channels, so pixels left at the clear colour fail isFloorPixel.
    glClearColor(0.0f, 0.0f, 1.0f, 0.0f);
    glClearStencil(clearStencil);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

StencilFrame readStencilFrame() {
    StencilFrame frame;
    frame.stencil.resize(std::size_t(kGlWindowWidth) * kGlWindowHeight);
    frame.rgb.resize(frame.stencil.size() * 3);
    // Rows come bottom first, so pixel (x, y) is at y * kGlWindowWidth + x, with y counted as
    // gluUnProject counts it.
    glReadPixels(0, 0, kGlWindowWidth, kGlWindowHeight, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE,
                 frame.stencil.data());
    glReadPixels(0, 0, kGlWindowWidth, kGlWindowHeight, GL_RGB, GL_UNSIGNED_BYTE, frame.rgb.data());
    return frame;
}

// The floor has to be drawn in a grey brighter than black, and everything else in some other
// colour.
bool isFloorPixel(const StencilFrame& frame, std::size_t i) {
    const unsigned char* c = &frame.rgb[3 * i];
    return c[0] == c[1] && c[1] == c[2] && c[0] > 0;
}

ShadowAgreement judgeAgainstRayCast(const StencilFrame& frame, const objFile& mesh, const cLight& light,
                                    double floorY, unsigned char clearStencil) {
    GLdouble modelview[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    const FloorRayCaster rays(mesh, {light.x, light.y, light.z}, floorY);

    enum : unsigned char { kNotFloor, kLit, kShadowed };
    std::vector<unsigned char> cast(std::size_t(kGlWindowWidth) * kGlWindowHeight, kNotFloor);
    for (int y = 0; y < kGlWindowHeight; ++y)
        for (int x = 0; x < kGlWindowWidth; ++x) {
            const std::size_t i = std::size_t(y) * kGlWindowWidth + x;
            if (!isFloorPixel(frame, i)) continue;
            Vec3d nearPoint{}, farPoint{};
            // Window depths 0 and 1 give the pixel centre's points on the near and far planes, and
            // the line through them is the view ray.
            gluUnProject(x + 0.5, y + 0.5, 0.0, modelview, projection, viewport, &nearPoint.x, &nearPoint.y,
                         &nearPoint.z);
            gluUnProject(x + 0.5, y + 0.5, 1.0, modelview, projection, viewport, &farPoint.x, &farPoint.y,
                         &farPoint.z);
            const Vec3d dir = farPoint - nearPoint;
            // A ray parallel to the floor has no crossing point; the pixel stays kNotFloor.
            if (std::fabs(dir.y) < 1e-12) continue;
            const Vec3d onFloor = nearPoint + dir * ((floorY - nearPoint.y) / dir.y);
            cast[i] = rays.shadowed(onFloor) ? kShadowed : kLit;
        }

    ShadowAgreement result;
    for (int y = 1; y + 1 < kGlWindowHeight; ++y)
        for (int x = 1; x + 1 < kGlWindowWidth; ++x) {
            const std::size_t i = std::size_t(y) * kGlWindowWidth + x;
            const unsigned char c = cast[i];
            // Skips pixels whose four neighbours don't all share their class, since rasterising
            // and ray casting may round differently along an edge.
            if (c == kNotFloor || cast[i - 1] != c || cast[i + 1] != c || cast[i - kGlWindowWidth] != c ||
                cast[i + kGlWindowWidth] != c)
                continue;
            ++result.judged;
            result.shadowed += c == kShadowed;
            const bool marked = frame.stencil[i] != clearStencil;
            result.agreeing += marked == (c == kShadowed);
            // Lit pixels that were marked. Missed shadows are what remains: judged 100, agreeing
            // 97 and falselyShadowed 1 leave 2.
            result.falselyShadowed += marked && c == kLit;
        }
    return result;
}

// Corners are already in world space, so the modelview matrix should hold the camera alone.
void drawWorldTriangles(const objFile& mesh) {
    glBegin(GL_TRIANGLES);
    for (std::uint32_t f = 0; f < mesh.faceCount; ++f)
        for (int j = 0; j < 3; ++j) {
            const cVector3f& p = mesh.vertices[mesh.faces[f].vertexIndex[j]].worldPos;
            glVertex3f(p.x, p.y, p.z);
        }
    glEnd();
}
