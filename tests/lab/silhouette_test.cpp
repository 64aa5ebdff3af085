// Edge adjacency and the silhouette search, without GL. The silhouette's walls are checked against
// the demo's wall set with its cancelling pairs taken out, worked out here by counting the walls of
// every edge of every lit face by position.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "lab/core/silhouette.h"
#include "shadow/shadowVolume.h"
#include "tests/support/meshFixture.h"

namespace {

using BorrowedMesh = meshfixture::BorrowedMesh<objFile>;

// The corners of a unit box, and its twelve faces wound counter-clockwise seen from outside.
const std::vector<cVector3f> kBoxCorners = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                                            {-1, -1, 1},  {1, -1, 1},  {-1, 1, 1},  {1, 1, 1}};
const std::vector<std::array<int, 3>> kBoxFaces = {{1, 3, 7}, {1, 7, 5}, {0, 4, 6}, {0, 6, 2},
                                                   {2, 6, 7}, {2, 7, 3}, {0, 1, 5}, {0, 5, 4},
                                                   {4, 5, 7}, {4, 7, 6}, {0, 2, 3}, {0, 3, 1}};

// The same box with three vertices of its own per face, as a model with split seams has: same
// places, other vertex numbers.
BorrowedMesh splitBox() {
    std::vector<cVector3f> positions;
    std::vector<std::array<int, 3>> faces;
    for (const auto& f : kBoxFaces) {
        const int base = static_cast<int>(positions.size());
        for (int j = 0; j < 3; ++j) positions.push_back(kBoxCorners[f[j]]);
        faces.push_back({base, base + 1, base + 2});
    }
    return BorrowedMesh(positions, faces);
}

std::size_t unpairedEdges(const edgeAdjacency& adjacency) {
    std::size_t count = 0;
    for (std::int32_t n : adjacency.neighbour) count += n < 0;
    return count;
}

using Place = std::tuple<float, float, float>;
Place placeOf(const cVector3f& p) { return {p.x, p.y, p.z}; }

// The demo's walls with each pair on the same two places in opposite directions taken out: what
// its stencil count sees. Returned as directed place pairs with their multiplicity.
std::map<std::pair<Place, Place>, int> demoNetWalls(const objFile& mesh, const cVector3f& light) {
    std::map<std::pair<Place, Place>, int> walls;
    for (std::uint32_t f = 0; f < mesh.faceCount; ++f) {
        const std::int32_t* v = mesh.faces[f].vertexIndex;
        if (!faceSeesLight(mesh.vertices[v[0]].worldPos, mesh.vertices[v[1]].worldPos,
                           mesh.vertices[v[2]].worldPos, light))
            continue;
        for (int j = 0; j < 3; ++j) {
            const Place a = placeOf(mesh.vertices[v[j]].worldPos),
                        b = placeOf(mesh.vertices[v[(j + 1) % 3]].worldPos);
            auto opposite = walls.find({b, a});
            if (opposite != walls.end() && opposite->second > 0) {
                if (--opposite->second == 0) walls.erase(opposite);
            } else {
                ++walls[{a, b}];
            }
        }
    }
    return walls;
}

// The silhouette's walls as directed place pairs, netted the same way when `net`.
std::map<std::pair<Place, Place>, int> silhouetteWalls(const objFile& mesh, const silhouetteSet& found,
                                                       bool net) {
    std::map<std::pair<Place, Place>, int> walls;
    for (std::size_t e = 0; e < found.edges.size(); e += 2) {
        const Place a = placeOf(mesh.vertices[found.edges[e]].worldPos);
        const Place b = placeOf(mesh.vertices[found.edges[e + 1]].worldPos);
        auto opposite = walls.find({b, a});
        if (net && opposite != walls.end()) {
            if (--opposite->second == 0) walls.erase(opposite);
        } else {
            ++walls[{a, b}];
        }
    }
    return walls;
}

}  // namespace

TEST(EdgeAdjacency, PairsEdgesByPositionAndLeavesOddOnesUnpaired) {
    BorrowedMesh shared(kBoxCorners, kBoxFaces);
    BorrowedMesh split = splitBox();
    BorrowedMesh lone({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    // Three faces on the edge 0-1: none of its uses has a partner.
    BorrowedMesh fin({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}},
                     {{0, 1, 2}, {1, 0, 3}, {1, 0, 4}});
    // Two faces running the shared edge the same way (one of them wound inside out).
    BorrowedMesh flipped({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}}, {{0, 1, 2}, {0, 1, 3}});

    struct Case {
        const char* name;
        const objFile& mesh;
        std::size_t unpaired;
    };
    const Case cases[] = {
        {"closed box, shared vertices", shared.mesh, 0},
        {"closed box, a vertex per corner", split.mesh, 0},
        {"lone triangle", lone.mesh, 3},
        {"edge of three faces", fin.mesh, 9},
        {"edge run the same way twice", flipped.mesh, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const edgeAdjacency adjacency = buildEdgeAdjacency(c.mesh);
        EXPECT_TRUE(adjacency.matches(c.mesh));
        EXPECT_EQ(unpairedEdges(adjacency), c.unpaired);
    }
    const edgeAdjacency split2 = buildEdgeAdjacency(split.mesh);
    // Face 0 (1 3 7) and face 1 (1 7 5) share the edge 7 -> 1 / 1 -> 7: corner 2 of face 0 and corner 0 of
    // face 1.
    EXPECT_EQ(split2.neighbour[2], 1);
    EXPECT_EQ(split2.neighbour[3], 0);
}

TEST(Silhouette, FindsExactlyTheDemoWallsThatDoNotCancel) {
    meshfixture::OwnedMesh<objFile> sphere;
    meshfixture::buildSphere(sphere.mesh, 24, 13, 2.0f);
    BorrowedMesh split = splitBox();
    BorrowedMesh fin({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}},
                     {{0, 1, 2}, {1, 0, 3}, {1, 0, 4}});

    struct Case {
        const char* name;
        const objFile& mesh;
        cVector3f light;
        bool closed;  // then no wall of the silhouette cancels another
    };
    const Case cases[] = {
        {"sphere lit from above", sphere.mesh, {0.3f, 9.0f, -0.2f}, true},
        {"sphere lit from close by", sphere.mesh, {2.5f, 1.0f, 0.5f}, true},
        {"split box lit at a corner", split.mesh, {4.0f, 5.0f, 3.0f}, true},
        {"split box lit face on", split.mesh, {0.0f, 6.0f, 0.0f}, true},
        {"three faces on one edge", fin.mesh, {0.2f, 0.3f, 5.0f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const edgeAdjacency adjacency = buildEdgeAdjacency(c.mesh);
        silhouetteSet found;
        found.reserveFor(c.mesh);
        findSilhouette(c.mesh, adjacency, c.light, found);
        const auto expected = demoNetWalls(c.mesh, c.light);
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(silhouetteWalls(c.mesh, found, true), expected);
        if (c.closed) {
            EXPECT_EQ(silhouetteWalls(c.mesh, found, false), expected);
        }

        std::vector<std::uint32_t> every;
        listEveryLitEdge(c.mesh, found, every);
        EXPECT_EQ(every.size(), 6 * found.litFaces.size());
    }
}

TEST(Silhouette, ASphereLitFromAfarHasOneRingOfEdgesAndNeverGrowsItsArrays) {
    meshfixture::OwnedMesh<objFile> sphere;
    meshfixture::buildSphere(sphere.mesh, 40, 21, 1.0f);
    const edgeAdjacency adjacency = buildEdgeAdjacency(sphere.mesh);
    silhouetteSet found;
    found.reserveFor(sphere.mesh);
    const std::uint32_t* edges = found.edges.data();
    const std::size_t capacity = found.edges.capacity();

    for (const cVector3f light :
         {cVector3f{0, 500, 0}, cVector3f{300, 10, 7}, cVector3f{0.0f, 1.0001f, 0.0f}}) {
        findSilhouette(sphere.mesh, adjacency, light, found);
        // A closed convex mesh: the silhouette is one loop, each vertex on it starting one wall.
        std::map<std::uint32_t, int> starts, ends;
        for (std::size_t e = 0; e < found.edges.size(); e += 2)
            ++starts[found.edges[e]], ++ends[found.edges[e + 1]];
        EXPECT_EQ(starts, ends);
        for (const auto& s : starts) EXPECT_EQ(s.second, 1);
        EXPECT_GE(found.wallCount(), 3u);
    }
    EXPECT_EQ(found.edges.data(), edges) << "the search reallocated";
    EXPECT_EQ(found.edges.capacity(), capacity);

    // Arrays made for another mesh find nothing rather than read past this one's.
    meshfixture::OwnedMesh<objFile> small;
    meshfixture::buildSphere(small.mesh, 3, 3, 1.0f);
    findSilhouette(small.mesh, adjacency, {0, 5, 0}, found);
    EXPECT_TRUE(found.edges.empty());
    EXPECT_TRUE(found.litFaces.empty());
}
