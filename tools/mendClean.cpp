// Cleaning steps of the mend: broken and collapsed triangles, the weld within a tolerance of the
// model's size, T-junctions held by zero-area triangles, repeated triangles.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "tools/mendSteps.h"

namespace mendstep {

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

namespace {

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
// candidate the caller checks. Key and head share a slot: a probe is one cache miss, not two.
class headTable {
public:
    explicit headTable(std::size_t expected) {
        std::size_t size = 16;
        while (size < 2 * expected) size *= 2;
        slots_.assign(size, slot{});
        mask_ = size - 1;
    }
    std::uint32_t& at(std::uint64_t key) {
        std::size_t i = mix(key) & mask_;
        while (slots_[i].head != kNone && slots_[i].key != key) i = (i + 1) & mask_;
        slots_[i].key = key;
        return slots_[i].head;
    }
    // Asks for the key's first slot ahead of a lookup, so that several misses overlap rather
    // than come one after another.
    void prefetch(std::uint64_t key) const { __builtin_prefetch(&slots_[mix(key) & mask_]); }
    std::uint32_t find(std::uint64_t key) const {
        std::size_t i = mix(key) & mask_;
        while (slots_[i].head != kNone) {
            if (slots_[i].key == key) return slots_[i].head;
            i = (i + 1) & mask_;
        }
        return kNone;
    }

private:
    struct slot {
        std::uint64_t key = 0;
        std::uint32_t head = kNone;
    };
    std::vector<slot> slots_;
    std::size_t mask_ = 0;
};

// Each used vertex goes to the first vertex (in index order) within `tolerance` of it, or stands
// for itself; those that stand are all more than the tolerance apart, so nothing chains. Equal
// places are merged first through a hash, then the few distinct places through a grid of cells
// twice the tolerance wide, where a neighbour lies in one of eight cells. A `pinned` vertex takes
// part in the first only: it neither moves onto another place nor takes one in.
std::vector<std::uint32_t> weldMap(const toolMesh& m, const std::vector<std::uint8_t>& used,
                                   const std::vector<std::uint8_t>& pinned, double tolerance) {
    const std::size_t n = m.positions.size();
    std::vector<std::uint32_t> to(n, kNone);
    std::vector<std::uint32_t> distinct;
    std::vector<std::uint8_t> placePinned(pinned);  // pinned, for the place's first vertex
    {
        headTable exact(n);
        auto placeKey = [&m](std::uint32_t v) {
            const cVector3f& p = m.positions[v];
            return (std::uint64_t(floatBits(p.x)) << 32 ^ std::uint64_t(floatBits(p.y)) << 11) ^
                   floatBits(p.z);
        };
        constexpr std::uint32_t kAhead = 8;  // slots asked for this many vertices early
        for (std::uint32_t v = 0; v < n; ++v) {
            if (v + kAhead < n) exact.prefetch(placeKey(v + kAhead));
            if (!used[v]) continue;
            const cVector3f& p = m.positions[v];
            const std::uint64_t key = placeKey(v);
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
                    if (pinned[v]) placePinned[head] = 1;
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
        if (placePinned[v]) continue;
        const cVector3f& p = m.positions[v];
        const double fx = p.x / cell, fy = p.y / cell, fz = p.z / cell;
        const std::int64_t cx = std::int64_t(std::floor(fx)), cy = std::int64_t(std::floor(fy)),
                           cz = std::int64_t(std::floor(fz));
        const std::int64_t ox = fx - cx < 0.5 ? -1 : 1, oy = fy - cy < 0.5 ? -1 : 1,
                           oz = fz - cz < 0.5 ? -1 : 1;
        std::uint32_t nearest = kNone;
        double best = tolerance2;
        std::uint64_t keys[8];
        for (int k = 0; k < 8; ++k) {
            keys[k] = cellKey(cx + (k & 1 ? ox : 0), cy + (k & 2 ? oy : 0), cz + (k & 4 ? oz : 0));
            grid.prefetch(keys[k]);
        }
        for (const std::uint64_t key : keys) {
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

}  // namespace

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
    // The weld closes cracks between surfaces; it never takes away a triangle of the model's own
    // that has area (a sphere's tiny pole triangles lie well within the tolerance). The corners
    // of any such triangle it would collapse are pinned and the weld made again, until none does;
    // equal places alone cannot collapse one.
    std::vector<std::uint8_t> pinned(m.positions.size(), 0);
    std::vector<std::uint32_t> to = weldMap(m, used, pinned, tolerance);
    for (int round = 0; round < 8; ++round) {
        bool pinnedMore = false;
        for (std::size_t t = 0; t < m.triangles.size(); ++t) {
            if (!keep[t]) continue;
            const triangle& tri = m.triangles[t];
            const std::uint32_t a = to[tri[0]], b = to[tri[1]], c = to[tri[2]];
            if (a != b && b != c && a != c) continue;
            if (isDegenerate(m.positions[tri[0]], m.positions[tri[1]], m.positions[tri[2]])) continue;
            for (std::uint32_t v : tri) {
                if (!pinned[v]) pinnedMore = true;
                pinned[v] = 1;
            }
        }
        if (!pinnedMore) break;
        to = weldMap(m, used, pinned, round == 7 ? 0.0 : tolerance);
    }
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
    auto keyOf = [&m](std::uint32_t t) {
        const triangle& tri = m.triangles[t];
        const int first = tri[0] < tri[1] ? (tri[0] < tri[2] ? 0 : 2) : (tri[1] < tri[2] ? 1 : 2);
        const std::uint32_t b = tri[(first + 1) % 3], c = tri[(first + 2) % 3];
        return keyed{{tri[first], std::min(b, c), std::max(b, c)}, b < c, t};
    };
    // Bucketed by the lowest corner (a counting sort, filled in triangle order), then each small
    // bucket sorted on its own: one whole-mesh sort of a million keys cost more than the rest.
    std::vector<std::uint32_t> bucketStart(m.positions.size() + 1, 0);
    for (const triangle& tri : m.triangles) ++bucketStart[std::min({tri[0], tri[1], tri[2]}) + 1];
    for (std::size_t v = 0; v < m.positions.size(); ++v) bucketStart[v + 1] += bucketStart[v];
    std::vector<keyed> keys(n);
    {
        std::vector<std::uint32_t> fill(bucketStart.begin(), bucketStart.end() - 1);
        for (std::uint32_t t = 0; t < n; ++t) {
            const keyed k = keyOf(t);
            keys[fill[k.sorted[0]]++] = k;
        }
    }
    for (std::size_t v = 0; v < m.positions.size(); ++v)
        std::sort(keys.begin() + bucketStart[v], keys.begin() + bucketStart[v + 1],
                  [](const keyed& x, const keyed& y) {
                      if (x.sorted[1] != y.sorted[1]) return x.sorted[1] < y.sorted[1];
                      if (x.sorted[2] != y.sorted[2]) return x.sorted[2] < y.sorted[2];
                      return x.t < y.t;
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

}  // namespace mendstep
