// The mend on broken models: each comes out closed and outward by the topology analysis itself
// (every edge used twice, once each way, no part inside out), keeps its volume, and its corner
// normals agree with its windings.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "tests/tools/toolMeshFixture.h"
#include "tools/mend.h"
#include "tools/meshTopology.h"
#include "tools/triangulate.h"

using namespace toolfixture;

namespace {

// Runs models built in code through mendMesh and checks what comes out. The builder functions take
// a box, a grid or a polygon and damage it, and the tables pair a builder with the expected
// outcome, so a new kind of damage needs a builder and a row. mendMesh changes the mesh in place
// and adds lines to a list of changes, so the main test runs analyseTopology on that same mesh
// instead of relying on mendResult alone. The later tests cover a sound model, the wording of the
// reports and a strip that cannot be closed.
constexpr double kVolumeTolerance = 1e-4;

toolMesh unitBox() { return box({0, 0, 0}, {1, 1, 1}); }

// Triangles 10 and 11 make up the top, so taking them out leaves one hole with four edges, which
// two triangles can fill.
toolMesh openBox() {
    toolMesh m = unitBox();
    removeTriangles(m, 10, 2);  // the top
    return m;
}

// Triangles 4 and 5 make up one face, so they still agree with each other but disagree with their
// neighbours along the face's four outer edges.
toolMesh boxWithFlippedFace() {
    toolMesh m = unitBox();
    flip(m, 4);
    flip(m, 5);
    return m;
}

// Two boxes touching along x = y = 1, each closed by its own vertex numbers: what the mend makes of
// two boxes that share the edge's vertices.
toolMesh boxesTouchingAlongAnEdge() {
    toolMesh m = unitBox();
    append(m, box({1, 1, 0}, {2, 2, 1}));
    return m;
}

toolMesh boxesSharingAnEdge() { return unwelded(boxesTouchingAlongAnEdge()); }

toolMesh flatPolygon() {
    // An L, concave, as one flat sheet.
    const std::vector<cVector3f> corners = {{2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}, {0, 0, 0}, {2, 0, 0}};
    std::vector<std::array<std::uint32_t, 3>> pieces;
    // The pieces index into corners, which is why the corners can serve as the mesh's positions
    // unchanged. A fan from the first corner, (2, 1, 0), would cut across the notch at (1, 1, 0).
    triangulatePolygon(corners, pieces);
    toolMesh m;
    m.positions = corners;
    for (const auto& p : pieces) addTriangle(m, p[0], p[1], p[2]);
    return m;
}

toolMesh soupOfIntersectingCubes() {
    toolMesh m = unitBox();
    append(m, box({0.5f, 0.5f, 0.5f}, {1.5f, 1.5f, 1.5f}));
    // Triangles 12 to 23 belong to the second cube, so the first keeps a consistent winding while
    // the second's is mixed.
    for (std::size_t t : {13, 16, 19, 22}) flip(m, t);  // a soup keeps no winding either
    return unwelded(m);
}

// Run with fillHoles on and off: capped, the flat sheet becomes one closed part of volume 0; left
// open, it must be judged not closed.
toolMesh zUpFloor() { return grid(4); }

toolMesh boxWithSlightlyOffCorners() {
    toolMesh m = unwelded(unitBox());
    // The shift depends on the vertex number, so copies of one corner can end up about 3e-7 apart,
    // far inside a weld distance of 1e-5 for a model 1 across.
    for (std::size_t i = 0; i < m.positions.size(); ++i) m.positions[i].x += (i % 3 == 0) ? 2e-7f : -1e-7f;
    return m;
}

toolMesh tJunctionHeldByAZeroAreaTriangle() {
    // The top's second triangle (4, 7, 6) is split at the middle of its diagonal, and a triangle
    // of no area along that diagonal pairs the edges up, as some exporters leave it.
    toolMesh m = unitBox();
    const std::uint32_t mid = static_cast<std::uint32_t>(m.positions.size());
    m.positions.push_back({0.5f, 0.5f, 1.0f});
    removeTriangles(m, 11, 1);
    addTriangle(m, 4, mid, 6);
    addTriangle(m, mid, 7, 6);
    // Its edge 4 to 7 pairs with the top's uncut triangle, and its edges through mid pair with the
    // two halves. Counting edges alone would therefore find nothing wrong.
    m.triangles.push_back({4, 7, mid});
    // The normals are given by hand, because a triangle of no area has no direction to derive them
    // from.
    m.cornerNormals.push_back({cVector3f{0, 0, 1}, cVector3f{0, 0, 1}, cVector3f{0, 0, 1}});
    m.cornerTexCoords.push_back({});
    return m;
}

// The two added triangles cover the cell again facing the other way, so front and back enclose
// nothing: one closed part of volume 0 is expected.
toolMesh doubleSidedSheet() {
    toolMesh m = grid(1);
    addTriangle(m, 0, 3, 1);
    addTriangle(m, 0, 2, 3);
    return m;
}

toolMesh boxWithRepeatedTriangles() {
    toolMesh m = unitBox();
    // The copies start at another corner but keep the winding, so a repeat must be recognised
    // whichever corner comes first.
    for (std::size_t t = 0; t < 4; ++t)
        addTriangle(m, m.triangles[t][1], m.triangles[t][2], m.triangles[t][0]);
    return m;
}

// A box 1000 across whose faces' corners are 3e-3 apart: the tolerance follows the model's size.
toolMesh bigBoxWithCornersApart() {
    toolMesh m = unwelded(box({0, 0, 0}, {1000, 1000, 1000}));
    // At 1e-5 of the size, the weld distance here is about 1e-2, which covers the gap of 3e-3; a
    // fixed distance of 1e-5 would leave the faces apart.
    for (std::size_t i = 0; i < m.positions.size(); ++i) m.positions[i].y += (i % 2 == 0) ? 2e-3f : -1e-3f;
    return m;
}

// A box with a triangle on a corner that is not a number and one whose index is past the end.
toolMesh boxWithBrokenTriangles() {
    toolMesh m = unitBox();
    m.positions.push_back({std::nanf(""), 0.0f, 0.0f});
    // With nine positions the last valid index is 8, the corner that is not a number; index 9 is
    // one past the end.
    m.triangles.push_back({0, 1, 8});
    m.triangles.push_back({0, 1, 9});
    // Keeps one entry of normals and texture coordinates per triangle, since the two triangles
    // were pushed without them.
    m.cornerNormals.resize(m.triangles.size());
    m.cornerTexCoords.resize(m.triangles.size());
    return m;
}

// One row: a builder, the fillHoles setting to run with, and the expected outcome. The volume
// counts only where closed is true, since an open surface encloses none.
struct MendCase {
    const char* name;
    std::function<toolMesh()> make;
    bool fillHoles;
    bool closed;
    std::size_t parts;
    double volume;  // summed over the parts
};

}  // namespace

TEST(Mend, BrokenModelsComeOutClosedAndOutward) {
    const MendCase cases[] = {
        {"an open box", openBox, true, true, 1, 1.0},
        {"a box with one face turned inside out", boxWithFlippedFace, true, true, 1, 1.0},
        {"two boxes sharing an edge", boxesSharingAnEdge, true, true, 2, 2.0},
        // Its cap and the sheet share one triangle, back to back: that pair closes on its own.
        {"a flat concave polygon", flatPolygon, true, true, 2, 0.0},
        {"a soup of intersecting cubes", soupOfIntersectingCubes, true, true, 2, 2.0},
        {"a Z-up floor, capped", zUpFloor, true, true, 1, 0.0},
        {"a Z-up floor, left open", zUpFloor, false, false, 1, 0.0},
        {"a box with corners a little apart", boxWithSlightlyOffCorners, true, true, 1, 1.0},
        {"a T-junction held by a zero-area triangle", tJunctionHeldByAZeroAreaTriangle, true, true, 1, 1.0},
        {"a box with repeated triangles", boxWithRepeatedTriangles, true, true, 1, 1.0},
        {"a big box with corners a little apart", bigBoxWithCornersApart, true, true, 1, 1e9},
        {"a box with broken triangles", boxWithBrokenTriangles, true, true, 1, 1.0},
        {"an inside-out box",
         [] {
             toolMesh m = unitBox();
             for (std::size_t t = 0; t < 12; ++t) flip(m, t);
             return m;
         },
         true, true, 1, 1.0},
    };
    for (const MendCase& c : cases) {
        SCOPED_TRACE(c.name);
        toolMesh mesh = c.make();
        std::vector<std::string> changes;
        mendOptions options;
        options.fillHoles = c.fillHoles;
        const mendResult result = mendMesh(mesh, options, changes);
        EXPECT_EQ(result.closed, c.closed) << result.verdict;
        EXPECT_EQ(result.closed, result.verdict.rfind("closed", 0) == 0) << result.verdict;
        EXPECT_EQ(result.triangles, mesh.triangles.size());
        ASSERT_EQ(mesh.cornerNormals.size(), mesh.triangles.size());
        ASSERT_EQ(mesh.cornerTexCoords.size(), mesh.triangles.size());

        const meshTopology topology = analyseTopology(mesh);
        EXPECT_EQ(topology.overusedEdges.size(), 0u);
        EXPECT_EQ(topology.againstCount, 0u);
        EXPECT_EQ(topology.degenerate.size(), 0u) << "a triangle of no area was left or made";
        EXPECT_EQ(topology.openEdges.empty(), c.closed);
        ASSERT_EQ(topology.parts.size(), c.parts);
        double volume = 0.0;
        for (const meshPart& part : topology.parts) {
            EXPECT_EQ(part.closed, c.closed);
            EXPECT_GE(part.signedVolume, -kVolumeTolerance) << "a part is inside out";
            volume += part.signedVolume;
        }
        if (c.closed && c.volume == 0.0) {
            EXPECT_NEAR(volume, 0.0, kVolumeTolerance);
        } else if (c.closed) {
            EXPECT_NEAR(volume / c.volume, 1.0, kVolumeTolerance);
        }
        EXPECT_EQ(closureOf(mesh).sound(), c.closed);

        for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
            const auto& tri = mesh.triangles[t];
            const cVector3f face = cross(mesh.positions[tri[1]] - mesh.positions[tri[0]],
                                         mesh.positions[tri[2]] - mesh.positions[tri[0]]);
            const auto& n = mesh.cornerNormals[t];
            EXPECT_GT(dot(n[0] + n[1] + n[2], face), 0.0f) << "triangle " << t << "'s normals point inward";
        }
        if (c.closed) {
            EXPECT_FALSE(changes.empty()) << "mended, but nothing reported";
        }
    }
}

TEST(Mend, AClosedModelIsLeftAsItWas) {
    // Closed parts that touch, each closed by its own numbers, are what the mend makes; a sheet and
    // its twin back to back is closed too (of no volume), and what the mend would make of it is itself.
    const std::pair<const char*, toolMesh> cases[] = {
        {"a sphere", sphere(8, 12)},
        {"two boxes touching along an edge, each closed by its numbers", boxesTouchingAlongAnEdge()},
        {"a double-sided sheet", doubleSidedSheet()}};
    for (const auto& [name, closedMesh] : cases) {
        SCOPED_TRACE(name);
        toolMesh mesh = closedMesh;
        std::vector<std::string> changes;
        const mendResult result = mendMesh(mesh, mendOptions{}, changes);
        EXPECT_TRUE(result.closed);
        EXPECT_TRUE(changes.empty()) << changes.front();
        EXPECT_EQ(mesh.triangles, closedMesh.triangles);
        EXPECT_EQ(mesh.positions.size(), closedMesh.positions.size());
    }
}

TEST(Mend, ReportsWhatItDid) {
    // The lines a user reads, for the kinds of change the table above makes.
    struct ReportCase {
        const char* name;
        std::function<toolMesh()> make;
        const char* line;
    };
    // The numbers follow from the builders: 12 unwelded triangles have 36 vertices for 8 corners,
    // so 28 are welded away, and a shared edge has two ends, so 2 vertices are split.
    const ReportCase cases[] = {
        {"hole", openBox, "filled 1 hole with 2 triangles"},
        {"flipped face", boxWithFlippedFace, "turned 2 triangles round to agree with their neighbours"},
        {"weld", [] { return unwelded(unitBox()); },
         "welded 28 vertices within 1e-05 of the model's size onto another at the same place"},
        {"shared edge", boxesSharingAnEdge,
         "separated the sheets meeting at 1 edge shared by more than two triangles (2 vertices split)"},
        {"T-junction", tJunctionHeldByAZeroAreaTriangle,
         "stitched 1 zero-area triangle into the triangle across their long edge (a T-junction)"},
        {"repeats", boxWithRepeatedTriangles, "dropped 4 repeated triangles"},
        {"broken", boxWithBrokenTriangles,
         "dropped 2 triangles with a corner out of range or not a finite number"},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.name);
        toolMesh mesh = c.make();
        std::vector<std::string> changes;
        mendMesh(mesh, mendOptions{}, changes);
        // Matches a whole line exactly, wherever it stands in the list; other changes may be
        // reported beside it.
        EXPECT_NE(std::find(changes.begin(), changes.end(), c.line), changes.end())
            << (changes.empty() ? std::string("(none)") : changes.front());
    }
}

TEST(Mend, WhatCannotBeClosedIsSaid) {
    // A Moebius strip has no inside: no turning makes its windings agree.
    toolMesh mesh;
    const int n = 12;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * pi * i / n, twist = a / 2;
        for (int side = -1; side <= 1; side += 2) {
            const double r = 2 + 0.5 * side * std::cos(twist);
            mesh.positions.push_back(
                {float(r * std::cos(a)), float(0.5 * side * std::sin(twist)), float(r * std::sin(a))});
        }
    }
    for (int i = 0; i < n; ++i) {
        std::uint32_t a0 = 2 * i, a1 = 2 * i + 1, b0 = 2 * ((i + 1) % n), b1 = 2 * ((i + 1) % n) + 1;
        if (i == n - 1) std::swap(b0, b1);  // the half twist joins the strip to itself the other way up
        addTriangle(mesh, a0, b0, b1);
        addTriangle(mesh, a0, b1, a1);
    }
    std::vector<std::string> changes;
    mendOptions options;
    options.fillHoles = false;
    const mendResult result = mendMesh(mesh, options, changes);
    EXPECT_FALSE(result.closed);
    EXPECT_EQ(result.remaining.twistedParts, 1u);
    EXPECT_NE(result.verdict.find("no inside and outside"), std::string::npos) << result.verdict;
}

TEST(Mend, AWeldTheSeparationUndoesIsNotReported) {
    // Mended again at equal places only (as after placing), touching boxes with a triangle twice:
    // the vertices that keep the boxes apart are joined and split again, which changes nothing the
    // output shows; only the dropped triangle is said.
    toolMesh mesh = boxesTouchingAlongAnEdge();
    addTriangle(mesh, mesh.triangles[0][1], mesh.triangles[0][2], mesh.triangles[0][0]);
    mendOptions equalPlaces;
    equalPlaces.weldTolerance = 0.0;
    std::vector<std::string> changes;
    const mendResult result = mendMesh(mesh, equalPlaces, changes);
    EXPECT_TRUE(result.closed);
    EXPECT_EQ(changes, std::vector<std::string>{"dropped 1 repeated triangle"});
    EXPECT_EQ(mesh.positions.size(), boxesTouchingAlongAnEdge().positions.size());
}
