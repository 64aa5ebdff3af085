// Welding, edge matching, consistent orientation and signed volume of a triangle soup.

#include "tools/meshTopology.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// -0 and +0 are one place; positions never hold NaN (the readers refuse it).
float placeKey(float value) { return value == 0.0f ? 0.0f : value; }

bool placeLess(const cVector3f& a, const cVector3f& b) {
    const float ax = placeKey(a.x), bx = placeKey(b.x);
    if (ax != bx) return ax < bx;
    const float ay = placeKey(a.y), by = placeKey(b.y);
    if (ay != by) return ay < by;
    return placeKey(a.z) < placeKey(b.z);
}

bool samePlace(const cVector3f& a, const cVector3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The two arrays analysed, borrowed from whichever mesh type holds them.
struct soupView {
    const std::vector<cVector3f>& positions;
    const std::vector<std::array<std::uint32_t, 3>>& triangles;
};

struct directedEdge {
    std::uint64_t key;  // lower welded corner in the high half, so equal edges sort together
    std::uint32_t triangle;
    std::uint8_t corner;
    bool forward;  // runs from the lower welded corner to the higher
};

// Two triangles sharing an edge: `flipped` when they traverse it the same way, so exactly one of
// them must turn for the pair to agree.
struct link {
    std::uint32_t other;
    bool flipped;
};

// Every edge once per use, equal edges side by side: bucketed by their lower corner (a counting
// sort, linear), then each small bucket sorted on its own.
std::vector<directedEdge> collectEdges(const soupView& mesh, const std::vector<std::uint32_t>& weld) {
    const std::uint32_t triangleCount = static_cast<std::uint32_t>(mesh.triangles.size());
    std::vector<std::uint32_t> bucketStart(mesh.positions.size() + 1, 0);
    auto forEachEdge = [&](auto&& use) {
        for (std::uint32_t t = 0; t < triangleCount; ++t) {
            const auto& tri = mesh.triangles[t];
            for (std::uint8_t k = 0; k < 3; ++k) {
                const std::uint32_t a = weld[tri[k]], b = weld[tri[(k + 1) % 3]];
                if (a != b) use(a, b, t, k);  // a collapsed edge makes a wall of no area
            }
        }
    };
    forEachEdge([&](std::uint32_t a, std::uint32_t b, std::uint32_t, std::uint8_t) {
        ++bucketStart[std::min(a, b) + 1];
    });
    for (std::size_t v = 0; v < mesh.positions.size(); ++v) bucketStart[v + 1] += bucketStart[v];
    std::vector<directedEdge> edges(bucketStart.back());
    std::vector<std::uint32_t> fill(bucketStart.begin(), bucketStart.end() - 1);
    forEachEdge([&](std::uint32_t a, std::uint32_t b, std::uint32_t t, std::uint8_t k) {
        const std::uint32_t lo = std::min(a, b), hi = std::max(a, b);
        edges[fill[lo]++] = {(static_cast<std::uint64_t>(lo) << 32) | hi, t, k, a < b};
    });
    const auto byKeyThenTriangle = [](const directedEdge& x, const directedEdge& y) {
        return x.key != y.key ? x.key < y.key : x.triangle < y.triangle;
    };
    for (std::size_t v = 0; v < mesh.positions.size(); ++v)
        std::sort(edges.begin() + bucketStart[v], edges.begin() + bucketStart[v + 1], byKeyThenTriangle);
    return edges;
}

double signedVolume(const soupView& mesh, const std::vector<std::uint32_t>& members,
                    const std::vector<std::uint8_t>& flip) {
    // Measured from a point of the part itself, which keeps the sum small for far-off models.
    const cVector3f& o = mesh.positions[mesh.triangles[members.front()][0]];
    double volume = 0.0;
    for (std::uint32_t t : members) {
        const auto& tri = mesh.triangles[t];
        const cVector3f& p0 = mesh.positions[tri[0]];
        const cVector3f& p1 = mesh.positions[tri[flip[t] ? 2 : 1]];
        const cVector3f& p2 = mesh.positions[tri[flip[t] ? 1 : 2]];
        const double ax = double(p0.x) - o.x, ay = double(p0.y) - o.y, az = double(p0.z) - o.z;
        const double bx = double(p1.x) - o.x, by = double(p1.y) - o.y, bz = double(p1.z) - o.z;
        const double cx = double(p2.x) - o.x, cy = double(p2.y) - o.y, cz = double(p2.z) - o.z;
        volume += ax * (by * cz - bz * cy) + ay * (bz * cx - bx * cz) + az * (bx * cy - by * cx);
    }
    return volume / 6.0;
}

}  // namespace

bool pairAroundEdge(const cVector3f& lo, const cVector3f& hi, const std::vector<useAroundEdge>& uses,
                    std::vector<std::uint32_t>& partner) {
    const std::size_t count = uses.size();
    partner.assign(count, ~0u);
    // A right-handed frame about the edge: across it, up = axis x across; angles grow right-handed.
    const double ax = double(hi.x) - lo.x, ay = double(hi.y) - lo.y, az = double(hi.z) - lo.z;
    const double len = std::sqrt(ax * ax + ay * ay + az * az);
    if (!(len > 0.0)) return false;
    const double dx = ax / len, dy = ay / len, dz = az / len;
    double cx = std::fabs(dx) < 0.6 ? 1.0 : 0.0, cy = 1.0 - cx, cz = 0.0;
    const double along = cx * dx + cy * dy;
    cx -= along * dx, cy -= along * dy, cz -= along * dz;
    const double clen = std::sqrt(cx * cx + cy * cy + cz * cz);
    cx /= clen, cy /= clen, cz /= clen;
    const double ux = dy * cz - dz * cy, uy = dz * cx - dx * cz, uz = dx * cy - dy * cx;
    // At equal angles (coincident triangles, as a flat sheet and its cap) a use running up goes
    // first: each then pairs with its own sheet's neighbour across the edge, not with its twin.
    struct atAngle {
        double angle;
        bool up;
        std::uint32_t use;
        bool operator<(const atAngle& o) const {
            return angle != o.angle ? angle < o.angle : up != o.up ? up : use < o.use;
        }
    };
    std::vector<atAngle> order(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const double sx = double(uses[i].third.x) - lo.x, sy = double(uses[i].third.y) - lo.y,
                     sz = double(uses[i].third.z) - lo.z;
        order[i] = {std::atan2(sx * ux + sy * uy + sz * uz, sx * cx + sy * cy + sz * cz), !uses[i].down, i};
    }
    std::sort(order.begin(), order.end());
    // A triangle running up the edge has its outside on the side of growing angle, one running
    // down on the other: a down use followed by an up use closes a wedge of inside.
    bool all = true;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t a = order[k].use, b = order[(k + 1) % count].use;
        if (uses[a].down && !uses[b].down && partner[a] == ~0u && partner[b] == ~0u)
            partner[a] = b, partner[b] = a;
    }
    for (std::uint32_t p : partner) all = all && p != ~0u;
    return all;
}

bool isDegenerate(const cVector3f& p0, const cVector3f& p1, const cVector3f& p2) {
    const double e1x = double(p1.x) - p0.x, e1y = double(p1.y) - p0.y, e1z = double(p1.z) - p0.z;
    const double e2x = double(p2.x) - p0.x, e2y = double(p2.y) - p0.y, e2z = double(p2.z) - p0.z;
    const double e3x = e2x - e1x, e3y = e2y - e1y, e3z = e2z - e1z;
    const double nx = e1y * e2z - e1z * e2y, ny = e1z * e2x - e1x * e2z, nz = e1x * e2y - e1y * e2x;
    const double longest = std::max({e1x * e1x + e1y * e1y + e1z * e1z, e2x * e2x + e2y * e2y + e2z * e2z,
                                     e3x * e3x + e3y * e3y + e3z * e3z});
    // |n| is twice the area; against longest² it is the sine of the flattest angle, give or take.
    const double area2 = nx * nx + ny * ny + nz * nz;
    return !(area2 > 1e-14 * longest * longest);
}

std::vector<std::uint32_t> weldByPosition(const std::vector<cVector3f>& positions) {
    std::vector<std::uint32_t> order(positions.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (placeLess(positions[a], positions[b])) return true;
        if (placeLess(positions[b], positions[a])) return false;
        return a < b;
    });
    std::vector<std::uint32_t> weld(positions.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const bool startsRun = i == 0 || !samePlace(positions[order[i - 1]], positions[order[i]]);
        weld[order[i]] = startsRun ? order[i] : weld[order[i - 1]];
    }
    return weld;
}

meshTopology analyseTopology(const triangleSoup& mesh) {
    return analyseTopology(mesh.positions, mesh.triangles);
}

meshTopology analyseTopology(const toolMesh& mesh, edgeMatch match) {
    return analyseTopology(mesh.positions, mesh.triangles, match);
}

meshTopology analyseTopology(const std::vector<cVector3f>& positions,
                             const std::vector<std::array<std::uint32_t, 3>>& triangles, edgeMatch match) {
    const soupView mesh{positions, triangles};
    meshTopology result;
    const std::uint32_t triangleCount = static_cast<std::uint32_t>(mesh.triangles.size());
    if (match == edgeMatch::byPosition) {
        result.weld = weldByPosition(mesh.positions);
    } else {
        result.weld.resize(mesh.positions.size());
        std::iota(result.weld.begin(), result.weld.end(), 0u);
    }
    const std::vector<std::uint32_t>& weld = result.weld;

    for (std::uint32_t t = 0; t < triangleCount; ++t) {
        const auto& tri = mesh.triangles[t];
        if (isDegenerate(mesh.positions[tri[0]], mesh.positions[tri[1]], mesh.positions[tri[2]]))
            result.degenerate.push_back(t);
    }

    // Match the edges; a triangle that touches an open or overused edge keeps its part from closing.
    const std::vector<directedEdge> edges = collectEdges(mesh, weld);
    std::vector<std::uint8_t> touchesBadEdge(triangleCount, 0);
    std::vector<std::uint32_t> linkStart(triangleCount + 1, 0);
    std::vector<std::pair<std::uint32_t, link>> links;
    std::vector<useAroundEdge> around;
    std::vector<std::uint32_t> partner;
    for (std::size_t begin = 0; begin < edges.size();) {
        std::size_t end = begin + 1;
        while (end < edges.size() && edges[end].key == edges[begin].key) ++end;
        const directedEdge& first = edges[begin];
        if (end - begin == 1) {
            result.openEdges.push_back({first.triangle, first.corner});
            touchesBadEdge[first.triangle] = 1;
        } else if (end - begin == 2) {
            const directedEdge& second = edges[begin + 1];
            const bool flipped = first.forward == second.forward;
            if (flipped) result.sameDirection.push_back({second.triangle, second.corner});
            links.push_back({first.triangle, {second.triangle, flipped}});
            links.push_back({second.triangle, {first.triangle, flipped}});
        } else {
            // Closed surfaces touching along the edge pair up round it; anything else is overused.
            around.clear();
            const std::uint32_t lo = std::uint32_t(first.key >> 32), hi = std::uint32_t(first.key);
            for (std::size_t i = begin; i < end; ++i) {
                const auto& tri = mesh.triangles[edges[i].triangle];
                around.push_back({mesh.positions[tri[(edges[i].corner + 2) % 3]], !edges[i].forward});
            }
            if (pairAroundEdge(mesh.positions[lo], mesh.positions[hi], around, partner)) {
                ++result.touchingEdges;
                for (std::size_t i = 0; i < around.size(); ++i) {
                    if (partner[i] < i) continue;
                    const directedEdge& x = edges[begin + i];
                    const directedEdge& y = edges[begin + partner[i]];
                    links.push_back({x.triangle, {y.triangle, false}});
                    links.push_back({y.triangle, {x.triangle, false}});
                }
            } else {
                result.overusedEdges.push_back({first.triangle, first.corner});
                for (std::size_t i = begin; i < end; ++i) touchesBadEdge[edges[i].triangle] = 1;
            }
        }
        begin = end;
    }
    // Links grouped by triangle (a counting sort), so a walk reads each triangle's in one run.
    for (const auto& l : links) ++linkStart[l.first + 1];
    for (std::uint32_t t = 0; t < triangleCount; ++t) linkStart[t + 1] += linkStart[t];
    std::vector<link> linksOf(links.size());
    {
        std::vector<std::uint32_t> fill(linkStart.begin(), linkStart.end() - 1);
        for (const auto& l : links) linksOf[fill[l.first]++] = l.second;
    }

    // Walk each part, deciding for every triangle whether it agrees with the part's first one.
    constexpr std::uint32_t kUnvisited = ~0u;
    result.partOf.assign(triangleCount, kUnvisited);
    result.againstNeighbours.assign(triangleCount, 0);
    std::vector<std::uint32_t> members;
    for (std::uint32_t start = 0; start < triangleCount; ++start) {
        if (result.partOf[start] != kUnvisited) continue;
        const std::uint32_t partIndex = static_cast<std::uint32_t>(result.parts.size());
        meshPart part;
        part.closed = true;
        members.clear();
        members.push_back(start);
        result.partOf[start] = partIndex;
        for (std::size_t next = 0; next < members.size(); ++next) {
            const std::uint32_t t = members[next];
            if (touchesBadEdge[t]) part.closed = false;
            for (std::uint32_t i = linkStart[t]; i < linkStart[t + 1]; ++i) {
                const link& l = linksOf[i];
                const std::uint8_t wanted = result.againstNeighbours[t] ^ (l.flipped ? 1 : 0);
                if (result.partOf[l.other] == kUnvisited) {
                    result.partOf[l.other] = partIndex;
                    result.againstNeighbours[l.other] = wanted;
                    members.push_back(l.other);
                } else if (result.againstNeighbours[l.other] != wanted) {
                    part.orientable = false;
                }
            }
        }
        // The fewer triangles are the ones that run against the rest.
        std::uint32_t marked = 0;
        for (std::uint32_t t : members) marked += result.againstNeighbours[t];
        if (2 * marked > members.size()) {
            for (std::uint32_t t : members) result.againstNeighbours[t] ^= 1;
            marked = static_cast<std::uint32_t>(members.size()) - marked;
        }
        result.againstCount += marked;
        part.triangleCount = static_cast<std::uint32_t>(members.size());
        if (!part.orientable) part.closed = false;
        part.signedVolume = signedVolume(mesh, members, result.againstNeighbours);
        part.inward = part.closed && part.signedVolume < 0.0;
        result.parts.push_back(part);
    }
    return result;
}
