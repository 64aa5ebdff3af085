// Shadow volumes on real GL: a caster above a floor drawn in the frame's passes, the stencil read
// back and compared pixel by pixel with the shadow worked out here independently (each corner
// pushed from the light onto the floor, the convex hull of those points taken to the window with
// the same matrices, and rasterised by hand).

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/frame.h"
#include "light/cLight.h"
#include "math/cMatrix4f.h"
#include "mesh/cObjectPlane.h"
#include "shadow/cDynamicObject.h"
#include "tests/support/glWindow.h"
#include "tests/support/meshFixture.h"
#include "tests/support/shadowRayCast.h"

namespace {

// Pixels whose centre lies within this distance of the shadow's outline may go either way.
constexpr double kOutlineMarginPixels = 1.0;

constexpr unsigned char kClearStencil = 128;

using BorrowedCaster = meshfixture::BorrowedMesh<cDynamicObject>;

// A cube of half-size `half`, tumbled about x then z and moved to `centre`, its triangles wound
// counter-clockwise seen from outside (checked against the centre as they are made).
std::unique_ptr<BorrowedCaster> tumbledCube(cVector3f centre, float half, float angleXDeg, float angleZDeg) {
    const cMatrix4f place =
        translation(centre.x, centre.y, centre.z) * rotationX(angleXDeg) * rotationZ(angleZDeg);
    std::vector<cVector3f> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back(place *
                          cVector3f{(i & 1) ? half : -half, (i & 2) ? half : -half, (i & 4) ? half : -half});
    // Each side as four corners around it; split into two triangles.
    const int sides[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    std::vector<std::array<int, 3>> triangles;
    for (const auto& s : sides) {
        for (const std::array<int, 3>& t :
             {std::array<int, 3>{s[0], s[1], s[2]}, std::array<int, 3>{s[0], s[2], s[3]}}) {
            const cVector3f& a = corners[t[0]];
            const cVector3f n = cross(corners[t[1]] - a, corners[t[2]] - a);
            if (dot(n, a - centre) > 0)
                triangles.push_back(t);
            else
                triangles.push_back({t[0], t[2], t[1]});
        }
    }
    return std::make_unique<BorrowedCaster>(corners, triangles);
}

cPointLight lightAt(float x, float y, float z) {
    cPointLight light;
    light.x = x;
    light.y = y;
    light.z = z;
    return light;
}

constexpr float kFloorHalf = 60.0f;

void drawFloor() {
    glBegin(GL_QUADS);  // counter-clockwise seen from above: front side up
    glVertex3f(-kFloorHalf, 0.0f, kFloorHalf);
    glVertex3f(kFloorHalf, 0.0f, kFloorHalf);
    glVertex3f(kFloorHalf, 0.0f, -kFloorHalf);
    glVertex3f(-kFloorHalf, 0.0f, -kFloorHalf);
    glEnd();
}

// The program's projection (55 degrees, near 0.01, far 500), looking down at the floor from above.
void setView() {
    glMatrixMode(GL_PROJECTION);
    gluPerspective(55.0, double(kGlWindowWidth) / kGlWindowHeight, 0.01, 500.0);
    glMatrixMode(GL_MODELVIEW);
    gluLookAt(0.0, 38.0, 42.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
}

// The stencil operations of the two stencil passes: the clamping ones, or the wrapping ones the
// frame uses where the GL has them.
struct StencilOps {
    GLenum increment, decrement;
};
constexpr StencilOps kClamping = {GL_INCR, GL_DECR};
constexpr StencilOps kWrapping = {GL_INCR_WRAP, GL_DECR_WRAP};

// The frame's passes over a floor at y = 0 and the given casters: base pass (half-bright, depth
// LESS), back faces of the volumes INCR with front faces culled, front faces DECR with back faces
// culled, then the lit pass (full bright, depth EQUAL) where the stencil still holds 128.
// The volumes have no caps: the casters must be drawn in the base pass, so that no view ray enters
// a volume through its top unseen.
StencilFrame renderScene(const std::vector<BorrowedCaster*>& casters, const cLight& light,
                         StencilOps ops = kClamping) {
    useGlWindow();
    setView();

    cObjectPlane floor;
    floor.b = 1.0f;  // y = 0, normal up, as the floor file's first face gives it
    for (BorrowedCaster* c : casters) floor.projectFromLight(c->mesh, light);

    startShadowFrame(kClearStencil);
    glColor3f(0.5f, 0.5f, 0.5f);
    drawFloor();
    glColor3f(0.5f, 0.0f, 0.0f);
    for (BorrowedCaster* c : casters) drawWorldTriangles(c->mesh);

    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, 255);
    glStencilOp(GL_KEEP, GL_KEEP, ops.increment);
    glCullFace(GL_FRONT);
    glEnable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    for (BorrowedCaster* c : casters) EXPECT_TRUE(c->mesh.drawShadowVolume(light));

    glStencilOp(GL_KEEP, GL_KEEP, ops.decrement);
    glCullFace(GL_BACK);
    for (BorrowedCaster* c : casters) c->mesh.drawShadowVolume(light);

    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthFunc(GL_EQUAL);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glStencilFunc(GL_EQUAL, kClearStencil, 255);
    glColor3f(1.0f, 1.0f, 1.0f);
    drawFloor();
    glColor3f(1.0f, 0.0f, 0.0f);
    for (BorrowedCaster* c : casters) drawWorldTriangles(c->mesh);
    glFinish();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const StencilFrame frame = readStencilFrame();
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glDepthFunc(GL_LESS);
    return frame;
}

// The walls alone, in white on black with no test and no culling: how many pixels they cover.
size_t wallPixels(cDynamicObject& caster, const cLight& light) {
    useGlWindow();
    setView();
    cObjectPlane floor;
    floor.b = 1.0f;
    floor.projectFromLight(caster, light);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1.0f, 1.0f, 1.0f);
    caster.drawShadowVolume(light);
    std::vector<unsigned char> red(size_t(kGlWindowWidth) * kGlWindowHeight);
    glReadPixels(0, 0, kGlWindowWidth, kGlWindowHeight, GL_RED, GL_UNSIGNED_BYTE, red.data());
    return size_t(std::count_if(red.begin(), red.end(), [](unsigned char r) { return r != 0; }));
}

// --- The expected shadow, worked out without the code under test.

struct Point2 {
    double x, y;
};

double crossZ(const Point2& o, const Point2& a, const Point2& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Counter-clockwise convex hull (monotone chain).
std::vector<Point2> convexHull(std::vector<Point2> points) {
    std::sort(points.begin(), points.end(),
              [](const Point2& a, const Point2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<Point2> hull(2 * points.size());
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && crossZ(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
        hull[k++] = points[i];
    }
    for (size_t i = points.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && crossZ(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
        hull[k++] = points[i];
    }
    hull.resize(k - 1);
    return hull;
}

// What the caster leaves on the floor y = 0, in window coordinates: the outline of its shadow, and
// the feet of all its possible walls (every face edge pushed onto the floor). Every corner goes from
// the light onto the floor in double precision; the hull of those points is the shadow of a convex
// caster; each point goes to the window with the matrices GL holds.
struct Shadow {
    std::vector<Point2> outline;  // counter-clockwise
    std::vector<std::array<Point2, 2>> wallFeet;
};

Shadow expectedShadow(const objFile& mesh, const cLight& light) {
    GLdouble modelview[16], projection[16];
    GLint viewport[4];
    useGlWindow();
    setView();
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);

    auto onFloor = [&](const cVector3f& p) {
        const double t = double(light.y) / (double(light.y) - double(p.y));
        return Point2{light.x + t * (p.x - light.x), light.z + t * (p.z - light.z)};
    };
    auto toWindow = [&](const Point2& q) {
        GLdouble wx = 0, wy = 0, wz = 0;
        EXPECT_EQ(gluProject(q.x, 0.0, q.y, modelview, projection, viewport, &wx, &wy, &wz), GL_TRUE);
        return Point2{wx, wy};
    };

    Shadow shadow;
    std::vector<Point2> floorPoints;
    for (std::uint32_t f = 0; f < mesh.faceCount; ++f) {
        const std::int32_t* index = mesh.faces[f].vertexIndex;
        for (int j = 0; j < 3; ++j) {
            const Point2 a = onFloor(mesh.vertices[index[j]].worldPos);
            const Point2 b = onFloor(mesh.vertices[index[(j + 1) % 3]].worldPos);
            floorPoints.push_back(a);
            shadow.wallFeet.push_back({toWindow(a), toWindow(b)});
        }
    }
    for (const Point2& q : convexHull(floorPoints)) shadow.outline.push_back(toWindow(q));
    // The view may mirror the floor's orientation: make the window polygon counter-clockwise.
    double area = 0;
    for (size_t i = 0; i < shadow.outline.size(); ++i)
        area += crossZ({0, 0}, shadow.outline[i], shadow.outline[(i + 1) % shadow.outline.size()]);
    if (area < 0) std::reverse(shadow.outline.begin(), shadow.outline.end());
    return shadow;
}

bool inside(const std::vector<Point2>& polygon, const Point2& p) {
    for (size_t i = 0; i < polygon.size(); ++i)
        if (crossZ(polygon[i], polygon[(i + 1) % polygon.size()], p) <= 0) return false;
    return true;
}

double distanceToSegment(const Point2& a, const Point2& b, const Point2& p) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

double distanceToOutline(const std::vector<Point2>& polygon, const Point2& p) {
    double best = 1e300;
    for (size_t i = 0; i < polygon.size(); ++i)
        best = std::min(best, distanceToSegment(polygon[i], polygon[(i + 1) % polygon.size()], p));
    return best;
}

// Where a wall meets the floor, wall and floor have the same depth and the depth test may go
// either way. On the outline that only moves the edge of the shadow; inside it the two coincident
// walls of a shared edge (split into triangles along different diagonals, since they run in
// opposite order) can disagree in single pixels along the line. Both are left out of the count.
bool nearAWallFoot(const Shadow& shadow, const Point2& p) {
    if (distanceToOutline(shadow.outline, p) <= kOutlineMarginPixels) return true;
    for (const auto& foot : shadow.wallFeet)
        if (distanceToSegment(foot[0], foot[1], p) <= kOutlineMarginPixels) return true;
    return false;
}

struct Comparison {
    size_t compared = 0, shadowed = 0, lit = 0, wrong = 0, wrongColour = 0, nearFeet = 0;
};

// Every floor pixel away from the wall feet: its stencil must be 128 plus the number of shadows it
// lies in, and its colour half-bright exactly when that number is not 0.
Comparison compare(const StencilFrame& frame, const std::vector<Shadow>& shadows) {
    Comparison result;
    for (int y = 0; y < kGlWindowHeight; ++y)
        for (int x = 0; x < kGlWindowWidth; ++x) {
            const size_t i = size_t(y) * kGlWindowWidth + x;
            if (!isFloorPixel(frame, i)) continue;
            const Point2 centre = {x + 0.5, y + 0.5};
            int count = 0;
            bool ambiguous = false;
            for (const Shadow& shadow : shadows) {
                count += inside(shadow.outline, centre);
                ambiguous = ambiguous || nearAWallFoot(shadow, centre);
            }
            if (ambiguous) {
                ++result.nearFeet;
                continue;
            }
            ++result.compared;
            (count > 0 ? result.shadowed : result.lit) += 1;
            if (frame.stencil[i] != kClearStencil + count) {
                if (result.wrong < 10)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): stencil " << int(frame.stencil[i])
                                  << ", expected " << kClearStencil + count;
                ++result.wrong;
            }
            const unsigned char expectedGrey = count > 0 ? 128 : 255;
            if (frame.rgb[3 * i] != expectedGrey) ++result.wrongColour;
        }
    return result;
}

const cPointLight kLight = lightAt(3.0f, 25.0f, -2.0f);

}  // namespace

TEST(StencilShadow, ATumbledCubeShadowsExactlyItsProjectionOnTheFloor) {
    auto cube = tumbledCube({-2.0f, 10.0f, 1.0f}, 2.5f, 30.0f, 20.0f);
    const Shadow shadow = expectedShadow(cube->mesh, kLight);
    const StencilFrame frame = renderScene({cube.get()}, kLight);
    const Comparison c = compare(frame, {shadow});
    EXPECT_EQ(c.wrong, 0u);
    EXPECT_EQ(c.wrongColour, 0u) << "shadowed floor half bright, lit floor full bright";
    EXPECT_GT(c.shadowed, 2000u) << "the shadow should be a sizeable patch on the screen";
    EXPECT_GT(c.lit, 100000u);
}

TEST(StencilShadow, TwoOverlappingVolumesLeaveTheOverlapShadowed) {
    auto left = tumbledCube({-3.0f, 9.0f, 0.0f}, 2.0f, 15.0f, 40.0f);
    auto right = tumbledCube({0.5f, 14.0f, 0.5f}, 2.0f, 50.0f, 10.0f);
    const Shadow leftShadow = expectedShadow(left->mesh, kLight);
    const Shadow rightShadow = expectedShadow(right->mesh, kLight);
    const StencilFrame frame = renderScene({left.get(), right.get()}, kLight);
    const Comparison c = compare(frame, {leftShadow, rightShadow});
    EXPECT_EQ(c.wrong, 0u);
    EXPECT_EQ(c.wrongColour, 0u);

    size_t overlap = 0;
    for (int y = 0; y < kGlWindowHeight; ++y)
        for (int x = 0; x < kGlWindowWidth; ++x) {
            const Point2 centre = {x + 0.5, y + 0.5};
            const size_t i = size_t(y) * kGlWindowWidth + x;
            if (isFloorPixel(frame, i) && inside(leftShadow.outline, centre) &&
                inside(rightShadow.outline, centre) && !nearAWallFoot(leftShadow, centre) &&
                !nearAWallFoot(rightShadow, centre)) {
                ++overlap;
                EXPECT_EQ(frame.stencil[i], kClearStencil + 2);
            }
        }
    EXPECT_GT(overlap, 200u) << "the two shadows should overlap on the floor";
}

TEST(StencilShadow, ALoneTriangleCastsOnlyWhenItFacesTheLight) {
    struct TriangleCase {
        const char* name;
        std::vector<cVector3f> corners;
        bool casts;
    };
    // clang-format off
    const TriangleCase cases[] = {
        {"facing the light",              {{-4, 8, 2}, {4, 8, 2}, {0, 8, -5}},  true},
        {"turned away from the light",    {{-4, 8, 2}, {0, 8, -5}, {4, 8, 2}},  false},
        {"its plane through the light",   {{3, 6, 2}, {3, 6, -6}, {3, 14, -2}}, false},
    };
    // clang-format on
    for (const TriangleCase& c : cases) {
        SCOPED_TRACE(c.name);
        BorrowedCaster triangle(c.corners, {{0, 1, 2}});
        const StencilFrame frame = renderScene({&triangle}, kLight);
        if (c.casts) {
            const Shadow shadow = expectedShadow(triangle.mesh, kLight);
            const Comparison result = compare(frame, {shadow});
            EXPECT_EQ(result.wrong, 0u);
            EXPECT_GT(result.shadowed, 2000u);
        } else {
            const size_t marked = size_t(std::count_if(frame.stencil.begin(), frame.stencil.end(),
                                                       [](unsigned char s) { return s != kClearStencil; }));
            EXPECT_EQ(marked, 0u) << "no shadow may be left";
        }
        EXPECT_EQ(wallPixels(triangle.mesh, kLight) > 0, c.casts)
            << "walls drawn only for a face the light sees";
    }
}

namespace {

// --- Dense closed casters, judged by a ray cast.
//
// Every lit face of a caster makes a prism of its own, so a view ray in front of a dense mesh's
// shadow crosses many walls: more than 127 back walls overflow a clamping count. The shadow is
// worked out by the test support's ray cast: a ray from each visible floor point to the light
// against the caster's triangles, in double precision, without the code under test.

// Judged: every visible floor pixel whose centre and four neighbours the ray cast puts on the same
// side of the shadow's edge. It must be shadowed by the stencil (anything but 128) exactly when the
// ray cast says so. Where a wall meets the floor the two have the same depth and the count may go
// either way by rounding; a dense mesh has such feet all over its shadow, so a few single pixels in
// it read lit with any stencil operations. That is what the threshold allows for.
ShadowAgreement judgeFromAbove(const StencilFrame& frame, const objFile& mesh, const cLight& light) {
    useGlWindow();
    setView();
    return judgeAgainstRayCast(frame, mesh, light, 0.0, kClearStencil);
}

// A closed UV sphere of 2 * slices * (stacks - 1) triangles, wound outward, at `centre`.
struct Sphere {
    std::vector<cVector3f> corners;
    std::vector<std::array<int, 3>> triangles;
};

Sphere sphereAt(cVector3f centre, float radius, std::uint32_t slices, std::uint32_t stacks) {
    meshfixture::OwnedMesh<objFile> built;
    meshfixture::buildSphere(built.mesh, slices, stacks, radius);
    Sphere sphere;
    for (std::uint32_t v = 0; v < built.mesh.vertexCount; ++v)
        sphere.corners.push_back(built.mesh.vertices[v].modelPos + centre);
    for (std::uint32_t f = 0; f < built.mesh.faceCount; ++f) {
        const std::int32_t* index = built.mesh.faces[f].vertexIndex;
        sphere.triangles.push_back({index[0], index[1], index[2]});
    }
    return sphere;
}

constexpr double kRequiredAgreement = 0.995;

}  // namespace

// With the wrapping operations, which the frame chooses on this GL, a dense closed sphere's stencil
// shadow is the ray-cast one; the clamping ones stop counting at 255 and mark far more than the
// shadow.
TEST(StencilShadow, DenseClosedSpheresShadowAsTheRayCastSaysOnlyWithWrappingOperations) {
    useGlWindow();
    chooseStencilOps();
    const StencilOps chosen = {stencilIncrementOp, stencilDecrementOp};
    ASSERT_EQ(chosen.increment, kWrapping.increment) << "Mesa offers the wrapping operations";
    ASSERT_EQ(chosen.decrement, kWrapping.decrement);
    struct SphereCase {
        const char* name;
        std::uint32_t slices, stacks;
    };
    const SphereCase cases[] = {{"16 000 triangles", 100, 81}, {"65 000 triangles", 250, 131}};
    for (const SphereCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Sphere sphere = sphereAt({-2.0f, 18.0f, 1.0f}, 2.0f, c.slices, c.stacks);
        BorrowedCaster caster(sphere.corners, sphere.triangles);
        ASSERT_EQ(caster.mesh.faceCount, 2 * c.slices * (c.stacks - 1));

        const StencilFrame wrapping = renderScene({&caster}, kLight, chosen);
        const ShadowAgreement withWrap = judgeFromAbove(wrapping, caster.mesh, kLight);
        const StencilFrame clamping = renderScene({&caster}, kLight, kClamping);
        const ShadowAgreement withClamp = judgeFromAbove(clamping, caster.mesh, kLight);

        EXPECT_GT(withWrap.judged, 100000u);
        EXPECT_GT(withWrap.shadowed, 5000u) << "the shadow should be a sizeable patch on the screen";
        EXPECT_GE(withWrap.fraction(), kRequiredAgreement)
            << withWrap.agreeing << " of " << withWrap.judged << " judged pixels agree";
        EXPECT_LT(withClamp.fraction(), kRequiredAgreement)
            << "the clamping operations should fail here: " << withClamp.agreeing << " of "
            << withClamp.judged << " agree";
        // The clamping operations' fault is shadow where there is none, about as much again as the
        // true shadow; the wrapping ones mark none of it.
        EXPECT_GT(withClamp.falselyShadowed, withWrap.shadowed / 4);
        EXPECT_LT(withWrap.falselyShadowed, withWrap.shadowed / 1000);
        std::printf(
            "%s: %zu judged pixels, %zu shadowed; agreeing %.4f (wrapping), %.4f (clamping); "
            "falsely shadowed %zu (wrapping), %zu (clamping)\n",
            c.name, withWrap.judged, withWrap.shadowed, withWrap.fraction(), withClamp.fraction(),
            withWrap.falselyShadowed, withClamp.falselyShadowed);
    }
}
