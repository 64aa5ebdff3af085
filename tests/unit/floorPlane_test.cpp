// The floor: its plane from its first face, and the projection of casters' corners onto it.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "light/cLight.h"
#include "mesh/cObjectPlane.h"
#include "tests/support/files.h"
#include "tests/support/recordingGL.h"
#include "tests/support/meshFixture.h"

namespace {

// Absolute slack for results of ordinary size; the projection table widens it for large x values.
constexpr float kTolerance = 1e-5f;

// extrudedPos starts at a recognisable value, so a corner the projection skips shows.
struct BorrowedMesh : meshfixture::BorrowedMesh<objFile> {
    // Every vertex gets the same starting extrudedPos whatever its world position. Its w is 7
    // rather than -99, so a test can tell an untouched w from untouched x, y and z.
    BorrowedMesh(const std::vector<cVector3f>& worldPositions, const std::vector<std::array<int, 3>>& corners)
        : meshfixture::BorrowedMesh<objFile>(worldPositions, corners, [](const cVector3f&) {
              return cVector3f{-99.0f, -99.0f, -99.0f, 7.0f};
          }) {}
};

// Writes the coefficients straight into the floor, so the projection tests need no floor file:
// projectFromLight works from a, b, c and d even when the floor holds no faces.
void setPlane(cObjectPlane& floor, const plane4f& plane) {
    floor.a = plane.a;
    floor.b = plane.b;
    floor.c = plane.c;
    floor.d = plane.d;
}

cPointLight lightAt(float x, float y, float z) {
    cPointLight light;
    light.x = x;
    light.y = y;
    light.z = z;
    return light;
}

// Gives the tilted plane a normal of length 1 (0.5 + 0.5), so signedDistance is a true distance
// there too. The d of that row, -2 times this value, puts the plane at x + y = 2.
const float kHalfSqrt2 = 0.70710677f;

// One vertex, one light and one plane. With h the signed distance from the plane, the ray is
// followed from the light by t = h(light) / (h(light) - h(vertex)). In the tilted row the
// distances are in the ratio 8 to 4, so t = 2 and (0, 10, 0) + 2 * (1, -5, 0) = (2, 0, 0).
struct ProjectionCase {
    const char* name;
    // Points on the plane satisfy a*x + b*y + c*z + d = 0, so a floor at height 2 facing up has d
    // = -2.
    plane4f plane;
    cVector3f light;
    cVector3f vertex;
    cVector3f expected;
    // False for the rows where the vertex keeps its world position, which may lie well off the
    // plane.
    bool meetsPlane;  // the result lies on the plane
};

// clang-format off
const ProjectionCase kProjectionCases[] = {
    {"ray meets the floor a quarter of the way on", {0, 1, 0, 0},  {0, 25, 0}, {1, 5, 0},     {1.25f, 0, 0}, true},
    {"a vertex on the plane stays where it is",     {0, 1, 0, 0},  {0, 25, 0}, {3, 0, -2},    {3, 0, -2},    true},
    {"between light and floor: pushed beyond",      {0, 1, 0, 0},  {0, 20, 0}, {2, 10, 0},    {4, 0, 0},     true},
    {"above the light: lands on the far side",      {0, 1, 0, 0},  {0, 10, 0}, {1, 20, 0},    {-1, 0, 0},    true},
    {"raised floor at height 2",                    {0, 1, 0, -2}, {0, 10, 3}, {0, 6, 1},     {0, 2, -1},    true},
    {"floor wound downwards projects the same",     {0, -1, 0, 0}, {0, 25, 0}, {1, 5, 0},     {1.25f, 0, 0}, true},
    {"tilted plane x + y = 2",                      {kHalfSqrt2, kHalfSqrt2, 0, -2 * kHalfSqrt2},
                                                                   {0, 10, 0}, {1, 5, 0},     {2, 0, 0},     true},
    // No point on the floor: the vertex keeps its world position (a wall of no area), nothing infinite.
    {"ray parallel to the floor keeps the vertex",  {0, 1, 0, 0},  {0, 25, 0}, {4, 25, 1},    {4, 25, 1},    false},
    {"zero plane (floor not loaded) keeps it",      {0, 0, 0, 0},  {0, 25, 0}, {1, 5, 0},     {1, 5, 0},     false},
    {"zero plane with the vertex at the light",     {0, 0, 0, 0},  {0, 25, 0}, {0, 25, 0},    {0, 25, 0},    false},
    {"result too large for a float keeps it",       {0, 1, 0, 0},  {0, 2, 0},  {3e38f, 1, 0}, {3e38f, 1, 0}, false},
};
// clang-format on

}  // namespace

TEST(FloorProjection, ProjectsFromTheLightOntoThePlane) {
    for (const ProjectionCase& c : kProjectionCases) {
        SCOPED_TRACE(c.name);
        cObjectPlane floor;
        setPlane(floor, c.plane);
        // Only vertex 0 is under test. The other two complete the single face, since corners are
        // reached through faces.
        BorrowedMesh caster({c.vertex, {100, 100, 100}, {101, 100, 100}}, {{0, 1, 2}});
        const cPointLight light = lightAt(c.light.x, c.light.y, c.light.z);

        // True is expected even for the rows that keep their vertex: the result does not tell
        // whether the ray met the plane.
        EXPECT_TRUE(floor.projectFromLight(caster.mesh, light));
        const cVector3f& e = caster.vertices[0].extrudedPos;
        // A failed ASSERT leaves the whole test, so the rows after a non-finite result are not
        // run.
        ASSERT_TRUE(std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.z));
        // The slack grows with the expected x: near 3e38 neighbouring floats are far more than
        // 1e-5 apart, so a fixed tolerance would demand an exact match.
        EXPECT_NEAR(e.x, c.expected.x, kTolerance * std::max(1.0f, std::fabs(c.expected.x)));
        EXPECT_NEAR(e.y, c.expected.y, kTolerance);
        EXPECT_NEAR(e.z, c.expected.z, kTolerance);
        EXPECT_EQ(e.w, 7.0f) << "w is not the projection's to write";
        if (c.meetsPlane) {
            // Checks the result against the plane itself, independently of the expected point
            // written in the table.
            EXPECT_NEAR(signedDistance(c.plane, e), 0.0f, kTolerance);
        }
    }
}

// 25 / (25 - 5) = 1.25 has an exact float value, and so do 1.25 * 1 and 25 - 1.25 * 20 = 0, hence
// the exact comparisons. A rearrangement through a rounded 1/20 could miss them.
TEST(FloorProjection, TheQuarterWayCaseIsExactlyTheWrittenFormula) {
    cObjectPlane floor;
    setPlane(floor, {0, 1, 0, 0});
    BorrowedMesh caster({{1, 5, 0}, {0, 5, 1}, {-1, 5, 0}}, {{0, 1, 2}});
    EXPECT_TRUE(floor.projectFromLight(caster.mesh, lightAt(0, 25, 0)));
    const cVector3f& e = caster.vertices[0].extrudedPos;
    EXPECT_EQ(e.x, 1.25f);
    EXPECT_EQ(e.y, 0.0f);
    EXPECT_EQ(e.z, 0.0f);
}

TEST(FloorProjection, WritesEveryCornerOfEveryFaceAndNothingElse) {
    cObjectPlane floor;
    setPlane(floor, {0, 1, 0, 0});
    // Vertex 4 is used by no face; vertex 0 by both.
    BorrowedMesh caster({{0, 5, 0}, {1, 5, 0}, {0, 5, -1}, {-1, 5, 0}, {9, 9, 9}}, {{0, 1, 2}, {0, 2, 3}});
    EXPECT_TRUE(floor.projectFromLight(caster.mesh, lightAt(0, 10, 0)));
    // With the light at 10 and the corners at 5, t = 10 / 5 = 2, so x and z double. The corners
    // shared by both faces must come out the same as the others.
    const float expectedX[4] = {0, 2, 0, -2};
    const float expectedZ[4] = {0, 0, -2, 0};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(caster.vertices[i].extrudedPos.x, expectedX[i], kTolerance);
        EXPECT_NEAR(caster.vertices[i].extrudedPos.y, 0.0f, kTolerance);
        EXPECT_NEAR(caster.vertices[i].extrudedPos.z, expectedZ[i], kTolerance);
        EXPECT_EQ(caster.vertices[i].extrudedPos.w, 7.0f);
        EXPECT_EQ(caster.vertices[i].worldPos.y, 5.0f) << "world positions are only read";
    }
    // Projected, vertex 4 would land at x = 90 (t = 10 / (10 - 9) = 10), so -99 shows it was never
    // written.
    EXPECT_EQ(caster.vertices[4].extrudedPos.x, -99.0f);
    EXPECT_EQ(caster.vertices[4].extrudedPos.y, -99.0f);
    EXPECT_EQ(caster.vertices[4].extrudedPos.z, -99.0f);
}

TEST(FloorProjection, FollowsTheCurrentWorldPositions) {
    cObjectPlane floor;
    setPlane(floor, {0, 1, 0, 0});
    BorrowedMesh caster({{1, 5, 0}, {0, 5, 1}, {-1, 5, 0}}, {{0, 1, 2}});
    const cPointLight light = lightAt(0, 25, 0);
    floor.projectFromLight(caster.mesh, light);
    // The first call left x at 1.25. Moving the vertex does not update extrudedPos by itself; the
    // second call has to work from the new position and give 2 * 1.25 = 2.5.
    caster.vertices[0].worldPos = {2, 5, 0};
    floor.projectFromLight(caster.mesh, light);
    EXPECT_NEAR(caster.vertices[0].extrudedPos.x, 2.5f, kTolerance);
}

TEST(FloorProjection, ACasterWithoutFacesIsRefusedAndLeftAlone) {
    cObjectPlane floor;
    setPlane(floor, {0, 1, 0, 0});
    BorrowedMesh caster({{1, 5, 0}}, {});
    EXPECT_FALSE(floor.projectFromLight(caster.mesh, lightAt(0, 25, 0)));
    EXPECT_EQ(caster.vertices[0].extrudedPos.x, -99.0f);

    // The refusal has to come before any vertex or face is read.
    objFile empty;  // nothing loaded at all: no arrays
    EXPECT_FALSE(floor.projectFromLight(empty, lightAt(0, 25, 0)));
}

TEST(FloorProjection, UnreachablePointsStayFiniteWhateverTheLight) {
    // Every vertex at the light's height or with a zero plane: no infinity or NaN may come out.
    const plane4f planes[] = {{0, 1, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, -0.0f}};
    // The third plane has a negative zero for d, which must behave like the first.
    for (const plane4f& plane : planes) {
        cObjectPlane floor;
        setPlane(floor, plane);
        // All three vertices share the light's height, so the divisor 25 - 25 is zero; the middle
        // one is also the light's own position, leaving the ray no direction.
        BorrowedMesh caster({{-3, 25, 0}, {0, 25, 0}, {5, 25, 5}}, {{0, 1, 2}});
        floor.projectFromLight(caster.mesh, lightAt(0, 25, 0));
        for (int i = 0; i < 3; ++i) {
            const cVector3f& e = caster.vertices[i].extrudedPos;
            EXPECT_TRUE(std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.z)) << i;
        }
    }
}

// --- load: the plane of the first face.

namespace {

// A 20 x 20 floor at height `y`; `upFirst` picks the winding of its first face seen from above.
std::string floorObj(float y, bool upFirst) {
    const std::string h = std::to_string(y);
    std::string text = "v -10 " + h + " -10\nv 10 " + h + " -10\nv 10 " + h + " 10\nv -10 " + h + " 10\n";
    text += "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 1 0\n";
    // Corners 4, 3, 2 have edges (20, 0, 0) and (0, 0, -20), whose cross product points up; the
    // reverse order points down. The vn line says up in both cases, so a plane facing down can
    // only come from the winding.
    text += upFirst ? "f 4/4/1 3/3/1 2/2/1\n" : "f 2/2/1 3/3/1 4/4/1\n";
    // This second face is wound upwards either way, so with upFirst false the two faces disagree
    // and the test shows which one decides.
    text += "f 4/4/1 2/2/1 1/1/1\n";
    return text;
}

}  // namespace

TEST(FloorLoad, TakesThePlaneOfItsFirstFace) {
    struct LoadCase {
        const char* name;
        float height;
        bool upFirst;
        plane4f expected;
    };
    const LoadCase cases[] = {
        {"counter-clockwise from above: normal up", 0.0f, true, {0, 1, 0, 0}},
        {"clockwise from above: normal down", 0.0f, false, {0, -1, 0, 0}},
        {"raised floor", 2.0f, true, {0, 1, 0, -2}},
    };
    TempDir dir;
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("floor.obj");
        writeFile(path, floorObj(c.height, c.upFirst));
        cObjectPlane floor;
        ASSERT_TRUE(floor.load(path.c_str()));
        // Must hold before faces[0] is read below.
        ASSERT_EQ(floor.faceCount, 2u);
        EXPECT_NEAR(floor.a, c.expected.a, kTolerance);
        EXPECT_NEAR(floor.b, c.expected.b, kTolerance);
        EXPECT_NEAR(floor.c, c.expected.c, kTolerance);
        EXPECT_NEAR(floor.d, c.expected.d, kTolerance);
        // Compared exactly: the floor's coefficients have to equal those stored in face 0, not
        // merely come close.
        EXPECT_EQ(floor.a, floor.faces[0].plane.a);
        EXPECT_EQ(floor.b, floor.faces[0].plane.b);
        EXPECT_EQ(floor.c, floor.faces[0].plane.c);
        EXPECT_EQ(floor.d, floor.faces[0].plane.d);
    }
}

// The lab puts a mesh of its own in the floor's place and asks for its plane; a later load that
// fails takes the plane back with the mesh.
TEST(FloorLoad, AMeshPutInItsPlaceGivesItsPlaneAndAFailedLoadTakesItBack) {
    TempDir dir;
    const std::string first = dir.file("first.obj"), second = dir.file("second.obj");
    writeFile(first, floorObj(0.0f, true));
    // Differs from the first floor in both height and winding, so b and d both have to change.
    writeFile(second, floorObj(-3.0f, false));
    cObjectPlane floor;
    ASSERT_TRUE(floor.load(first.c_str()));
    objFile replacement;
    ASSERT_TRUE(replacement.load(second.c_str()));
    // Exchanges the meshes but not the floor's plane, so takePlaneFromFirstFace has to follow
    // before the plane matches the new mesh.
    swapRecords(floor, replacement);
    EXPECT_EQ(floor.b, 1.0f) << "the plane stays the old mesh's until asked";
    floor.takePlaneFromFirstFace();
    EXPECT_NEAR(floor.b, -1.0f, kTolerance);
    // For a normal of (0, -1, 0) at y = -3, -1 * -3 + d = 0 gives d = -3.
    EXPECT_NEAR(floor.d, -3.0f, kTolerance);
    EXPECT_FALSE(floor.load(dir.file("no_such_floor.obj").c_str()));
    EXPECT_EQ(floor.b, 0.0f);
    EXPECT_EQ(floor.d, 0.0f);
}

TEST(FloorLoad, AMissingFileLeavesTheZeroPlaneAndShadowsNothing) {
    TempDir dir;
    cObjectPlane floor;
    EXPECT_FALSE(floor.load(dir.file("no_such_floor.obj").c_str()));
    EXPECT_EQ(floor.a, 0.0f);
    EXPECT_EQ(floor.b, 0.0f);
    EXPECT_EQ(floor.c, 0.0f);
    EXPECT_EQ(floor.d, 0.0f);
    // A caster over such a floor gets finite ends: its walls have no area.
    BorrowedMesh caster({{1, 5, 0}, {0, 5, 1}, {-1, 5, 0}}, {{0, 1, 2}});
    // The projection still succeeds and writes each corner's own world position, replacing the -99
    // it started with.
    EXPECT_TRUE(floor.projectFromLight(caster.mesh, lightAt(0, 25, 0)));
    EXPECT_EQ(caster.vertices[0].extrudedPos.x, 1.0f);
    EXPECT_EQ(caster.vertices[0].extrudedPos.y, 5.0f);
}

TEST(FloorLoad, AFileWithoutFacesKeepsTheZeroPlane) {
    TempDir dir;
    const std::string path = dir.file("vertices_only.obj");
    writeFile(path, "v 0 0 0\nv 1 0 0\nv 0 0 1\n");
    cObjectPlane floor;
    floor.load(path.c_str());  // whether the reader takes it or not, face 0 must not be read
    EXPECT_EQ(floor.faceCount, 0u);
    EXPECT_EQ(floor.a, 0.0f);
    EXPECT_EQ(floor.b, 0.0f);
    EXPECT_EQ(floor.c, 0.0f);
    EXPECT_EQ(floor.d, 0.0f);
}

TEST(FloorDraw, DrawsExactlyAsAnyMesh) {
    TempDir dir;
    const std::string path = dir.file("floor.obj");
    writeFile(path, floorObj(0.0f, true));
    cObjectPlane floor;
    ASSERT_TRUE(floor.load(path.c_str()));

    recgl::reset();
    // The qualified name calls objFile's draw directly, bypassing any override, and so records the
    // reference calls.
    const bool asMesh = floor.objFile::draw();
    const std::vector<std::string> meshCalls = recgl::strings();
    recgl::reset();
    objFile& base = floor;
    EXPECT_EQ(base.draw(), asMesh);  // through the virtual slot
    EXPECT_EQ(recgl::strings(), meshCalls);
    // Two empty recordings would also compare equal, so this makes sure something was drawn.
    EXPECT_FALSE(meshCalls.empty());
}
