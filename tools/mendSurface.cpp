// Surface steps of the mend: sheets that share an edge come apart, windings agree, holes are
// capped, closed parts turn outward.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <unordered_map>

#include "tools/mendSteps.h"
#include "tools/triangulate.h"

namespace mendstep {

// --- Edges shared by more than two triangles -----------------------------------------------------

namespace {
struct edgeUseAt {
    std::uint64_t key;  // lower corner in the high half
    std::uint32_t triangle;
    std::uint8_t corner;  // the edge runs from this corner to the next
};

// Pairs the uses of every edge, then gives each fan of triangles round a vertex (triangles joined
// through paired edges) its own copy of the vertex, so sheets that only touched along an edge or
// at a point come apart. Round an edge shared by more than two, each use is paired with its
// neighbour round the edge where the two bound one solid wedge (pairAroundEdge). Uses left over
// (the windings disagree there) are paired with each other in the order they come; an odd one
// stays open.
void separateSheetsOnce(toolMesh& m, mendResult& r) {
    const std::size_t n = m.triangles.size();
    std::vector<edgeUseAt> uses;
    uses.reserve(3 * n);
    for (std::uint32_t t = 0; t < n; ++t)
        for (std::uint8_t k = 0; k < 3; ++k) {
            const std::uint32_t a = m.triangles[t][k], b = m.triangles[t][(k + 1) % 3];
            uses.push_back({edgeKey(std::min(a, b), std::max(a, b)), t, k});
        }
    std::sort(uses.begin(), uses.end(), [](const edgeUseAt& x, const edgeUseAt& y) {
        return x.key != y.key ? x.key < y.key : x.triangle < y.triangle;
    });

    // Corners 3t + k, joined where two triangles share a paired edge (at both of its ends).
    std::vector<std::uint32_t> parent(3 * n);
    std::iota(parent.begin(), parent.end(), 0u);
    auto root = [&](std::uint32_t c) {
        while (parent[c] != c) c = parent[c] = parent[parent[c]];
        return c;
    };
    auto join = [&](std::uint32_t a, std::uint32_t b) {
        a = root(a), b = root(b);
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
    };
    auto pairUses = [&](const edgeUseAt& x, const edgeUseAt& y) {
        // x runs from corner x.corner to x.corner + 1; y shares both ends, in either order.
        const triangle& tx = m.triangles[x.triangle];
        const triangle& ty = m.triangles[y.triangle];
        for (int e = 0; e < 2; ++e) {
            const std::uint32_t vertex = tx[(x.corner + e) % 3];
            const int cy = ty[y.corner] == vertex ? y.corner : (y.corner + 1) % 3;
            join(3 * x.triangle + (x.corner + e) % 3, 3 * y.triangle + cy);
        }
    };

    std::vector<useAroundEdge> around;
    std::vector<std::uint32_t> partner;
    for (std::size_t begin = 0; begin < uses.size();) {
        std::size_t end = begin + 1;
        while (end < uses.size() && uses[end].key == uses[begin].key) ++end;
        if (end - begin == 2) {
            pairUses(uses[begin], uses[begin + 1]);
        } else if (end - begin > 2) {
            ++r.overusedEdges;
            const std::uint32_t lo = std::uint32_t(uses[begin].key >> 32),
                                hi = std::uint32_t(uses[begin].key);
            around.clear();
            for (std::size_t i = begin; i < end; ++i) {
                const triangle& tri = m.triangles[uses[i].triangle];
                around.push_back({m.positions[tri[(uses[i].corner + 2) % 3]], tri[uses[i].corner] == hi});
            }
            pairAroundEdge(m.positions[lo], m.positions[hi], around, partner);
            std::size_t waiting = around.size();
            for (std::size_t i = 0; i < around.size(); ++i) {
                if (partner[i] != kNone) {
                    if (partner[i] > i) pairUses(uses[begin + i], uses[begin + partner[i]]);
                } else if (waiting == around.size()) {
                    waiting = i;
                } else {
                    pairUses(uses[begin + waiting], uses[begin + i]);
                    waiting = around.size();
                }
            }
        }
        begin = end;
    }

    // Each fan's corners take one vertex: the first fan met keeps the old one.
    std::vector<std::uint32_t> vertexOfRoot(3 * n, kNone);
    std::vector<std::uint8_t> vertexTaken(m.positions.size(), 0);
    for (std::uint32_t c = 0; c < 3 * n; ++c) {
        const std::uint32_t rc = root(c);
        std::uint32_t& v = vertexOfRoot[rc];
        if (v == kNone) {
            const std::uint32_t old = m.triangles[c / 3][c % 3];
            if (!vertexTaken[old]) {
                vertexTaken[old] = 1;
                v = old;
            } else {
                v = static_cast<std::uint32_t>(m.positions.size());
                m.positions.push_back(m.positions[old]);
                ++r.verticesSplit;
            }
        }
    }
    for (std::uint32_t c = 0; c < 3 * n; ++c) m.triangles[c / 3][c % 3] = vertexOfRoot[root(c)];
}

}  // namespace

// Where the uses of an edge go to more than one copy of its ends, those left on one copy pair up
// anew round it, without the ones that went, and may come apart further: passes follow until one
// splits nothing, so separating what this leaves splits nothing more. The edges are counted in the
// first pass.
void separateSheets(toolMesh& m, mendResult& r) {
    const std::size_t edgesBefore = r.overusedEdges;
    std::size_t edgesFound = 0;
    for (int pass = 0; pass < 4; ++pass) {
        const std::size_t splitBefore = r.verticesSplit;
        separateSheetsOnce(m, r);
        if (pass == 0) edgesFound = r.overusedEdges - edgesBefore;
        r.overusedEdges = edgesBefore + edgesFound;
        if (r.verticesSplit == splitBefore) break;
    }
}

// --- Orientation ---------------------------------------------------------------------------------

void agreeWithNeighbours(toolMesh& m, const meshTopology& topology, mendResult& r) {
    if (topology.againstCount == 0) return;
    for (std::size_t t = 0; t < m.triangles.size(); ++t)
        if (topology.againstNeighbours[t]) flipTriangle(m, t), ++r.flipped;
}

void turnOutward(toolMesh& m, const meshTopology& topology, mendResult& r) {
    std::vector<std::uint8_t> turn(topology.parts.size(), 0);
    for (std::size_t p = 0; p < topology.parts.size(); ++p)
        if (topology.parts[p].closed && topology.parts[p].signedVolume < 0.0) turn[p] = 1, ++r.turnedOutward;
    if (r.turnedOutward == 0) return;
    for (std::size_t t = 0; t < m.triangles.size(); ++t)
        if (turn[topology.partOf[t]]) flipTriangle(m, t);
}

// --- Holes ---------------------------------------------------------------------------------------

// Follows the open edges (as their triangles run them) round each hole and caps it with the hole's
// polygon triangulated the other way round, so every cap edge meets its open edge in the opposite
// direction and the cap's own diagonals pair with each other. Where a walk comes back to a corner
// it already passed, the loop closed there is capped on its own. `topology` is of the mesh as it
// is, windings already agreeing.
void fillHoles(toolMesh& m, const meshTopology& topology, mendResult& r) {
    if (topology.openEdges.empty()) return;
    std::unordered_multimap<std::uint32_t, std::uint32_t> outgoing;  // from vertex -> open edge index
    struct openEdge {
        std::uint32_t from, to;
        toolTexCoord texAtTo;  // a cap corner takes the texture coordinate the surface has there
        bool used;
    };
    std::vector<openEdge> open;
    for (const edgeUse& e : topology.openEdges) {
        const int corner = e.corner;
        const triangle& tri = m.triangles[e.triangle];
        const int toCorner = (corner + 1) % 3;
        open.push_back({tri[corner], tri[toCorner],
                        hasTexCoords(m) ? m.cornerTexCoords[e.triangle][toCorner] : toolTexCoord{}, false});
        outgoing.emplace(open.back().from, static_cast<std::uint32_t>(open.size() - 1));
    }
    std::vector<std::uint32_t> path;                                // open edge indices
    std::unordered_map<std::uint32_t, std::size_t> positionInPath;  // vertex -> index into path
    std::vector<cVector3f> corners;
    std::vector<std::array<std::uint32_t, 3>> pieces;
    auto cap = [&](std::size_t first) {
        // path[first..] runs round one loop; the cap runs it backwards.
        const std::size_t k = path.size() - first;
        if (k < 3) return;  // two open edges on the same two corners: a slit, left open
        std::vector<std::uint32_t> loop;
        std::vector<toolTexCoord> tex;
        for (std::size_t i = path.size(); i-- > first;) {
            loop.push_back(open[path[i]].to);
            tex.push_back(open[path[i]].texAtTo);
        }
        corners.clear();
        for (std::uint32_t v : loop) corners.push_back(m.positions[v]);
        pieces.clear();
        triangulatePolygon(corners, pieces);
        for (const auto& piece : pieces) {
            const triangle t{loop[piece[0]], loop[piece[1]], loop[piece[2]]};
            m.triangles.push_back(t);
            if (hasNormals(m)) {
                const cVector3f n = normalize(faceCross(m, t));
                m.cornerNormals.push_back({n, n, n});
            }
            if (hasTexCoords(m)) m.cornerTexCoords.push_back({tex[piece[0]], tex[piece[1]], tex[piece[2]]});
            ++r.capTriangles;
        }
        ++r.holesFilled;
    };
    for (std::size_t start = 0; start < open.size(); ++start) {
        if (open[start].used) continue;
        path.clear();
        positionInPath.clear();
        std::uint32_t e = static_cast<std::uint32_t>(start);
        for (;;) {
            open[e].used = true;
            positionInPath[open[e].from] = path.size();
            path.push_back(e);
            const std::uint32_t at = open[e].to;
            const auto seen = positionInPath.find(at);
            if (seen != positionInPath.end()) {
                const std::size_t first = seen->second;
                cap(first);
                for (std::size_t i = first; i < path.size(); ++i) positionInPath.erase(open[path[i]].from);
                path.resize(first);
                if (path.empty()) break;
            }
            // On from `at`, by an open edge not walked yet; none means the walk ran into a dead end.
            std::uint32_t nextEdge = kNone;
            const auto range = outgoing.equal_range(at);
            for (auto it = range.first; it != range.second; ++it)
                if (!open[it->second].used) {
                    nextEdge = it->second;
                    break;
                }
            if (nextEdge == kNone) break;
            e = nextEdge;
        }
    }
}

}  // namespace mendstep
