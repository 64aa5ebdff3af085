// Placement: one affine map in double, applied once; for a floor, the facing and the order after.

#include "tools/place.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "shadow/sceneLayout.h"
#include "tools/meshTopology.h"

namespace {

// Turns, scale and shift are gathered into a single mapd before the mesh is touched, so a
// coordinate is rounded to float only once. placeModel builds that map in steps: the turns, then
// the bounding box of the turned model, then scale and shift worked out from that box; applyMap
// writes the result or leaves the mesh as it was. For a floor, turnFloorPartsUp must come before
// putFlattestFirst, since turning a part changes which of its triangles faces up most. Both keep
// corner normals and texture coordinates in step with the triangles. adviseOnPlacement only
// measures and reports.
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

struct vec3d {
    double x = 0.0, y = 0.0, z = 0.0;
};

// Row-major 3x3 linear part and a translation: p' = M p + t.
struct mapd {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    vec3d t;

    vec3d apply(const vec3d& p) const {
        return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + t.x,
                m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + t.y,
                m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + t.z};
    }
    // Leaves the translation out: for directions such as normals, and for carrying the first map's
    // translation through this one's linear part in after().
    vec3d linear(const vec3d& p) const {
        return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z, m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z,
                m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z};
    }
    // this after `first`
    mapd after(const mapd& first) const {
        // Ordered so that r.apply(p) equals apply(first.apply(p)). A scale of 2 after a shift of 3
        // gives 2p + 6, so the first map's translation has to pass through this matrix too.
        mapd r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r.m[i][j] = m[i][0] * first.m[0][j] + m[i][1] * first.m[1][j] + m[i][2] * first.m[2][j];
        const vec3d tt = linear(first.t);
        r.t = {tt.x + t.x, tt.y + t.y, tt.z + t.z};
        return r;
    }
    // Compares exactly, without a tolerance: placeModel has already set a negligible scale to 1
    // and a negligible shift to 0, and upToY uses whole numbers.
    bool isIdentity() const {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (m[i][j] != (i == j ? 1.0 : 0.0)) return false;
        return t.x == 0.0 && t.y == 0.0 && t.z == 0.0;
    }
};

// Turns axis a towards axis b, the two that follow `axis` in cyclic order, which gives the same
// sense of turn about all three. For axis 1 (y), a is z and b is x, so 90 degrees takes z to x.
mapd rotation(int axis, double deg) {
    mapd r;
    const double c = std::cos(deg * kDegToRad), s = std::sin(deg * kDegToRad);
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;
    r.m[a][a] = c, r.m[a][b] = -s, r.m[b][a] = s, r.m[b][b] = c;
    return r;
}

// Exact quarter turns, so a Z-up model stands up without a 1e-17 tilt.
mapd upToY(upAxis up) {
    mapd r;
    if (up == upAxis::z) {  // z -> y, y -> -z: a quarter turn about x
        // (1, 2, 3) becomes (1, 3, -2).
        r.m[1][1] = 0, r.m[1][2] = 1, r.m[2][1] = -1, r.m[2][2] = 0;
    } else if (up == upAxis::x) {  // x -> y, y -> -x: a quarter turn about z
        // (1, 2, 3) becomes (-2, 1, 3).
        r.m[0][0] = 0, r.m[0][1] = -1, r.m[1][0] = 1, r.m[1][1] = 0;
    }
    return r;
}

// Starts inside out, so the first point added sets both corners. With no points, largestSide() is
// negative infinity, which placeModel refuses to scale.
struct boxd {
    vec3d lo{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
             std::numeric_limits<double>::max()};
    vec3d hi{-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
             -std::numeric_limits<double>::max()};
    // The old bound is the first argument on purpose: std::min and std::max then keep it when a
    // coordinate is NaN.
    void add(const vec3d& p) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    vec3d middle() const {
        return {lo.x * 0.5 + hi.x * 0.5, lo.y * 0.5 + hi.y * 0.5, lo.z * 0.5 + hi.z * 0.5};
    }
    double largestSide() const { return std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z}); }
};

vec3d of(const cVector3f& p) { return {p.x, p.y, p.z}; }

// Maps every vertex instead of the corners of an existing box, since the box round a turned box
// can be larger than the turned model.
boxd boundsUnder(const toolMesh& mesh, const mapd& map) {
    boxd b;
    for (const cVector3f& p : mesh.positions) b.add(map.apply(of(p)));
    return b;
}

std::string pointText(const vec3d& p) {
    return "(" + formatNumber(p.x) + ", " + formatNumber(p.y) + ", " + formatNumber(p.z) + ")";
}

// Works in a separate array and swaps it in only when every vertex is finite, so a refusal leaves
// positions and normals untouched. The error counts vertices from 1.
bool applyMap(toolMesh& mesh, const mapd& map, std::string& error) {
    std::vector<cVector3f> placed(mesh.positions.size());
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const vec3d q = map.apply(of(mesh.positions[i]));
        placed[i] = {static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z)};
        if (!std::isfinite(placed[i].x) || !std::isfinite(placed[i].y) || !std::isfinite(placed[i].z)) {
            error = "placed, vertex " + std::to_string(i + 1) + " would lie at " + pointText(q) +
                    ", beyond what a float holds: nothing written";
            return false;
        }
    }
    mesh.positions.swap(placed);
    // Normals turn with the model; uniform scales and turns keep them perpendicular.
    for (auto& corners : mesh.cornerNormals)
        for (cVector3f& n : corners) {
            // The scale is in this matrix too, so normals change length with the model: a scale of
            // 2 doubles them.
            const vec3d q = map.linear(of(n));
            n = {static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z)};
            if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z)) n = {0.0f, 0.0f, 0.0f};
        }
    return true;
}

}  // namespace

// Parts by vertex number, as the mend left them: each agrees within itself there, and a part
// turned whole still does.
floorTurn turnFloorPartsUp(toolMesh& mesh) {
    const meshTopology topology = analyseTopology(mesh, edgeMatch::byIndex);
    std::vector<double> upward(topology.parts.size(), 0.0);
    for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
        const auto& t = mesh.triangles[i];
        const cVector3f n =
            cross(mesh.positions[t[1]] - mesh.positions[t[0]], mesh.positions[t[2]] - mesh.positions[t[0]]);
        // The cross product is twice the triangle's area long, so large triangles weigh more. A
        // triangle wound against the rest of its part counts with its sign reversed, as if it
        // already agreed.
        upward[topology.partOf[i]] += topology.againstNeighbours[i] ? -double(n.y) : double(n.y);
    }
    std::size_t turnedParts = 0, turnedTriangles = 0;
    std::vector<std::uint8_t> turnPart(topology.parts.size(), 0);
    // Closed parts are left out, as they have an outside to face. A sum of exactly 0, as for an
    // upright sheet, leaves the part as it is.
    for (std::size_t p = 0; p < topology.parts.size(); ++p)
        if (!topology.parts[p].closed && upward[p] < 0.0) turnPart[p] = 1, ++turnedParts;
    for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
        // A triangle is flipped when just one of the two holds: it is wound against its part, or
        // its part turns over. With both, it already faces the way the part will. Odd triangles of
        // a closed part are flipped here as well.
        if ((topology.againstNeighbours[i] != 0) == (turnPart[topology.partOf[i]] != 0)) continue;
        ++turnedTriangles;
        const auto& t = mesh.triangles[i];
        // Must be taken before the swap below: t refers to the triangle in the mesh, so it would
        // show the new winding afterwards.
        const cVector3f oldFacing =
            cross(mesh.positions[t[1]] - mesh.positions[t[0]], mesh.positions[t[2]] - mesh.positions[t[0]]);
        std::swap(mesh.triangles[i][1], mesh.triangles[i][2]);
        if (!mesh.cornerNormals.empty()) {
            // Normals made for the old facing turn with it; ones that already point the new way stay.
            auto& normals = mesh.cornerNormals[i];
            // The same two corners change places as in the triangle, so each normal stays with its
            // vertex.
            std::swap(normals[1], normals[2]);
            if (dot(normals[0] + normals[1] + normals[2], oldFacing) > 0.0f)
                for (cVector3f& n : normals) n = n * -1.0f;
        }
        if (!mesh.cornerTexCoords.empty()) std::swap(mesh.cornerTexCoords[i][1], mesh.cornerTexCoords[i][2]);
    }
    return {turnedParts, turnedTriangles};
}

void putFlattestFirst(toolMesh& mesh, toolReport& report) {
    std::size_t best = 0;
    // Below any real value, as `up` is the cosine of the angle to the vertical, from -1 to 1.
    // Triangles without area also get -2 and so are never picked.
    double bestUp = -2.0;
    for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
        const auto& t = mesh.triangles[i];
        const cVector3f n =
            cross(mesh.positions[t[1]] - mesh.positions[t[0]], mesh.positions[t[2]] - mesh.positions[t[0]]);
        // Squared in double, since the squares of large float components would overflow a float.
        const double len = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
        const double up = len > 0.0 && std::isfinite(len) ? n.y / len : -2.0;
        // The margin lets the earliest of equally flat triangles win, so a level floor keeps its
        // first triangle in spite of rounding.
        if (up > bestUp + 1e-9) best = i, bestUp = up;
    }
    // Written as a negation of "greater"; it also holds for a mesh without triangles, where bestUp
    // is still -2.
    if (!(bestUp > 0.0))
        report.warning("no triangle faces up: the floor's plane will face away from the light");
    if (best == 0) return;
    // A swap, not a shift: the old first triangle goes to the vacated place and all others keep
    // their numbers.
    std::swap(mesh.triangles[0], mesh.triangles[best]);
    if (!mesh.cornerNormals.empty()) std::swap(mesh.cornerNormals[0], mesh.cornerNormals[best]);
    if (!mesh.cornerTexCoords.empty()) std::swap(mesh.cornerTexCoords[0], mesh.cornerTexCoords[best]);
    report.changed("moved triangle " + std::to_string(best + 1) +
                   " to the front, as it faces most nearly up: the floor's plane is taken from it");
}

bool placeModel(toolMesh& mesh, const placeOptions& options, toolReport& report, std::string& error) {
    mapd map = upToY(options.up);
    if (options.up != upAxis::y)
        report.changed(std::string("turned the model so its ") + (options.up == upAxis::z ? "z" : "x") +
                       " axis points up");
    if (options.rotate) {
        // Each turn is put after the map so far, so x comes first, then y, then z, all about the
        // scene's fixed axes and following the up-axis turn.
        for (int axis = 0; axis < 3; ++axis) map = rotation(axis, options.rotateDeg[axis]).after(map);
        report.changed("turned the model by " + formatNumber(options.rotateDeg[0]) + ", " +
                       formatNumber(options.rotateDeg[1]) + " and " + formatNumber(options.rotateDeg[2]) +
                       " degrees about x, y and z");
    }
    // Measured after the turns, because they change which side is largest and where the top lies.
    boxd box = boundsUnder(mesh, map);
    const double side = box.largestSide();

    // A step within a float's precision of the placed model is no step: a model placed once is
    // placed again to the same numbers, without a word. The scale is settled before the shift is
    // taken from it, or a scale dropped as 1 would leave the middle off by the model's distance from
    // the origin times the difference.
    constexpr double kPrecision = 4.0 * std::numeric_limits<float>::epsilon();
    double scale = 1.0;
    // A given --scale-to wins over the floor's own size; 0 here means the size is left alone.
    const double wanted =
        options.scaleTo > 0.0 ? options.scaleTo : (options.floor ? double(kFloorSize) : 0.0);
    if (wanted > 0.0) {
        scale = wanted / side;
        // A model of no size gives an infinite scale, and one with no vertices a negative side;
        // both end here, before the mesh is changed.
        if (!(side > 0.0) || !std::isfinite(scale) || !(scale > 0.0)) {
            error = "the model is " + formatNumber(side) + " across: it cannot be scaled to " +
                    formatNumber(wanted);
            return false;
        }
        if (std::fabs(scale - 1.0) <= kPrecision) scale = 1.0;
    }
    vec3d shift;  // applied after scaling
    if (options.floor) {
        // Centred over the scene, its top at the floor's height.
        const vec3d mid = box.middle();
        // The middle is multiplied by the scale because the shift comes after it: x from 1 to 5 at
        // scale 0.5 becomes 0.5 to 2.5, and a shift of -1.5 centres it. Height uses the top of the
        // box, not its middle.
        shift = {-mid.x * scale, double(kFloorHeight) - box.hi.y * scale, -mid.z * scale};
    } else if (options.center) {
        const vec3d mid = box.middle();
        shift = {-mid.x * scale, -mid.y * scale, -mid.z * scale};
    }
    // The shift is judged against the size after scaling: for a model 2 across, an axis moves only
    // if it is off by more than about 1e-6.
    const double placedSide = side * scale;
    for (double* d : {&shift.x, &shift.y, &shift.z})
        if (std::fabs(*d) <= kPrecision * placedSide) *d = 0.0;
    const bool shifted = shift.x != 0.0 || shift.y != 0.0 || shift.z != 0.0;
    mapd scaleAndShift;
    for (int i = 0; i < 3; ++i) scaleAndShift.m[i][i] = scale;
    scaleAndShift.t = shift;
    map = scaleAndShift.after(map);

    // With nothing to do, the mesh is not rewritten at all.
    if (!map.isIdentity() && !applyMap(mesh, map, error)) return false;
    // box and side still describe the turned model before scaling, so the messages give the old
    // middle and the old size.
    if (options.center && !options.floor && shifted)
        report.changed("centred: moved the middle of the model from " + pointText(box.middle()) +
                       " to the origin");
    if (scale != 1.0)
        report.changed("scaled by " + formatNumber(scale) + " so the largest side is " +
                       formatNumber(wanted) + " (it was " + formatNumber(side) + ")");
    if (options.floor && (shifted || scale != 1.0))
        report.changed("laid out as the floor: centred over the scene, its top at height " +
                       formatNumber(kFloorHeight));
    return true;
}

void adviseOnPlacement(const toolMesh& mesh, const placeOptions& options, toolReport& report) {
    if (options.floor) return;
    boxd box = boundsUnder(mesh, mapd{});
    const double side = box.largestSide();
    const vec3d mid = box.middle();
    const double offset = std::sqrt(mid.x * mid.x + mid.y * mid.y + mid.z * mid.z);
    // A quarter of the largest side is allowed: a model 2 across may have its middle up to 0.5
    // from the origin.
    if (!options.center && offset > 0.25 * side)
        report.mendable(findingLevel::warning,
                        "the middle of the model is at " + pointText(mid) +
                            ", away from its origin, which a caster tumbles about",
                        "convert --center");
    if (options.scaleTo <= 0.0 && (side > 6.0 || side < 0.5))
        report.mendable(findingLevel::warning,
                        "the model is " + formatNumber(side) + " across; the casters are about 2",
                        "convert --scale-to 2");
}
