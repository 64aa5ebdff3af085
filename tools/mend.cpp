// Weld, stitch, separate, orient, cap and turn outward: a model's triangles into a closed surface.

#include "tools/mend.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <unordered_map>

#include "tools/meshTopology.h"
#include "tools/mendText.h"
#include "tools/triangulate.h"

namespace {

using triangle = std::array<std::uint32_t, 3>;
constexpr std::uint32_t kNone = ~0u;

bool hasNormals(const toolMesh& m) { return !m.cornerNormals.empty(); }
bool hasTexCoords(const toolMesh& m) { return !m.cornerTexCoords.empty(); }

cVector3f faceCross(const toolMesh& m, const triangle& t) {
    const cVector3f& p0 = m.positions[t[0]];
    return cross(m.positions[t[1]] - p0, m.positions[t[2]] - p0);
}

// Turns a triangle round (corners 1 and 2 swap), with its corner values. Normals that agreed with
// the old winding were made for the other side, so they turn too.
void flipTriangle(toolMesh& m, std::size_t t) {
    const cVector3f oldFace = faceCross(m, m.triangles[t]);
    std::swap(m.triangles[t][1], m.triangles[t][2]);
    if (hasTexCoords(m)) std::swap(m.cornerTexCoords[t][1], m.cornerTexCoords[t][2]);
    if (!hasNormals(m)) return;
    auto& n = m.cornerNormals[t];
    std::swap(n[1], n[2]);
    if (dot(n[0] + n[1] + n[2], oldFace) > 0.0f)
        for (cVector3f& c : n) c = c * -1.0f;
}

// Keeps the triangles marked, in order, with their corner values.
void keepMarked(toolMesh& m, const std::vector<std::uint8_t>& keep) {
    std::size_t out = 0;
    for (std::size_t t = 0; t < m.triangles.size(); ++t) {
        if (!keep[t]) continue;
        m.triangles[out] = m.triangles[t];
        if (hasNormals(m)) m.cornerNormals[out] = m.cornerNormals[t];
        if (hasTexCoords(m)) m.cornerTexCoords[out] = m.cornerTexCoords[t];
        ++out;
    }
    m.triangles.resize(out);
    if (hasNormals(m)) m.cornerNormals.resize(out);
    if (hasTexCoords(m)) m.cornerTexCoords.resize(out);
}

// --- Weld ----------------------------------------------------------------------------------------

std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 33);
}

std::uint32_t floatBits(float f) {
    f = f == 0.0f ? 0.0f : f;  // -0 and +0 are one place
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Open addressing from a 64-bit key to a list head; keys may collide, so what is found is only a
// candidate the caller checks.
class headTable {
public:
    explicit headTable(std::size_t expected) {
        std::size_t size = 16;
        while (size < 2 * expected) size *= 2;
        keys_.assign(size, 0);
        heads_.assign(size, kNone);
        mask_ = size - 1;
    }
    std::uint32_t& at(std::uint64_t key) {
        std::size_t slot = mix(key) & mask_;
        while (heads_[slot] != kNone && keys_[slot] != key) slot = (slot + 1) & mask_;
        keys_[slot] = key;
        return heads_[slot];
    }
    std::uint32_t find(std::uint64_t key) const {
        std::size_t slot = mix(key) & mask_;
        while (heads_[slot] != kNone) {
            if (keys_[slot] == key) return heads_[slot];
            slot = (slot + 1) & mask_;
        }
        return kNone;
    }

private:
    std::vector<std::uint64_t> keys_;
    std::vector<std::uint32_t> heads_;
    std::size_t mask_ = 0;
};

// Each used vertex goes to the first vertex (in index order) within `tolerance` of it, or stands
// for itself; those that stand are all more than the tolerance apart, so nothing chains. Equal
// places are merged first through a hash, then the few distinct places through a grid of cells
// twice the tolerance wide, where a neighbour lies in one of eight cells.
std::vector<std::uint32_t> weldMap(const toolMesh& m, const std::vector<std::uint8_t>& used,
                                   double tolerance) {
    const std::size_t n = m.positions.size();
    std::vector<std::uint32_t> to(n, kNone);
    std::vector<std::uint32_t> distinct;
    {
        headTable exact(n);
        for (std::uint32_t v = 0; v < n; ++v) {
            if (!used[v]) continue;
            const cVector3f& p = m.positions[v];
            const std::uint64_t key =
                (std::uint64_t(floatBits(p.x)) << 32 ^ std::uint64_t(floatBits(p.y)) << 11) ^ floatBits(p.z);
            // Probe on past keys that collide but name another place.
            std::uint64_t probe = key;
            for (;;) {
                std::uint32_t& head = exact.at(probe);
                if (head == kNone) {
                    head = v;
                    to[v] = v;
                    distinct.push_back(v);
                    break;
                }
                const cVector3f& q = m.positions[head];
                if (floatBits(q.x) == floatBits(p.x) && floatBits(q.y) == floatBits(p.y) &&
                    floatBits(q.z) == floatBits(p.z)) {
                    to[v] = head;
                    break;
                }
                probe = mix(probe + 1);
            }
        }
    }
    if (!(tolerance > 0.0) || distinct.size() < 2) return to;

    const double cell = 2.0 * tolerance, tolerance2 = tolerance * tolerance;
    // Cell numbers must fit an integer: a tolerance that small against the coordinates welds equal
    // places only.
    double farthest = 0.0;
    for (std::uint32_t v : distinct) {
        const cVector3f& p = m.positions[v];
        farthest =
            std::max({farthest, double(std::fabs(p.x)), double(std::fabs(p.y)), double(std::fabs(p.z))});
    }
    if (!(farthest / cell < 1e15)) return to;
    headTable grid(distinct.size());
    std::vector<std::uint32_t> nextInCell(n, kNone);
    auto cellKey = [](std::int64_t x, std::int64_t y, std::int64_t z) {
        return mix(std::uint64_t(x) * 0x9e3779b97f4a7c15ull ^ mix(std::uint64_t(y)) ^ std::uint64_t(z) << 1);
    };
    for (std::uint32_t v : distinct) {
        const cVector3f& p = m.positions[v];
        const double fx = p.x / cell, fy = p.y / cell, fz = p.z / cell;
        const std::int64_t cx = std::int64_t(std::floor(fx)), cy = std::int64_t(std::floor(fy)),
                           cz = std::int64_t(std::floor(fz));
        const std::int64_t ox = fx - cx < 0.5 ? -1 : 1, oy = fy - cy < 0.5 ? -1 : 1,
                           oz = fz - cz < 0.5 ? -1 : 1;
        std::uint32_t nearest = kNone;
        double best = tolerance2;
        for (int k = 0; k < 8; ++k) {
            const std::uint64_t key =
                cellKey(cx + (k & 1 ? ox : 0), cy + (k & 2 ? oy : 0), cz + (k & 4 ? oz : 0));
            for (std::uint32_t w = grid.find(key); w != kNone; w = nextInCell[w]) {
                const cVector3f& q = m.positions[w];
                const double dx = double(q.x) - p.x, dy = double(q.y) - p.y, dz = double(q.z) - p.z;
                const double d2 = dx * dx + dy * dy + dz * dz;
                if (d2 <= best) best = d2, nearest = w;
            }
        }
        if (nearest != kNone) {
            to[v] = nearest;
            continue;
        }
        std::uint32_t& head = grid.at(cellKey(cx, cy, cz));
        nextInCell[v] = head;
        head = v;
    }
    for (std::uint32_t v = 0; v < n; ++v)
        if (to[v] != kNone) to[v] = to[to[v]];
    return to;
}

struct box {
    cVector3f lo, hi;
    bool empty = true;
    void add(const cVector3f& p) {
        if (empty) lo = hi = p, empty = false;
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    double diagonal() const {
        if (empty) return 0.0;
        const double dx = double(hi.x) - lo.x, dy = double(hi.y) - lo.y, dz = double(hi.z) - lo.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }
};

bool finite(const cVector3f& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Drops broken triangles, welds, drops collapsed ones; positions come out compact.
void weldStage(toolMesh& m, const mendOptions& options, mendResult& r) {
    if (hasNormals(m) && m.cornerNormals.size() != m.triangles.size()) m.cornerNormals.clear();
    if (hasTexCoords(m) && m.cornerTexCoords.size() != m.triangles.size()) m.cornerTexCoords.clear();
    r.verticesBefore = m.positions.size();
    std::vector<std::uint8_t> keep(m.triangles.size(), 1), used(m.positions.size(), 0);
    box bounds;
    for (std::size_t t = 0; t < m.triangles.size(); ++t) {
        for (std::uint32_t v : m.triangles[t])
            if (v >= m.positions.size() || !finite(m.positions[v])) keep[t] = 0;
        if (!keep[t]) {
            ++r.droppedBroken;
            continue;
        }
        for (std::uint32_t v : m.triangles[t]) {
            if (!used[v]) bounds.add(m.positions[v]);
            used[v] = 1;
        }
    }
    const double diagonal = bounds.diagonal();
    const double tolerance = std::isfinite(diagonal) ? std::max(0.0, options.weldTolerance) * diagonal : 0.0;
    const std::vector<std::uint32_t> to = weldMap(m, used, tolerance);
    std::size_t usedCount = 0, standing = 0;
    for (std::size_t v = 0; v < to.size(); ++v) {
        usedCount += used[v];
        standing += to[v] == v ? 1 : 0;
    }
    r.verticesWelded = usedCount - standing;
    for (std::size_t t = 0; t < m.triangles.size(); ++t) {
        if (!keep[t]) continue;
        triangle& tri = m.triangles[t];
        for (std::uint32_t& v : tri) v = to[v];
        if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2]) keep[t] = 0, ++r.droppedCollapsed;
    }
    keepMarked(m, keep);
    dropUnusedPositions(m);
}

// --- Zero-area triangles -------------------------------------------------------------------------

std::uint64_t edgeKey(std::uint32_t a, std::uint32_t b) { return std::uint64_t(a) << 32 | b; }

// A zero-area triangle u, v, m with m on its long edge u-v is the trace of a T-junction: the
// triangle across that edge (using v -> u) is split at m into two, whose edges v -> m and m -> u
// then meet the zero-area triangle's other neighbours, and it goes. With no one triangle across,
// it just goes, and the hole it leaves is capped later.
void stitchZeroArea(toolMesh& m, mendResult& r) {
    std::vector<std::uint32_t> flat;
    for (std::uint32_t t = 0; t < m.triangles.size(); ++t) {
        const triangle& tri = m.triangles[t];
        if (isDegenerate(m.positions[tri[0]], m.positions[tri[1]], m.positions[tri[2]])) flat.push_back(t);
    }
    if (flat.empty()) return;

    constexpr std::uint32_t kMany = kNone - 1;  // an edge used the same way by several triangles
    std::unordered_map<std::uint64_t, std::uint32_t> byEdge;
    byEdge.reserve(3 * m.triangles.size());
    auto addEdges = [&](std::uint32_t t) {
        const triangle& tri = m.triangles[t];
        for (int k = 0; k < 3; ++k) {
            const auto found = byEdge.try_emplace(edgeKey(tri[k], tri[(k + 1) % 3]), t);
            if (!found.second) found.first->second = kMany;
        }
    };
    auto removeEdges = [&](std::uint32_t t) {
        const triangle& tri = m.triangles[t];
        for (int k = 0; k < 3; ++k) {
            const auto it = byEdge.find(edgeKey(tri[k], tri[(k + 1) % 3]));
            if (it != byEdge.end() && it->second == t) byEdge.erase(it);
        }
    };
    for (std::uint32_t t = 0; t < m.triangles.size(); ++t) addEdges(t);

    std::vector<std::uint8_t> keep(m.triangles.size(), 1);
    // A split can leave a zero-area half when the triangle across was itself flat; those join the
    // queue, with a bound so no arrangement can keep it going.
    std::size_t budget = 4 * flat.size() + 16;
    for (std::size_t q = 0; q < flat.size() && budget > 0; ++q, --budget) {
        const std::uint32_t d = flat[q];
        if (!keep[d]) continue;
        const triangle tri = m.triangles[d];
        // The long edge, from corner k to k + 1; m is the corner opposite.
        int k = 0;
        double longest = -1.0;
        for (int e = 0; e < 3; ++e) {
            const cVector3f s = m.positions[tri[(e + 1) % 3]] - m.positions[tri[e]];
            const double len2 = double(s.x) * s.x + double(s.y) * s.y + double(s.z) * s.z;
            if (len2 > longest) longest = len2, k = e;
        }
        const std::uint32_t u = tri[k], v = tri[(k + 1) % 3], mid = tri[(k + 2) % 3];
        removeEdges(d);
        keep[d] = 0;
        const auto across = byEdge.find(edgeKey(v, u));
        if (across == byEdge.end() || across->second == kMany || !keep[across->second]) {
            ++r.droppedZeroArea;
            continue;
        }
        const std::uint32_t t = across->second;
        removeEdges(t);
        triangle& other = m.triangles[t];
        int j = 0;  // other[j] == v, other[j + 1] == u
        while (j < 3 && !(other[j] == v && other[(j + 1) % 3] == u)) ++j;
        if (j == 3) {  // cannot happen while the edge table is kept in step; never index past it
            addEdges(t);
            ++r.droppedZeroArea;
            continue;
        }
        const int ju = (j + 1) % 3;
        const double span = longest > 0.0 ? std::sqrt(longest) : 1.0;
        const cVector3f toMid = m.positions[mid] - m.positions[v];
        const float f = static_cast<float>(std::clamp(std::sqrt(double(dot(toMid, toMid))) / span, 0.0, 1.0));
        // The second half (mid, u, x) is new; the first (v, mid, x) keeps the triangle's place.
        triangle second = other;
        second[j] = mid;
        other[ju] = mid;
        m.triangles.push_back(second);
        keep.push_back(1);
        if (hasNormals(m)) {
            auto& n = m.cornerNormals[t];
            const cVector3f atMid = n[j] * (1.0f - f) + n[ju] * f;
            std::array<cVector3f, 3> n2 = n;
            n2[j] = atMid;
            n[ju] = atMid;
            m.cornerNormals.push_back(n2);
        }
        if (hasTexCoords(m)) {
            auto& c = m.cornerTexCoords[t];
            const toolTexCoord atMid{c[j].u + (c[ju].u - c[j].u) * f, c[j].v + (c[ju].v - c[j].v) * f};
            std::array<toolTexCoord, 3> c2 = c;
            c2[j] = atMid;
            c[ju] = atMid;
            m.cornerTexCoords.push_back(c2);
        }
        const std::uint32_t t2 = static_cast<std::uint32_t>(m.triangles.size() - 1);
        addEdges(t);
        addEdges(t2);
        for (std::uint32_t half : {t, t2}) {
            const triangle& h = m.triangles[half];
            if (isDegenerate(m.positions[h[0]], m.positions[h[1]], m.positions[h[2]])) flat.push_back(half);
        }
        ++r.stitchedZeroArea;
    }
    keepMarked(m, keep);
}

// --- Repeated triangles --------------------------------------------------------------------------

// Triangles on the same three corners: the same way round, all but one go. Turned the other way,
// each such pair encloses nothing: joined to the rest of the surface (an edge of the pair also
// used by a triangle outside such pairs) it is a double wall or a fin and goes whole; on its own
// it is part of a double-sided sheet, which keeps one side and is closed as a sheet.
void dropRepeats(toolMesh& m, mendResult& r) {
    const std::size_t n = m.triangles.size();
    struct keyed {
        std::array<std::uint32_t, 3> sorted;
        bool even;  // the corners in sorted order are an even turn of the triangle's own
        std::uint32_t t;
    };
    std::vector<keyed> keys(n);
    for (std::uint32_t t = 0; t < n; ++t) {
        const triangle& tri = m.triangles[t];
        const int first = tri[0] < tri[1] ? (tri[0] < tri[2] ? 0 : 2) : (tri[1] < tri[2] ? 1 : 2);
        const std::uint32_t b = tri[(first + 1) % 3], c = tri[(first + 2) % 3];
        keys[t] = {{tri[first], std::min(b, c), std::max(b, c)}, b < c, t};
    }
    std::sort(keys.begin(), keys.end(), [](const keyed& x, const keyed& y) {
        return x.sorted != y.sorted ? x.sorted < y.sorted : x.t < y.t;
    });
    std::vector<std::uint8_t> keep(n, 1);
    std::vector<std::array<std::uint32_t, 2>> pairs;  // one of each way round, unresolved
    for (std::size_t begin = 0; begin < n;) {
        std::size_t end = begin + 1;
        while (end < n && keys[end].sorted == keys[begin].sorted) ++end;
        std::uint32_t firstEven = kNone, firstOdd = kNone;
        for (std::size_t i = begin; i < end; ++i) {
            std::uint32_t& first = keys[i].even ? firstEven : firstOdd;
            if (first == kNone)
                first = keys[i].t;
            else
                keep[keys[i].t] = 0, ++r.droppedRepeats;
        }
        if (firstEven != kNone && firstOdd != kNone) pairs.push_back({firstEven, firstOdd});
        begin = end;
    }
    if (pairs.empty()) {
        keepMarked(m, keep);
        return;
    }
    std::vector<std::uint8_t> inPair(n, 0);
    for (const auto& p : pairs) inPair[p[0]] = inPair[p[1]] = 1;
    std::unordered_map<std::uint64_t, std::uint32_t> othersOnEdge;
    auto undirected = [](std::uint32_t a, std::uint32_t b) {
        return edgeKey(std::min(a, b), std::max(a, b));
    };
    for (std::uint32_t t = 0; t < n; ++t) {
        if (!keep[t] || inPair[t]) continue;
        const triangle& tri = m.triangles[t];
        for (int k = 0; k < 3; ++k) ++othersOnEdge[undirected(tri[k], tri[(k + 1) % 3])];
    }
    for (const auto& p : pairs) {
        const triangle& tri = m.triangles[p[0]];
        bool attached = false;
        for (int k = 0; k < 3 && !attached; ++k)
            attached = othersOnEdge.count(undirected(tri[k], tri[(k + 1) % 3])) > 0;
        if (attached) {
            keep[p[0]] = keep[p[1]] = 0;
            ++r.droppedOppositePairs;
        } else {
            keep[p[1]] = 0;
            ++r.oneSidedSheets;
        }
    }
    keepMarked(m, keep);
}

// --- Edges shared by more than two triangles -----------------------------------------------------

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
void separateSheets(toolMesh& m, mendResult& r) {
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
// it already passed, the loop closed there is capped on its own. `topology` is from before
// agreeWithNeighbours turned its marked triangles, which moved their open edges to other corners.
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
        // Turning corners 1 and 2 round moves the edge that started at corner k to corner 2 - k.
        const int corner = topology.againstNeighbours[e.triangle] ? 2 - e.corner : e.corner;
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

// --- Verdict -------------------------------------------------------------------------------------

// `mended`: the triangles that ran against their neighbours and the closed parts wound inside out
// have since been turned, so only what turning cannot mend counts.
closedVerdict judge(const meshTopology& topology, bool mended) {
    closedVerdict v;
    v.openEdges = topology.openEdges.size();
    v.overusedEdges = topology.overusedEdges.size();
    v.misturned = mended ? 0 : topology.againstCount;
    for (const meshPart& part : topology.parts) {
        if (!part.orientable) ++v.twistedParts;
        if (!mended && part.closed && part.signedVolume < 0.0) ++v.inwardParts;  // a flat pillow has none
    }
    std::vector<std::string> why;
    if (v.openEdges > 0) why.push_back(countOf(v.openEdges, "open edge", "open edges"));
    if (v.overusedEdges > 0)
        why.push_back(countOf(v.overusedEdges, "edge", "edges") + " shared by more than two triangles");
    if (v.twistedParts > 0)
        why.push_back(countOf(v.twistedParts, "part", "parts") +
                      " with no inside and outside (a twisted surface)");
    if (v.misturned > 0)
        why.push_back(countOf(v.misturned, "triangle", "triangles") + " wound against their neighbours");
    if (v.inwardParts > 0)
        why.push_back(countOf(v.inwardParts, "closed part", "closed parts") + " wound inside out");
    if (topology.parts.empty()) why.push_back("no triangles");
    v.closed = why.empty();
    if (v.closed) {
        v.text = "closed and outward";
    } else {
        v.text = "not closed: ";
        for (std::size_t i = 0; i < why.size(); ++i) v.text += (i > 0 ? ", " : "") + why[i];
    }
    return v;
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

closedVerdict judgeClosed(const toolMesh& mesh) { return judge(analyseTopology(mesh), false); }

mendResult mendMesh(toolMesh& mesh, const mendOptions& options, std::vector<std::string>& changes) {
    mendResult r;
    weldStage(mesh, options, r);
    stitchZeroArea(mesh, r);
    dropRepeats(mesh, r);

    meshTopology topology = analyseTopology(mesh);
    bool boundaryToCap = options.fillHoles && !topology.openEdges.empty();
    if (!topology.overusedEdges.empty() || topology.touchingEdges > 0 || boundaryToCap) {
        // Surfaces that only touch along an edge or at a point get vertices of their own, so each
        // is a 2-manifold by its indices (what a simplifier and the walk round a hole need).
        separateSheets(mesh, r);
        topology = analyseTopology(mesh);
    }
    agreeWithNeighbours(mesh, topology, r);
    if (options.fillHoles && !topology.openEdges.empty()) {
        fillHoles(mesh, topology, r);
        topology = analyseTopology(mesh);
        agreeWithNeighbours(mesh, topology, r);  // caps follow their hole, but a twisted part may not
    }
    turnOutward(mesh, topology, r);
    dropUnusedPositions(mesh);

    const closedVerdict v = judge(topology, true);
    r.openEdges = v.openEdges;
    r.remainingOverused = v.overusedEdges;
    r.twistedParts = v.twistedParts;
    r.closed = v.closed;
    r.verdict = v.text;
    r.triangles = mesh.triangles.size();
    describe(r, options, changes);
    return r;
}
