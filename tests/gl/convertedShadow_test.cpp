// Models converted by lumivane-assets, from the model library's own test files, each put where a
// pyramid flies and shadowed on real GL with the frame's stencil passes (the program's own
// projection and shadow volumes), the stencil read back and judged pixel by pixel against a shadow
// ray-cast here in double precision: a ray from each visible floor point to the light, against the
// converted triangles. Skipped where assimp-testmodels is not installed.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/sceneLayout.h"
#include "light/cLight.h"
#include "mesh/cObjectPlane.h"
#include "mesh/objFile.h"
#include "mesh/objReader.h"
#include "shadow/cDynamicObject.h"
#include "tests/support/files.h"
#include "tests/support/glWindow.h"
#include "tests/support/meshFixture.h"
#include "tools/convert.h"

namespace {

constexpr unsigned char kClearStencil = 128;
constexpr double kRequiredAgreement = 0.995;
const cVector3f kCasterAt{-2.0f, kPyramidOrbit.height, 1.0f};

struct Vec3d {
    double x, y, z;
};
Vec3d operator-(Vec3d a, Vec3d b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3d operator+(Vec3d a, Vec3d b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3d operator*(Vec3d a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot3(Vec3d a, Vec3d b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3d cross3(Vec3d a, Vec3d b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Whether origin + t * dir, 0 < t < 1, meets the triangle (Moeller-Trumbore).
bool segmentHits(Vec3d origin, Vec3d dir, const std::array<Vec3d, 3>& t) {
    const Vec3d e1 = t[1] - t[0], e2 = t[2] - t[0], p = cross3(dir, e2);
    const double det = dot3(e1, p);
    if (std::fabs(det) < 1e-14) return false;
    const Vec3d s = origin - t[0];
    const double u = dot3(s, p) / det;
    if (u < 0.0 || u > 1.0) return false;
    const Vec3d q = cross3(s, e1);
    const double v = dot3(dir, q) / det;
    if (v < 0.0 || u + v > 1.0) return false;
    const double along = dot3(e2, q) / det;
    return along > 0.0 && along < 1.0;
}

// The triangles binned by where the light throws them on the floor, so a floor point's ray is
// tried only against those whose shadow's box holds it.
class RayCaster {
public:
    RayCaster(const objFile& mesh, Vec3d light, double floorY) : light_(light), floorY_(floorY) {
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

    bool shadowed(Vec3d floorPoint) const {
        const double q[2] = {floorPoint.x, floorPoint.z};
        for (int a = 0; a < 2; ++a)
            if (q[a] < lo_[a] || q[a] > hi_[a]) return false;
        const Vec3d toLight = light_ - floorPoint;
        for (std::uint32_t i : cells_[std::size_t(cell(q[1], 1)) * kCells + cell(q[0], 0)])
            if (segmentHits(floorPoint, toLight, triangles_[i])) return true;
        return false;
    }

private:
    static constexpr int kCells = 256;
    std::array<double, 2> onFloor(Vec3d p) const {
        const double t = (light_.y - floorY_) / (light_.y - p.y);
        return {light_.x + t * (p.x - light_.x), light_.z + t * (p.z - light_.z)};
    }
    int cell(double v, int axis) const {
        return std::clamp(int((v - lo_[axis]) / (hi_[axis] - lo_[axis]) * kCells), 0, kCells - 1);
    }
    Vec3d light_;
    double floorY_;
    std::vector<std::array<Vec3d, 3>> triangles_;
    double lo_[2] = {1e300, 1e300}, hi_[2] = {-1e300, -1e300};
    std::vector<std::vector<std::uint32_t>> cells_;
};

// Looking down on the caster's shadow from above and to the side, with the program's projection.
void setView() {
    glMatrixMode(GL_PROJECTION);
    gluPerspective(55.0, double(kGlWindowWidth) / kGlWindowHeight, 0.01, 500.0);
    glMatrixMode(GL_MODELVIEW);
    gluLookAt(0.0, 30.0, 32.0, 0.0, kFloorHeight, 0.0, 0.0, 1.0, 0.0);
}

void drawFloor() {
    const float h = kFloorSize / 2, y = kFloorHeight;
    glBegin(GL_QUADS);  // counter-clockwise seen from above
    glVertex3f(-h, y, h);
    glVertex3f(h, y, h);
    glVertex3f(h, y, -h);
    glVertex3f(-h, y, -h);
    glEnd();
}

void drawCaster(const objFile& mesh) {
    glBegin(GL_TRIANGLES);
    for (std::uint32_t f = 0; f < mesh.faceCount; ++f)
        for (int j = 0; j < 3; ++j) {
            const cVector3f& p = mesh.vertices[mesh.faces[f].vertexIndex[j]].worldPos;
            glVertex3f(p.x, p.y, p.z);
        }
    glEnd();
}

struct Frame {
    std::vector<unsigned char> stencil, rgb;  // bottom row first
};

// The frame's passes: base (grey floor, red caster, depth LESS), the volumes' back faces counted up
// with front faces culled, front faces down with back faces culled, with the wrapping operations
// the frame uses where the GL has them.
Frame renderScene(cDynamicObject& caster, const cLight& light) {
    useGlWindow();
    setView();
    cObjectPlane floor;
    floor.b = 1.0f, floor.d = -kFloorHeight;  // y = kFloorHeight, facing up
    floor.projectFromLight(caster, light);

    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    glClearColor(0.0f, 0.0f, 1.0f, 0.0f);
    glClearStencil(kClearStencil);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glColor3f(0.5f, 0.5f, 0.5f);
    drawFloor();
    glColor3f(0.5f, 0.0f, 0.0f);
    drawCaster(caster);

    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, 255);
    glDepthMask(GL_FALSE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_CULL_FACE);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR_WRAP);
    glCullFace(GL_FRONT);
    caster.drawShadowVolume(light);
    glStencilOp(GL_KEEP, GL_KEEP, GL_DECR_WRAP);
    glCullFace(GL_BACK);
    caster.drawShadowVolume(light);
    glFinish();

    Frame frame;
    frame.stencil.resize(std::size_t(kGlWindowWidth) * kGlWindowHeight);
    frame.rgb.resize(frame.stencil.size() * 3);
    glReadPixels(0, 0, kGlWindowWidth, kGlWindowHeight, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE,
                 frame.stencil.data());
    glReadPixels(0, 0, kGlWindowWidth, kGlWindowHeight, GL_RGB, GL_UNSIGNED_BYTE, frame.rgb.data());
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return frame;
}

bool isFloorPixel(const Frame& frame, std::size_t i) {
    const unsigned char* c = &frame.rgb[3 * i];
    return c[0] == c[1] && c[1] == c[2] && c[0] > 0;  // grey: floor; red: caster; blue: nothing
}

struct Agreement {
    std::size_t judged = 0, agreeing = 0, shadowed = 0;
    double fraction() const { return judged == 0 ? 0.0 : double(agreeing) / double(judged); }
};

// Judged: every visible floor pixel whose four neighbours the ray cast puts on its side of the
// shadow's edge. It must be marked (stencil not 128) exactly when the ray cast shadows it.
Agreement judge(const Frame& frame, const objFile& mesh, const cLight& light) {
    GLdouble modelview[16], projection[16];
    GLint viewport[4];
    useGlWindow();
    setView();
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    const RayCaster rays(mesh, {light.x, light.y, light.z}, kFloorHeight);
    enum : unsigned char { kNotFloor, kLit, kShadowed };
    std::vector<unsigned char> cast(std::size_t(kGlWindowWidth) * kGlWindowHeight, kNotFloor);
    for (int y = 0; y < kGlWindowHeight; ++y)
        for (int x = 0; x < kGlWindowWidth; ++x) {
            const std::size_t i = std::size_t(y) * kGlWindowWidth + x;
            if (!isFloorPixel(frame, i)) continue;
            Vec3d nearPoint{}, farPoint{};
            gluUnProject(x + 0.5, y + 0.5, 0.0, modelview, projection, viewport, &nearPoint.x, &nearPoint.y,
                         &nearPoint.z);
            gluUnProject(x + 0.5, y + 0.5, 1.0, modelview, projection, viewport, &farPoint.x, &farPoint.y,
                         &farPoint.z);
            const Vec3d dir = farPoint - nearPoint;
            if (std::fabs(dir.y) < 1e-12) continue;
            const Vec3d onFloor = nearPoint + dir * ((kFloorHeight - nearPoint.y) / dir.y);
            cast[i] = rays.shadowed(onFloor) ? kShadowed : kLit;
        }
    Agreement result;
    for (int y = 1; y + 1 < kGlWindowHeight; ++y)
        for (int x = 1; x + 1 < kGlWindowWidth; ++x) {
            const std::size_t i = std::size_t(y) * kGlWindowWidth + x;
            const unsigned char c = cast[i];
            if (c == kNotFloor || cast[i - 1] != c || cast[i + 1] != c || cast[i - kGlWindowWidth] != c ||
                cast[i + kGlWindowWidth] != c)
                continue;
            ++result.judged;
            result.shadowed += c == kShadowed;
            result.agreeing += (frame.stencil[i] != kClearStencil) == (c == kShadowed);
        }
    return result;
}

cPointLight sceneLight_() {
    cPointLight light;
    light.x = 0.0f, light.y = kLightHeight, light.z = 0.0f;
    return light;
}

}  // namespace

TEST(ConvertedShadow, RealModelsConvertedShadowAsTheRayCastSays) {
    const std::string models = "/usr/share/assimp/models/";
    if (!fileExists(models + "OBJ/spider.obj")) GTEST_SKIP() << "assimp-testmodels is not installed";
    // Open, non-manifold and mirrored exports: the mend closes some, the envelope the others.
    const char* const files[] = {
        "OBJ/spider.obj",
        "STL/sphereWithHole.stl",
        "PLY/Wuson.ply",
        "FBX/cubes_with_mirroring_and_pivot.fbx",
        "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb",
        "OBJ/concave_polygon.obj",
    };
    const cPointLight light = sceneLight_();
    for (const char* file : files) {
        SCOPED_TRACE(file);
        convertOptions options;
        options.place.center = true;
        options.place.scaleTo = 2.0;
        options.wrapDetail = 48;  // coarse, so the sanitizer build stays quick
        convertResult result;
        std::string error;
        ASSERT_TRUE(convertModelFile(models + file, options, result, error)) << error;
        ASSERT_TRUE(result.closed);

        meshfixture::OwnedMesh<objFile> read;
        objReadError readError;
        ASSERT_TRUE(readObj(result.objText.data(), result.objText.size(), read.mesh, readError));
        // Turned a little about two axes, so that no side lies along the light's rays, then set
        // where a pyramid flies.
        const cMatrix4f place =
            translation(kCasterAt.x, kCasterAt.y, kCasterAt.z) * rotationX(23.0f) * rotationZ(-31.0f);
        std::vector<cVector3f> world;
        for (std::uint32_t v = 0; v < read.mesh.vertexCount; ++v)
            world.push_back(place * read.mesh.vertices[v].modelPos);
        std::vector<std::array<int, 3>> corners;
        for (std::uint32_t f = 0; f < read.mesh.faceCount; ++f) {
            const std::int32_t* vi = read.mesh.faces[f].vertexIndex;
            corners.push_back({vi[0], vi[1], vi[2]});
        }
        meshfixture::BorrowedMesh<cDynamicObject> caster(world, corners);

        const Frame frame = renderScene(caster.mesh, light);
        const Agreement agreement = judge(frame, caster.mesh, light);
        std::printf("%s: %u triangles in, %u out%s; %zu judged pixels, %zu shadowed, agreeing %.4f\n", file,
                    unsigned(result.trianglesIn), unsigned(result.counts.triangles),
                    result.wrapped ? " (wrapped)" : "", agreement.judged, agreement.shadowed,
                    agreement.fraction());
        EXPECT_GT(agreement.shadowed, 1000u) << "the shadow should be a sizeable patch on the screen";
        EXPECT_GE(agreement.fraction(), kRequiredAgreement)
            << agreement.agreeing << " of " << agreement.judged << " judged pixels agree";
    }
}
