// Shadow-volume walls through the recording GL: which faces emit, how many quads, in which corner
// order, and the winding the stencil count relies on.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "light/cLight.h"
#include "mesh/cObjectPlane.h"
#include "shadow/cDynamicObject.h"
#include "shadow/shadowVolume.h"
#include "tests/support/recordingGL.h"
#include "tests/support/meshFixture.h"

namespace {

constexpr float kTolerance = 1e-5f;

// extrudedPos is the world position pushed straight down to y = 0, unless a test projects it.
struct BorrowedCaster : meshfixture::BorrowedMesh<cDynamicObject> {
    BorrowedCaster(const std::vector<cVector3f>& worldPositions,
                   const std::vector<std::array<int, 3>>& corners)
        : meshfixture::BorrowedMesh<cDynamicObject>(worldPositions, corners, [](const cVector3f& p) {
              return cVector3f{p.x, 0.0f, p.z};
          }) {}
};

cPointLight lightAt(float x, float y, float z) {
    cPointLight light;
    light.x = x;
    light.y = y;
    light.z = z;
    return light;
}

using Quad = std::array<cVector3f, 4>;

// The quads between glBegin(GL_QUADS) and glEnd, from the recorded glVertex3f calls.
std::vector<Quad> recordedQuads() {
    std::vector<Quad> quads;
    std::vector<cVector3f> corners;
    for (const recgl::Call& call : recgl::calls())
        if (call.name == "glVertex3f")
            corners.push_back({float(call.args[0]), float(call.args[1]), float(call.args[2])});
    EXPECT_EQ(corners.size() % 4, 0u);
    for (size_t i = 0; i + 3 < corners.size(); i += 4)
        quads.push_back({corners[i], corners[i + 1], corners[i + 2], corners[i + 3]});
    return quads;
}

bool same(const cVector3f& p, const cVector3f& q) { return p.x == q.x && p.y == q.y && p.z == q.z; }

bool sameQuad(const Quad& p, const Quad& q) {
    for (int i = 0; i < 4; ++i)
        if (!same(p[i], q[i])) return false;
    return true;
}

// Normal of the side from which the quad's corners run counter-clockwise (GL's front side).
cVector3f frontNormal(const Quad& q) { return cross(q[1] - q[0], q[2] - q[0]); }

// The triangle of height 1 lit from (0, 10, 0) above a floor at height 0.
const std::vector<cVector3f> kTriangle = {{0, 1, 0}, {1, 1, 0}, {0, 1, -1}};

}  // namespace

TEST(ShadowVolume, AMeshWithoutFacesMakesNoGlCallAtAll) {
    cDynamicObject empty;
    recgl::reset();
    EXPECT_FALSE(empty.drawShadowVolume(lightAt(0, 10, 0)));
    EXPECT_TRUE(recgl::calls().empty());
}

TEST(ShadowVolume, ALitTriangleEmitsItsThreeWallsInTheWrittenCornerOrder) {
    BorrowedCaster caster(kTriangle, {{0, 1, 2}});
    // Extruded corners chosen apart from the world ones so every position in the order is visible.
    caster.vertices[0].extrudedPos = {0, 0, 0};
    caster.vertices[1].extrudedPos = {2, 0, 0};
    caster.vertices[2].extrudedPos = {0, 0, -2};
    recgl::reset();
    EXPECT_TRUE(caster.mesh.drawShadowVolume(lightAt(0, 10, 0)));
    const std::vector<std::string> expected = {
        "glPushMatrix()",
        "glBegin(7)",
        "glVertex3f(0,1,0)",
        "glVertex3f(1,1,0)",
        "glVertex3f(2,0,0)",
        "glVertex3f(0,0,0)",  // W0 W1 E1 E0
        "glVertex3f(1,1,0)",
        "glVertex3f(0,1,-1)",
        "glVertex3f(0,0,-2)",
        "glVertex3f(2,0,0)",  // W1 W2 E2 E1
        "glVertex3f(0,1,-1)",
        "glVertex3f(0,1,0)",
        "glVertex3f(0,0,0)",
        "glVertex3f(0,0,-2)",  // W2 W0 E0 E2
        "glEnd()",
        "glPopMatrix()",
    };
    EXPECT_EQ(recgl::strings(), expected);
    EXPECT_EQ(GL_QUADS, 7);
}

TEST(ShadowVolume, EveryWallOfALitTriangleFacesIntoTheVolume) {
    BorrowedCaster caster(kTriangle, {{0, 1, 2}});
    cObjectPlane floor;
    floor.b = 1.0f;  // y = 0, normal up
    const cPointLight light = lightAt(0, 10, 0);
    ASSERT_TRUE(floor.projectFromLight(caster.mesh, light));
    recgl::reset();
    caster.mesh.drawShadowVolume(light);
    const std::vector<Quad> quads = recordedQuads();
    ASSERT_EQ(quads.size(), 3u);

    // The wall on the edge (0,1,0)-(1,1,0) has its front side towards -z.
    const cVector3f n = frontNormal(quads[0]);
    EXPECT_LT(n.z, 0.0f);
    EXPECT_NEAR(n.x, 0.0f, kTolerance);
    EXPECT_NEAR(n.y, 0.0f, kTolerance);

    // Every wall: planar (its far corners on the rays from the light) and front side inwards, i.e.
    // towards a point inside the volume (the centroid halfway down).
    const cVector3f inside = {0.35f, 0.5f, -0.35f};
    for (const Quad& q : quads) {
        const cVector3f normal = frontNormal(q);
        EXPECT_GT(dot(normal, inside - q[0]), 0.0f);
        EXPECT_NEAR(dot(normal, q[3] - q[0]), 0.0f, kTolerance) << "wall is not planar";
    }
}

TEST(ShadowVolume, OnlyFacesThatSeeTheLightStrictlyEmitWalls) {
    struct FaceCase {
        const char* name;
        std::vector<cVector3f> corners;
        cVector3f light;
        size_t quads;
    };
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    // clang-format off
    const FaceCase cases[] = {
        {"light above a face wound upwards",     {{0, 1, 0}, {1, 1, 0}, {0, 1, -1}},  {0, 10, 0},  3},
        {"light below it: turned away",          {{0, 1, 0}, {1, 1, 0}, {0, 1, -1}},  {0, -10, 0}, 0},
        {"same face wound the other way",        {{0, 1, 0}, {0, 1, -1}, {1, 1, 0}},  {0, 10, 0},  0},
        {"plane passes through the light",       {{0, 1, 0}, {1, 1, 0}, {0, 1, -1}},  {5, 1, 7},   0},
        {"light just in front of the plane",     {{0, 1, 0}, {1, 1, 0}, {0, 1, -1}},  {5, 1.001f, 7}, 3},
        {"collinear corners",                    {{0, 1, 0}, {1, 2, 0}, {2, 3, 0}},   {0, 10, 0},  0},
        {"coincident corners",                   {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}},   {0, 10, 0},  0},
        {"a corner that is not a number",        {{0, 1, 0}, {kNaN, 1, 0}, {0, 1, -1}}, {0, 10, 0}, 0},
    };
    // clang-format on
    for (const FaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        BorrowedCaster caster(c.corners, {{0, 1, 2}});
        recgl::reset();
        EXPECT_TRUE(caster.mesh.drawShadowVolume(lightAt(c.light.x, c.light.y, c.light.z)));
        EXPECT_EQ(recordedQuads().size(), c.quads);
        // The bracket is there even when no face is lit.
        EXPECT_EQ(recgl::strings({"glPushMatrix", "glBegin", "glEnd", "glPopMatrix"}),
                  (std::vector<std::string>{"glPushMatrix()", "glBegin(7)", "glEnd()", "glPopMatrix()"}));
    }
}

TEST(ShadowVolume, TheStoredFacePlaneIsNotUsed) {
    BorrowedCaster caster(kTriangle, {{0, 1, 2}});
    caster.faces[0].plane = {0, -1, 0, 1};  // stale: says the face looks down
    recgl::reset();
    caster.mesh.drawShadowVolume(lightAt(0, 10, 0));
    EXPECT_EQ(recordedQuads().size(), 3u);

    // And the other way: world corners moved so the face now looks down, stored plane still up.
    BorrowedCaster turned({{0, 1, 0}, {0, 1, -1}, {1, 1, 0}}, {{0, 1, 2}});
    turned.faces[0].plane = {0, 1, 0, -1};
    recgl::reset();
    turned.mesh.drawShadowVolume(lightAt(0, 10, 0));
    EXPECT_TRUE(recordedQuads().empty());
}

TEST(ShadowVolume, AClosedMeshEmitsThreeQuadsPerLitFace) {
    // A tetrahedron with its base at height 1 and its apex at 2, wound outwards. A light above the
    // apex sees the three sides and not the base; a light below sees only the base.
    const std::vector<cVector3f> corners = {{0, 1, 1}, {1, 1, -1}, {-1, 1, -1}, {0, 2, 0}};
    const std::vector<std::array<int, 3>> faces = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}};
    struct LightCase {
        const char* name;
        cVector3f light;
        size_t litFaces;
    };
    const LightCase cases[] = {
        {"above the apex", {0, 10, 0}, 3},
        {"below the base", {0, -10, 0}, 1},
        {"far out in front: the two front sides", {0, 1.5f, 50}, 2},
        {"far out behind: the back side alone", {0, 1.5f, -50}, 1},
    };
    for (const LightCase& c : cases) {
        SCOPED_TRACE(c.name);
        BorrowedCaster caster(corners, faces);
        recgl::reset();
        caster.mesh.drawShadowVolume(lightAt(c.light.x, c.light.y, c.light.z));
        EXPECT_EQ(recordedQuads().size(), 3 * c.litFaces);
    }
}

TEST(ShadowVolume, AnEdgeSharedByTwoLitFacesComesTwiceWithOppositeOrder) {
    // Two upward triangles making a square; their shared edge runs (0,1,0)-(1,1,-1).
    BorrowedCaster caster({{0, 1, 0}, {1, 1, 0}, {1, 1, -1}, {0, 1, -1}}, {{0, 1, 2}, {0, 2, 3}});
    recgl::reset();
    caster.mesh.drawShadowVolume(lightAt(0.5f, 10, -0.5f));
    const std::vector<Quad> quads = recordedQuads();
    ASSERT_EQ(quads.size(), 6u);

    const cVector3f a = {0, 1, 0}, b = {1, 1, -1};
    const Quad forward = {a, b, {b.x, 0, b.z}, {a.x, 0, a.z}};
    const Quad backward = {b, a, {a.x, 0, a.z}, {b.x, 0, b.z}};
    int forwardCount = 0, backwardCount = 0;
    for (const Quad& q : quads) {
        forwardCount += sameQuad(q, forward);
        backwardCount += sameQuad(q, backward);
    }
    EXPECT_EQ(forwardCount, 1);
    EXPECT_EQ(backwardCount, 1);
    // Opposite windings: their front sides face opposite ways.
    const cVector3f nf = frontNormal(forward), nb = frontNormal(backward);
    EXPECT_LT(dot(nf, nb), 0.0f);
}

TEST(ShadowVolume, TheLightFacingTestMatchesThePlaneOfTheCorners) {
    // The helper the benchmarks measure is the one the walls use: strict, from the world corners.
    const cVector3f w0 = {0, 1, 0}, w1 = {1, 1, 0}, w2 = {0, 1, -1};
    EXPECT_TRUE(faceSeesLight(w0, w1, w2, {0, 10, 0}));
    EXPECT_FALSE(faceSeesLight(w0, w1, w2, {0, 1, 0}));
    EXPECT_FALSE(faceSeesLight(w0, w1, w2, {0, -10, 0}));
    EXPECT_FALSE(faceSeesLight(w0, w0, w0, {0, 10, 0}));
}
