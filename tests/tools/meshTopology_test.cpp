// What the topology analysis calls closed: surfaces that only touch along an edge pair up there
// and stay closed; a third sheet on an edge does not; copies of a vertex are one corner by place
// and two by number.

#include <gtest/gtest.h>

#include "tests/tools/toolMeshFixture.h"
#include "tools/meshTopology.h"

using namespace toolfixture;

namespace {

toolMesh boxesTouchingAlongAnEdge(bool shareVertices) {
    toolMesh m = box({0, 0, 0}, {1, 1, 1});
    toolMesh other = box({1, 1, 0}, {2, 2, 1});
    if (!shareVertices) {
        append(m, other);
        return m;
    }
    // The second box's corners 0 and 4 are the first box's 3 and 7.
    append(m, other);
    for (auto& t : m.triangles)
        for (std::uint32_t& v : t) v = v == 8 ? 3 : v == 12 ? 7 : v;
    return m;
}

struct TopologyCase {
    const char* name;
    toolMesh mesh;
    edgeMatch match;
    std::size_t parts, closedParts, overused, touching;
};

}  // namespace

TEST(MeshTopology, TouchingSurfacesAreClosedAndAThirdSheetIsNot) {
    toolMesh fin = box({0, 0, 0}, {1, 1, 1});
    fin.positions.push_back({1.5f, 1.5f, 0.5f});
    addTriangle(fin, 3, 7, 8);  // a one-sided fin on the box's edge from corner 3 to 7
    const TopologyCase cases[] = {
        {"two boxes on shared vertices", boxesTouchingAlongAnEdge(true), edgeMatch::byPosition, 2, 2, 0, 1},
        {"two boxes on vertices of their own, by place", boxesTouchingAlongAnEdge(false),
         edgeMatch::byPosition, 2, 2, 0, 1},
        {"two boxes on vertices of their own, by number", boxesTouchingAlongAnEdge(false), edgeMatch::byIndex,
         2, 2, 0, 0},
        {"a box with a fin on an edge", fin, edgeMatch::byPosition, 2, 0, 1, 0},
    };
    for (const TopologyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const meshTopology topology = analyseTopology(c.mesh, c.match);
        ASSERT_EQ(topology.parts.size(), c.parts);
        std::size_t closed = 0;
        for (const meshPart& part : topology.parts) {
            closed += part.closed ? 1 : 0;
            if (part.closed) {
                EXPECT_NEAR(part.signedVolume, 1.0, 1e-6);
            }
        }
        EXPECT_EQ(closed, c.closedParts);
        EXPECT_EQ(topology.overusedEdges.size(), c.overused);
        EXPECT_EQ(topology.touchingEdges, c.touching);
        EXPECT_TRUE(topology.openEdges.empty() || c.closedParts < c.parts);
    }
}

TEST(MeshTopology, CopiesOfAVertexAreOneByPlaceAndTwoByNumber) {
    // A box whose top corner 7 is copied for the top face only: by place it is closed, by number
    // the top's edges to the copy are open.
    toolMesh mesh = box({0, 0, 0}, {1, 1, 1});
    mesh.positions.push_back(mesh.positions[7]);
    for (std::size_t t = 10; t < 12; ++t)
        for (std::uint32_t& v : mesh.triangles[t]) v = v == 7 ? 8 : v;
    EXPECT_TRUE(analyseTopology(mesh).openEdges.empty());
    EXPECT_EQ(analyseTopology(mesh, edgeMatch::byIndex).openEdges.size(), 4u);
}
