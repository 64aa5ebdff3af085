// Fan for convex polygons, ear clipping for the rest (near-linear: ears are tested only against
// nearby corners that turn right).

#include "tools/triangulate.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct point2 {
    double x, y;
};

// Positive when a, b, c turn left (counter-clockwise).
double turn(const point2& a, const point2& b, const point2& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool samePoint(const point2& a, const point2& b) { return a.x == b.x && a.y == b.y; }

// Flattened so that the polygon runs counter-clockwise in 2D when it does so around its normal.
// Returns false for a polygon with no area at all.
bool flatten(const std::vector<cVector3f>& corners, std::vector<point2>& flat) {
    double nx = 0.0, ny = 0.0, nz = 0.0;  // Newell's normal: exact for planar polygons, fair for bent ones
    const std::size_t n = corners.size();
    for (std::size_t i = 0; i < n; ++i) {
        const cVector3f& a = corners[i];
        const cVector3f& b = corners[(i + 1) % n];
        nx += (double(a.y) - b.y) * (double(a.z) + b.z);
        ny += (double(a.z) - b.z) * (double(a.x) + b.x);
        nz += (double(a.x) - b.x) * (double(a.y) + b.y);
    }
    const double ax = std::fabs(nx), ay = std::fabs(ny), az = std::fabs(nz);
    if (!(ax > 0.0 || ay > 0.0 || az > 0.0)) return false;
    flat.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const cVector3f& p = corners[i];
        // Drop the dominant axis; the two left form a right-handed pair with it.
        if (az >= ax && az >= ay)
            flat[i] = nz > 0 ? point2{p.x, p.y} : point2{p.y, p.x};
        else if (ax >= ay)
            flat[i] = nx > 0 ? point2{p.y, p.z} : point2{p.z, p.y};
        else
            flat[i] = ny > 0 ? point2{p.z, p.x} : point2{p.x, p.z};
    }
    return true;
}

// Convex means every corner turns left (or goes straight on) and the turns add up to one round:
// a star whose corners all turn left goes round twice. `straight` tells whether any corner goes
// straight on: a fan through such a corner would make a triangle with no area.
bool isConvex(const std::vector<point2>& flat, bool& straight) {
    const std::size_t n = flat.size();
    double turning = 0.0;
    straight = false;
    for (std::size_t i = 0; i < n; ++i) {
        const point2& a = flat[(i + n - 1) % n];
        const point2& b = flat[i];
        const point2& c = flat[(i + 1) % n];
        const double ex = b.x - a.x, ey = b.y - a.y, fx = c.x - b.x, fy = c.y - b.y;
        const double crossValue = ex * fy - ey * fx;
        const double dotValue = ex * fx + ey * fy;
        if (crossValue < 0.0) return false;
        if (crossValue == 0.0) straight = true;
        if (crossValue != 0.0 || dotValue != 0.0) turning += std::atan2(crossValue, dotValue);
    }
    return turning < 3.0 * kPi;
}

// Whether corner q keeps the ear a, b, c (a left turn at b) from being cut off: inside it, or on
// the diagonal c-a that the cut would add. A corner on the sides a-b or b-c lies on the polygon's
// own edges (a run of corners in a line) and is no obstacle.
bool blocksEar(const point2& a, const point2& b, const point2& c, const point2& q) {
    return turn(a, b, q) > 0.0 && turn(b, c, q) > 0.0 && turn(c, a, q) >= 0.0;
}

// The corners that could stop an ear from being cut, filed in a grid over the polygon's box so an
// ear is tested against the few near it rather than against every corner. Only corners that do
// not turn left need filing: an ear with any corner inside also has one of those inside, and
// cutting ears only ever straightens the corners left, so none joins later.
class blockerGrid {
public:
    explicit blockerGrid(const std::vector<point2>& flat, const std::vector<std::uint32_t>& blockers) {
        lo_ = hi_ = flat[0];
        for (const point2& p : flat) {
            lo_.x = std::min(lo_.x, p.x), lo_.y = std::min(lo_.y, p.y);
            hi_.x = std::max(hi_.x, p.x), hi_.y = std::max(hi_.y, p.y);
        }
        side_ = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::sqrt(double(blockers.size()))));
        const double w = hi_.x - lo_.x, h = hi_.y - lo_.y;
        scaleX_ = w > 0.0 ? side_ / w : 0.0;
        scaleY_ = h > 0.0 ? side_ / h : 0.0;
        start_.assign(std::size_t(side_) * side_ + 1, 0);
        for (std::uint32_t i : blockers) ++start_[cellOf(flat[i]) + 1];
        for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
        members_.resize(blockers.size());
        std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
        for (std::uint32_t i : blockers) members_[fill[cellOf(flat[i])]++] = i;
    }

    // Calls `visit(corner)` for every filed corner in the cells the triangle a, b, c touches, row
    // by row over the part of the row it covers (a long thin ear must not cost its whole box),
    // until it returns false; false then.
    template <typename Visit>
    bool forEachNear(const point2& a, const point2& b, const point2& c, Visit&& visit) const {
        const double yLo = std::min({a.y, b.y, c.y}), yHi = std::max({a.y, b.y, c.y});
        const std::uint32_t r0 = row(yLo), r1 = row(yHi);
        const point2* corners[3] = {&a, &b, &c};
        // A hair of slack, so that rounding between a point's cell and a row's bounds loses none.
        const double padX = 1e-9 * (hi_.x - lo_.x), padY = 1e-9 * (hi_.y - lo_.y);
        for (std::uint32_t y = r0; y <= r1; ++y) {
            // The triangle's x extent within the slab of this row.
            const double s0 = (r0 == y ? yLo : lo_.y + y / scaleY_) - padY;
            const double s1 = (r1 == y ? yHi : lo_.y + (y + 1) / scaleY_) + padY;
            double xLo = INFINITY, xHi = -INFINITY;
            for (int k = 0; k < 3; ++k) {
                const point2& p = *corners[k];
                const point2& q = *corners[(k + 1) % 3];
                if (p.y >= s0 && p.y <= s1) xLo = std::min(xLo, p.x), xHi = std::max(xHi, p.x);
                for (double edgeY : {s0, s1})
                    if ((p.y - edgeY) * (q.y - edgeY) < 0.0) {
                        const double x = p.x + (q.x - p.x) * (edgeY - p.y) / (q.y - p.y);
                        xLo = std::min(xLo, x), xHi = std::max(xHi, x);
                    }
            }
            if (!(xLo <= xHi)) {  // a slab the rounding left empty: take the whole box's width
                xLo = std::min({a.x, b.x, c.x});
                xHi = std::max({a.x, b.x, c.x});
            }
            const std::uint32_t x0 = column(xLo - padX), x1 = column(xHi + padX);
            for (std::uint32_t x = x0; x <= x1; ++x) {
                const std::size_t cell = std::size_t(y) * side_ + x;
                for (std::uint32_t k = start_[cell]; k < start_[cell + 1]; ++k)
                    if (!visit(members_[k])) return false;
            }
        }
        return true;
    }

private:
    point2 lo_{}, hi_{};
    std::uint32_t side_ = 1;
    double scaleX_ = 0.0, scaleY_ = 0.0;
    std::vector<std::uint32_t> start_, members_;

    std::uint32_t clampCell(double v) const {
        return v > 0.0 ? std::min<std::uint32_t>(side_ - 1, static_cast<std::uint32_t>(v)) : 0u;
    }
    std::uint32_t column(double x) const { return clampCell((x - lo_.x) * scaleX_); }
    std::uint32_t row(double y) const { return clampCell((y - lo_.y) * scaleY_); }
    std::size_t cellOf(const point2& p) const { return std::size_t(row(p.y)) * side_ + column(p.x); }
};

void earClip(const std::vector<point2>& flat, std::vector<std::array<std::uint32_t, 3>>& triangles) {
    const std::uint32_t n = static_cast<std::uint32_t>(flat.size());
    std::vector<std::uint32_t> prev(n), next(n);
    std::vector<std::uint8_t> cut(n, 0);
    std::vector<std::uint32_t> notLeft;
    for (std::uint32_t i = 0; i < n; ++i) {
        prev[i] = (i + n - 1) % n;
        next[i] = (i + 1) % n;
        if (!(turn(flat[prev[i]], flat[i], flat[next[i]]) > 0.0)) notLeft.push_back(i);
    }
    const blockerGrid grid(flat, notLeft);
    auto isEar = [&](std::uint32_t i) {
        const std::uint32_t p = prev[i], q = next[i];
        const point2 &a = flat[p], &b = flat[i], &c = flat[q];
        if (!(turn(a, b, c) > 0.0)) return false;
        return grid.forEachNear(a, b, c, [&](std::uint32_t j) {
            if (cut[j] || j == p || j == i || j == q) return true;
            const point2& r = flat[j];
            // A corner repeated where a hole was bridged in touches the ear without being inside it.
            if (samePoint(r, a) || samePoint(r, b) || samePoint(r, c)) return true;
            return !blocksEar(a, b, c, r);
        });
    };
    auto clip = [&](std::uint32_t i) {
        triangles.push_back({prev[i], i, next[i]});
        next[prev[i]] = next[i];
        prev[next[i]] = prev[i];
        cut[i] = 1;
    };

    // Only a corner turning left can be an ear, and a corner's turn and ear only change when a
    // neighbour is cut: the candidates wait in a queue, each cut sending its two neighbours to the
    // back. In queue order the polygon is cut round in passes, so ears stay small (a finely
    // sampled circle, whose rounding makes half its corners turn right, takes n log n, not n²),
    // and a front of ears moving along a long side is followed without walking round the polygon
    // for each.
    // An ear can also open when a corner inside it is cut elsewhere: an empty queue is filled
    // again from every corner turning left, and only a whole round with no ear counts as stuck.
    // slot[c]: one past where c last joined the queue (0: not waiting), so a corner moved to the
    // back leaves a stale entry behind that is passed over.
    std::vector<std::uint32_t> queue;
    std::vector<std::uint32_t> slot(n, 0);
    std::size_t head = 0;
    auto enqueue = [&](std::uint32_t c) {
        if (cut[c]) return;
        queue.push_back(c);
        slot[c] = static_cast<std::uint32_t>(queue.size());
    };
    std::uint32_t remaining = n, live = 0;
    bool cutSinceFill = true;
    while (remaining > 3) {
        if (head == queue.size()) {
            if (!cutSinceFill) {
                // No ear left: the polygon crosses itself, and no cut of it is right. The rest
                // goes as one fan from its sharpest left turn; hunting on for ears could take
                // time cubic in the corners.
                std::uint32_t apex = live;
                double bestTurn = -INFINITY;
                std::uint32_t j = live;
                do {
                    const double t = turn(flat[prev[j]], flat[j], flat[next[j]]);
                    if (t > bestTurn) bestTurn = t, apex = j;
                    j = next[j];
                } while (j != live);
                for (; remaining > 3; --remaining) clip(next[apex]);
                live = apex;
                break;
            }
            queue.clear();
            head = 0;
            std::fill(slot.begin(), slot.end(), 0u);
            std::uint32_t j = live;
            do {
                if (turn(flat[prev[j]], flat[j], flat[next[j]]) > 0.0) enqueue(j);
                j = next[j];
            } while (j != live);
            cutSinceFill = false;
            continue;
        }
        const std::uint32_t i = queue[head++];
        if (slot[i] != head) continue;  // stale: it waits further back
        slot[i] = 0;
        if (cut[i] || !isEar(i)) continue;
        const std::uint32_t p = prev[i], q = next[i];
        clip(i);
        --remaining;
        live = q;
        cutSinceFill = true;
        // Both neighbours go to the back: cutting the one after at once would grow a fan from p.
        enqueue(q);
        enqueue(p);
    }
    const std::uint32_t i = live;
    triangles.push_back({prev[i], i, next[i]});
}

}  // namespace

polygonShape triangulatePolygon(const std::vector<cVector3f>& corners,
                                std::vector<std::array<std::uint32_t, 3>>& triangles) {
    const std::uint32_t n = static_cast<std::uint32_t>(corners.size());
    if (n == 3) {
        triangles.push_back({0, 1, 2});
        return polygonShape::triangle;
    }
    std::vector<point2> flat;
    bool straight = false;
    if (!flatten(corners, flat)) {
        for (std::uint32_t k = 1; k + 1 < n; ++k) triangles.push_back({0, k, k + 1});
        return polygonShape::convex;
    }
    if (isConvex(flat, straight)) {
        // Corners in line along a side (a hole's rim, an exporter's split edge) are cut as ears
        // instead, which never makes a triangle of them alone.
        if (straight)
            earClip(flat, triangles);
        else
            for (std::uint32_t k = 1; k + 1 < n; ++k) triangles.push_back({0, k, k + 1});
        return polygonShape::convex;
    }
    earClip(flat, triangles);
    return polygonShape::concave;
}
