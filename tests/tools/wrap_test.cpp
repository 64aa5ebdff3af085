// The envelope: whatever goes in (a soup with holes and wrong windings, a bare sheet), a closed
// outward 2-manifold comes out, about one voxel off the original surface.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/tools/toolMeshFixture.h"
#include "tools/meshTopology.h"
#include "tools/wrap.h"

using namespace toolfixture;

namespace {

void expectClosedAndOutward(const toolMesh& mesh) {
    const meshTopology topology = analyseTopology(mesh);
    EXPECT_EQ(topology.openEdges.size(), 0u);
    EXPECT_EQ(topology.overusedEdges.size(), 0u);
    EXPECT_EQ(topology.againstCount, 0u);
    for (const meshPart& part : topology.parts) {
        EXPECT_TRUE(part.closed);
        EXPECT_GT(part.signedVolume, 0.0);
    }
}

double volumeOf(const toolMesh& mesh) {
    double volume = 0.0;
    for (const meshPart& part : analyseTopology(mesh).parts) volume += part.signedVolume;
    return volume;
}

// A two-storey house of thin parts, as a building model comes: floor slabs 0.3 and walls 0.4 thick on a
// grid of four rooms by four, each wall with a doorway and a lintel over it, every part a box of
// its own. 10 across and 6 high.
toolMesh house() {
    toolMesh m;
    const float width = 10.0f, wall = 0.4f, door = 0.45f;
    for (int storey = 0; storey < 2; ++storey) {
        const float y = 3.0f * storey, floorTop = y + 0.3f, top = y + 3.0f, lintel = y + 2.2f;
        append(m, box({0, y, 0}, {width, floorTop, width}));
        for (int line = 0; line <= 4; ++line) {
            const float p = line * width / 4;
            for (int room = 0; room < 4; ++room) {
                const float a = room * width / 4, b = (room + 1) * width / 4, mid = (a + b) / 2;
                append(m, box({p, floorTop, a}, {p + wall, top, mid - door}));
                append(m, box({p, floorTop, mid + door}, {p + wall, top, b}));
                append(m, box({p, lintel, mid - door}, {p + wall, top, mid + door}));
                append(m, box({a, floorTop, p}, {mid - door, top, p + wall}));
                append(m, box({mid + door, floorTop, p}, {b, top, p + wall}));
                append(m, box({mid - door, lintel, p}, {mid + door, top, p + wall}));
            }
        }
    }
    return m;
}

}  // namespace

// Where the two sides of a gap about two voxels wide meet, the mesher's sheets touch along edges
// that the thinning cannot take away: the house's envelope was 7.5 times that at 50 voxels across
// at 70. Made again from a signed field there, neighbouring details give like counts.
TEST(Wrap, ABuildingOfThinPartsGivesLikeCountsAtNeighbouringDetails) {
    std::size_t fewest = ~std::size_t{0}, most = 0;
    for (int detail : {50, 70}) {
        SCOPED_TRACE(detail);
        toolMesh mesh = house();
        std::vector<std::string> changes;
        wrapOptions options;
        options.detail = detail;
        const wrapResult result = wrapMesh(mesh, options, changes);
        ASSERT_TRUE(result.wrapped) << result.verdict;
        EXPECT_TRUE(result.closed) << result.verdict;
        expectClosedAndOutward(mesh);
        fewest = std::min(fewest, result.trianglesAfter);
        most = std::max(most, result.trianglesAfter);
    }
    EXPECT_LT(most, 3 * fewest) << "from " << fewest << " to " << most << " triangles";
}

TEST(Wrap, ABrokenSoupBecomesOneClosedSolid) {
    // Two overlapping cubes as loose triangles, two of them turned round.
    toolMesh mesh = box({0, 0, 0}, {1, 1, 1});
    append(mesh, box({0.5f, 0.5f, 0.5f}, {1.5f, 1.5f, 1.5f}));
    flip(mesh, 3);
    flip(mesh, 17);
    mesh = unwelded(mesh);
    std::vector<std::string> changes;
    wrapOptions options;
    options.detail = 48;  // a voxel of 1/32
    const wrapResult result = wrapMesh(mesh, options, changes);
    ASSERT_TRUE(result.wrapped) << result.verdict;
    EXPECT_TRUE(result.closed) << result.verdict;
    EXPECT_EQ(result.verdict, "closed, every edge used once in each direction, wound outward");
    expectClosedAndOutward(mesh);
    EXPECT_EQ(analyseTopology(mesh).parts.size(), 1u) << "the overlap joins the two into one";
    // The union is 1.875; one voxel (1/32) all round adds about a fifth, less at the rounded edges.
    EXPECT_GT(volumeOf(mesh), 1.875);
    EXPECT_LT(volumeOf(mesh), 1.875 * 1.25);
    EXPECT_TRUE(mesh.cornerNormals.empty() && mesh.cornerTexCoords.empty());
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].rfind("wrapped 24 triangles in a closed envelope of ", 0), 0u) << changes[0];
}

TEST(Wrap, ABareSheetBecomesAThinClosedSlab) {
    toolMesh mesh = grid(3);
    std::vector<std::string> changes;
    wrapOptions options;
    options.detail = 40;
    const wrapResult result = wrapMesh(mesh, options, changes);
    ASSERT_TRUE(result.wrapped);
    EXPECT_TRUE(result.closed) << result.verdict;
    expectClosedAndOutward(mesh);
    // About two voxels thick over the unit square (and a little beyond its rim).
    EXPECT_GT(volumeOf(mesh), 1.5 / 40);
    EXPECT_LT(volumeOf(mesh), 3.0 / 40);
}

TEST(Wrap, AModelWithNoSizeIsLeftAlone) {
    toolMesh mesh;
    mesh.positions = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    mesh.triangles = {{0, 1, 2}};
    std::vector<std::string> changes;
    const wrapResult result = wrapMesh(mesh, wrapOptions{}, changes);
    EXPECT_FALSE(result.wrapped);
    EXPECT_EQ(result.verdict, "not wrapped: the model has no size");
    EXPECT_EQ(mesh.triangles.size(), 1u);
    EXPECT_TRUE(changes.empty());
}

TEST(Wrap, SaysWhatItIsDoingOnceItTakesAWhile) {
    // The quiet first second made zero, so a quick wrap shows the lines a slow one would.
    toolMesh mesh = grid(2);
    std::vector<std::string> lines, changes;
    wrapOptions options;
    options.detail = 16;
    options.quietSeconds = 0.0;
    options.progress = [&](const std::string& line) { lines.push_back(line); };
    wrapMesh(mesh, options, changes);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "wrapping: distance field");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "wrapping: meshing the surface"), lines.end());
    EXPECT_EQ(lines.back().rfind("wrapping: done in ", 0), 0u) << lines.back();

    // While the quiet spell lasts nothing is said (an hour here, so that no machine, however
    // loaded, runs past it).
    lines.clear();
    mesh = grid(2);
    options.quietSeconds = 3600.0;
    wrapMesh(mesh, options, changes);
    EXPECT_TRUE(lines.empty()) << lines.front();
}
