// The triangle budget: a closed model stays closed and keeps its shape, its corners keep values
// from the original, and an open floor keeps its rim.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/tools/toolMeshFixture.h"
#include "tools/meshTopology.h"
#include "tools/simplify.h"

using namespace toolfixture;

TEST(Simplify, AClosedSphereStaysClosedWithinTheBudget) {
    toolMesh mesh = sphere(80, 120);  // 18 960 triangles
    // Every corner gets the same coordinate, so whichever original corner a surviving one takes
    // its value from, u must come out as 0.25.
    for (auto& c : mesh.cornerTexCoords)
        c = {toolTexCoord{0.25f, 0.5f}, toolTexCoord{0.25f, 0.5f}, toolTexCoord{0.25f, 0.5f}};
    std::vector<std::string> changes;
    simplifyOptions options;
    options.maxTriangles = 500;
    const simplifyResult result = simplifyMesh(mesh, options, changes);
    EXPECT_TRUE(result.simplified);
    EXPECT_TRUE(result.closed);
    EXPECT_LE(mesh.triangles.size(), 500u);
    // A floor of half the budget catches a simplifier that goes on collapsing long after the
    // target is met.
    EXPECT_GT(mesh.triangles.size(), 250u);
    EXPECT_EQ(result.trianglesAfter, mesh.triangles.size());
    ASSERT_EQ(changes.size(), 1u);
    // rfind with position 0 is a starts-with test; the count reached is left open.
    EXPECT_EQ(changes[0].rfind("simplified from 18 960 triangles to ", 0), 0u) << changes[0];

    const meshTopology topology = analyseTopology(mesh);
    EXPECT_TRUE(topology.openEdges.empty() && topology.overusedEdges.empty() && topology.againstCount == 0);
    ASSERT_EQ(topology.parts.size(), 1u);
    // The unit sphere's volume is about 4.189, and the tolerance allows a loss of some 3.6%, since
    // flat triangles between points on the sphere enclose less. A mesh turned inside out would
    // give a negative volume.
    EXPECT_NEAR(topology.parts[0].signedVolume, 4.0 / 3.0 * 3.14159265358979323846, 0.15);
    // Merging two vertices at their edge's midpoint would land inside the sphere and fail here.
    for (const cVector3f& p : mesh.positions) EXPECT_NEAR(length(p), 1.0f, 1e-5f) << "a vertex moved";
    // The loop below indexes both corner arrays by triangle, so a length mismatch has to stop the
    // test first.
    ASSERT_EQ(mesh.cornerNormals.size(), mesh.triangles.size());
    ASSERT_EQ(mesh.cornerTexCoords.size(), mesh.triangles.size());
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t)
        for (int k = 0; k < 3; ++k) {
            // Carried from a triangle round the same vertex: facing out, within a few degrees of the point's
            // own direction.
            EXPECT_GT(dot(mesh.cornerNormals[t][k], mesh.positions[mesh.triangles[t][k]]), 0.9f);
            EXPECT_EQ(mesh.cornerTexCoords[t][k].u, 0.25f);
        }
}

TEST(Simplify, AnOpenFloorKeepsItsRim) {
    toolMesh mesh = grid(40);  // 3 200 triangles, all in one plane
    std::vector<std::string> changes;
    simplifyOptions options;
    options.maxTriangles = 400;
    const simplifyResult result = simplifyMesh(mesh, options, changes);
    EXPECT_TRUE(result.simplified);
    EXPECT_FALSE(result.closed);
    EXPECT_LE(mesh.triangles.size(), 400u);
    const meshTopology topology = analyseTopology(mesh);
    // 4 sides of 40 edges. Triangulating those 160 rim vertices alone takes 158 triangles, so the
    // budget of 400 is reachable with the rim intact.
    EXPECT_EQ(topology.openEdges.size(), 160u) << "the rim's 160 edges stay as they were";
    double area = 0.0;
    // The z of the cross product is signed: triangles facing +z add to the unit square's area, and
    // a floor turned over would sum to -1.
    for (const auto& t : mesh.triangles)
        area +=
            0.5 *
            cross(mesh.positions[t[1]] - mesh.positions[t[0]], mesh.positions[t[2]] - mesh.positions[t[0]]).z;
    EXPECT_NEAR(area, 1.0, 1e-5);
}

TEST(Simplify, WithinTheBudgetNothingChanges) {
    // 2 * 12 * 7 = 168 triangles, far below the budget.
    toolMesh mesh = sphere(8, 12);
    const auto before = mesh.triangles;
    std::vector<std::string> changes;
    simplifyOptions options;
    options.maxTriangles = 5000;
    const simplifyResult result = simplifyMesh(mesh, options, changes);
    EXPECT_FALSE(result.simplified);
    EXPECT_TRUE(result.closed);
    // Compares indices and order, so even a mere reordering of the triangles fails.
    EXPECT_EQ(mesh.triangles, before);
    EXPECT_TRUE(changes.empty());
}
