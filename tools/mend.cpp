// The mend in order, its verdict and its report lines.

#include "tools/mend.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

#include "tools/meshTopology.h"
#include "tools/mendSteps.h"
#include "tools/report.h"

using namespace mendstep;

namespace {

// What the mend leaves, in the one verdict. `mended`: the closed parts wound inside out have since
// been turned (and the triangles that ran against their neighbours before them), so only what
// turning cannot mend counts.
closure judge(const meshTopology& topology, bool mended) {
    closure c = closureOf(topology, edgeMatch::byIndex);
    if (mended) c.againstNeighbours = c.inwardParts = 0;
    return c;
}

void describe(const mendResult& r, const mendOptions& options, std::vector<std::string>& changes) {
    if (r.droppedBroken > 0)
        changes.push_back("dropped " + countOf(r.droppedBroken, "triangle", "triangles") +
                          " with a corner out of range or not a finite number");
    if (r.verticesWelded > 0) {
        char tolerance[32];
        std::snprintf(tolerance, sizeof tolerance, "%g", options.weldTolerance);
        changes.push_back("welded " + countOf(r.verticesWelded, "vertex", "vertices") + " within " +
                          tolerance + " of the model's size onto another at the same place");
    }
    if (r.droppedCollapsed > 0)
        changes.push_back("dropped " + countOf(r.droppedCollapsed, "triangle", "triangles") +
                          " whose corners welded together");
    if (r.stitchedZeroArea > 0)
        changes.push_back("stitched " +
                          countOf(r.stitchedZeroArea, "zero-area triangle", "zero-area triangles") +
                          " into the triangle across their long edge (a T-junction)");
    if (r.droppedZeroArea > 0)
        changes.push_back("dropped " +
                          countOf(r.droppedZeroArea, "zero-area triangle", "zero-area triangles"));
    if (r.droppedRepeats > 0)
        changes.push_back("dropped " + countOf(r.droppedRepeats, "repeated triangle", "repeated triangles"));
    if (r.droppedOppositePairs > 0)
        changes.push_back(
            "dropped " + countOf(r.droppedOppositePairs, "pair", "pairs") +
            " of coincident triangles facing opposite ways on the surface (a double wall or fin)");
    if (r.oneSidedSheets > 0)
        changes.push_back("kept one side of " +
                          countOf(r.oneSidedSheets, "double-sided triangle", "double-sided triangles"));
    if (r.overusedEdges > 0 || r.verticesSplit > 0)
        changes.push_back("separated the sheets meeting at " + countOf(r.overusedEdges, "edge", "edges") +
                          " shared by more than two triangles" + " (" +
                          countOf(r.verticesSplit, "vertex", "vertices") + " split)");
    if (r.flipped > 0)
        changes.push_back("turned " + countOf(r.flipped, "triangle", "triangles") +
                          " round to agree with their neighbours");
    if (r.holesFilled > 0)
        changes.push_back("filled " + countOf(r.holesFilled, "hole", "holes") + " with " +
                          countOf(r.capTriangles, "triangle", "triangles"));
    if (r.turnedOutward > 0)
        changes.push_back("turned " + countOf(r.turnedOutward, "closed part", "closed parts") +
                          " outward: wound inside out");
}

}  // namespace

// An unused far-off vertex would still be written, and could overflow the writer's numbers.
void dropUnusedPositions(toolMesh& m) {
    std::vector<std::uint32_t> newIndex(m.positions.size(), kNone);
    for (const triangle& t : m.triangles)
        for (std::uint32_t v : t) newIndex[v] = 0;
    std::uint32_t count = 0;
    for (std::size_t v = 0; v < newIndex.size(); ++v)
        if (newIndex[v] != kNone) {
            m.positions[count] = m.positions[v];
            newIndex[v] = count++;
        }
    m.positions.resize(count);
    for (triangle& t : m.triangles)
        for (std::uint32_t& v : t) v = newIndex[v];
}

namespace {

// Positions in the order the triangles first use them, which is how the writer numbers them and
// so how a second conversion reads them back.
void numberByFirstUse(toolMesh& m) {
    std::vector<std::uint32_t> newIndex(m.positions.size(), kNone);
    std::vector<cVector3f> positions;
    positions.reserve(m.positions.size());
    for (triangle& t : m.triangles)
        for (std::uint32_t& v : t) {
            if (newIndex[v] == kNone) {
                newIndex[v] = static_cast<std::uint32_t>(positions.size());
                positions.push_back(m.positions[v]);
            }
            v = newIndex[v];
        }
    m.positions.swap(positions);
}

// Whether separating the sheets would split a vertex of the mesh (numbered as it is written).
bool separatesFurther(const toolMesh& mesh) {
    toolMesh copy;
    copy.positions = mesh.positions;
    copy.triangles = mesh.triangles;
    numberByFirstUse(copy);
    mendResult trial;
    separateSheets(copy, trial);
    return trial.verticesSplit > 0;
}

// Whether the mesh is closed and outward by its own vertex numbers already (or open where it may
// be), every corner in range and finite, no triangle without area: then what the mend makes of it is itself
// (a weld would only join the vertices that keep touching parts apart, for the sheets to be separated again),
// so that mending a mended mesh (convert's own output read back) changes nothing. `suspect`: it
// holds what the mend may still take apart (see mendOnce).
bool closedByNumber(const toolMesh& mesh, const mendOptions& options, mendResult& r, bool& suspect) {
    if (mesh.triangles.empty()) return false;
    for (const triangle& t : mesh.triangles)
        for (std::uint32_t v : t) {
            if (v >= mesh.positions.size()) return false;
            const cVector3f& p = mesh.positions[v];
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
        }
    const meshTopology topology = analyseTopology(mesh, edgeMatch::byIndex);
    const closure shape = closureOf(topology, edgeMatch::byIndex);
    if (!topology.degenerate.empty()) return false;
    // Open is as the mend leaves it when holes are not to be filled (a floor), as long as what is
    // open is nothing the mend would turn or separate. An edge still shared by more than two
    // triangles once the sheets were separated is one whose sheets meet again round both of its
    // ends: separating them once more splits no vertex.
    const bool openAsAsked = !shape.sound() && !options.fillHoles && shape.parts > 0 &&
                             shape.againstNeighbours == 0 && shape.twistedParts == 0 &&
                             shape.inwardParts == 0;
    const bool separated = shape.overusedEdges == 0 && topology.touchingEdges == 0;
    if (!shape.sound() && !(openAsAsked && (separated || !separatesFurther(mesh)))) return false;
    r.remaining = shape;
    // A triangle twice (either way round) is a fin, a double wall or a sheet and its twin.
    std::vector<triangle> corners = mesh.triangles;
    for (triangle& t : corners) std::sort(t.begin(), t.end());
    std::sort(corners.begin(), corners.end());
    suspect = (topology.touchingEdges > 0 && !openAsAsked) ||
              std::adjacent_find(corners.begin(), corners.end()) != corners.end();
    return true;
}

// The same triangles by place, in any order and from any corner, on as many vertices: what a
// mend made of it differs in its vertex numbers at most, and the writer numbers them anew.
bool sameSurface(const toolMesh& a, const toolMesh& b) {
    if (a.positions.size() != b.positions.size() || a.triangles.size() != b.triangles.size()) return false;
    using placed = std::array<float, 9>;
    auto sorted = [](const toolMesh& m) {
        std::vector<placed> out;
        out.reserve(m.triangles.size());
        for (const triangle& t : m.triangles) {
            std::array<std::array<float, 3>, 3> corners;
            for (int k = 0; k < 3; ++k) {
                const cVector3f& p = m.positions[t[k]];
                corners[k] = {p.x == 0.0f ? 0.0f : p.x, p.y == 0.0f ? 0.0f : p.y, p.z == 0.0f ? 0.0f : p.z};
            }
            // From its least corner, keeping the winding.
            std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end()), corners.end());
            placed key;
            for (int k = 0; k < 9; ++k) key[k] = corners[k / 3][k % 3];
            out.push_back(key);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    return sorted(a) == sorted(b);
}

// The mend in order, on a mesh that needs it.
mendResult mendAll(toolMesh& mesh, const mendOptions& options, std::vector<std::string>& changes) {
    mendResult r;
    weldStage(mesh, options, r);
    stitchZeroArea(mesh, r);
    dropRepeats(mesh, r);

    // Each round separates touching sheets, makes windings agree and caps holes, then looks again:
    // a cap can land on an edge the surface already has (a diagonal of the hole that the model
    // also joins elsewhere), and turning triangles round can change how the sheets at an edge
    // pair up. A clean model is looked at once.
    meshTopology topology = analyseTopology(mesh, edgeMatch::byIndex);
    for (int round = 0; round < 4; ++round) {
        const std::size_t flippedBefore = r.flipped;
        if (!topology.overusedEdges.empty() || topology.touchingEdges > 0) {
            // Surfaces that only touch along an edge get vertices of their own, so each is a
            // 2-manifold by its indices, as a simplifier needs. A hole's rim that touches itself
            // at a point keeps its one vertex there: the walk round the hole caps each loop alone.
            separateSheets(mesh, r);
            topology = analyseTopology(mesh, edgeMatch::byIndex);
        }
        if (topology.againstCount > 0) {
            agreeWithNeighbours(mesh, topology, r);
            topology = analyseTopology(mesh, edgeMatch::byIndex);
        }
        if (round == 3) break;
        // Left open (a floor), the surface is looked at again only when turned triangles may pair
        // up otherwise at an edge that is still overused.
        if (!options.fillHoles) {
            if (r.flipped == flippedBefore || topology.overusedEdges.empty()) break;
            continue;
        }
        if (topology.openEdges.empty()) break;
        fillHoles(mesh, topology, r);
        topology = analyseTopology(mesh, edgeMatch::byIndex);
    }
    // Turning a whole part keeps it closed, but where it touches another along an edge the two
    // may no longer pair up round that edge, and the parts may come out joined otherwise: look
    // again there, turn what is still inside out, and judge from a fresh look.
    bool turnedSinceLook = false;
    for (int look = 0; look < 3 && options.turnOutward; ++look) {
        const std::size_t turnedBefore = r.turnedOutward;
        turnOutward(mesh, topology, r);
        if (r.turnedOutward == turnedBefore) break;
        turnedSinceLook = true;
        if (topology.touchingEdges == 0) break;
        topology = analyseTopology(mesh, edgeMatch::byIndex);
        turnedSinceLook = false;
    }
    dropUnusedPositions(mesh);

    r.remaining = judge(topology, turnedSinceLook);
    r.closed = r.remaining.sound();
    r.verdict = describeClosure(r.remaining);
    r.triangles = mesh.triangles.size();
    // Welded at equal places only, a vertex joined and then split again to keep touching sheets
    // apart is as it was: the report says only what the mesh differs by.
    mendResult said = r;
    if (options.weldTolerance == 0.0) {
        const std::size_t undone = std::min(said.verticesWelded, said.verticesSplit);
        said.verticesWelded -= undone, said.verticesSplit -= undone;
        if (said.verticesSplit == 0) said.overusedEdges = 0;
    }
    describe(said, options, changes);
    return r;
}

}  // namespace

namespace {

// One mend, or none for a mesh that is closed by its own numbers already: left as it is, unless
// it holds what the mend would still take apart (parts touching along an edge, which get vertices
// of their own; a triangle twice, a fin) and the mend makes something else of it.
mendResult mendOnce(toolMesh& mesh, const mendOptions& options, std::vector<std::string>& changes) {
    mendResult left;
    left.verticesBefore = mesh.positions.size();
    bool suspect = false;
    if (!closedByNumber(mesh, options, left, suspect)) return mendAll(mesh, options, changes);
    if (suspect) {
        toolMesh given = mesh;
        dropUnusedPositions(given);
        // Closed by its numbers: nothing is welded that is not at the very same place. Where the
        // mend must choose (which sheet keeps a vertex, which uses round an edge pair up), it goes
        // by vertex number: it looks at the vertices numbered as they are written and read back.
        mendOptions still = options;
        still.weldTolerance = 0.0;
        numberByFirstUse(mesh);
        std::vector<std::string> steps;
        const mendResult mended = mendAll(mesh, still, steps);
        if (!sameSurface(mesh, given)) {
            changes.insert(changes.end(), steps.begin(), steps.end());
            return mended;
        }
        mesh = std::move(given);
    }
    dropUnusedPositions(mesh);
    left.triangles = mesh.triangles.size();
    left.closed = left.remaining.sound();
    left.verdict = describeClosure(left.remaining);
    return left;
}

}  // namespace

mendResult mendMesh(toolMesh& mesh, const mendOptions& options, std::vector<std::string>& changes) {
    mendResult r = mendOnce(mesh, options, changes);
    // A mend can leave what a mend would change again (a sliver beside a cap, a cap that lands
    // on the twin of a sheet): it goes over its own closed result (or open, as asked, and agreeing
    // within each part), moving nothing, until that is left as it is, so that mending what it
    // made changes nothing.
    mendOptions still = options;
    still.weldTolerance = 0.0;
    auto settled = [&](const closure& c) {
        return c.sound() || (!options.fillHoles && c.parts > 0 && c.againstNeighbours == 0 &&
                             c.twistedParts == 0 && c.inwardParts == 0);
    };
    for (int again = 0; again < 3 && settled(r.remaining); ++again) {
        std::vector<std::string> more;
        const mendResult next = mendOnce(mesh, still, more);
        if (more.empty()) break;
        changes.insert(changes.end(), more.begin(), more.end());
        r.remaining = next.remaining, r.closed = next.closed, r.verdict = next.verdict;
        r.triangles = next.triangles;
    }
    return r;
}
