// OpenVDB's mesh -> distance field -> mesh, made closed and outward.

#include "tools/wrap.h"

#include <openvdb/openvdb.h>
#include <openvdb/tools/LevelSetRebuild.h>
#include <openvdb/tools/MeshToVolume.h>
#include <openvdb/tools/VolumeToMesh.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>

#include "tools/closure.h"
#include "tools/memoryBudget.h"
#include "tools/mend.h"
#include "tools/report.h"
#include "tools/meshTopology.h"
#include "tools/simplify.h"

namespace {

using clockType = std::chrono::steady_clock;

// The least width of a voxel, in steps of a float at the model's largest coordinate.
constexpr double kMinVoxelFloatSteps = 32.0;
// What the wrap holds at its peak per voxel of the surface's shell, the distance field and the
// mesher's first surface together (about 600 bytes measured on spheres at 500 and 700 voxels
// across; this leaves room).
constexpr double kWrapBytesPerShellVoxel = 700.0;

// Progress lines for the user, quiet for the first second (quietSeconds) of the whole wrap and
// then no more than one a second. OpenVDB calls wasInterrupted from its worker threads, hence the
// lock.
class progressLines : public openvdb::util::NullInterrupter {
public:
    progressLines(const std::function<void(const std::string&)>& out, double quietSeconds)
        : out_(out), quietSeconds_(quietSeconds), begun_(clockType::now()) {}

    // Forgetting the last percentage lets a new stage report a number that the stage before it
    // ended on.
    void step(const char* name) {
        std::lock_guard<std::mutex> lock(mutex_);
        step_ = name;
        lastPercent_ = -1;
        if (secondsSince(begun_) >= quietSeconds_) say("wrapping: " + step_);
    }
    // Every path returns false, so OpenVDB is never asked to stop. A negative percent carries no
    // progress to show, and it leaves before the lock is taken, which keeps such calls cheap for
    // the worker threads.
    bool wasInterrupted(int percent = -1) override {
        if (percent < 0 || !out_) return false;
        std::lock_guard<std::mutex> lock(mutex_);
        if (percent != lastPercent_ && secondsSince(begun_) >= quietSeconds_ &&
            secondsSince(lastLine_) >= 1.0) {
            lastPercent_ = percent;
            say("wrapping: " + step_ + " " + std::to_string(percent) + " %");
        }
        return false;
    }
    // Speaks only when an earlier line was shown, so a wrap that stayed quiet throughout ends
    // quietly too.
    void finish() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (spoke_) {
            char text[64];
            std::snprintf(text, sizeof text, "wrapping: done in %.1f s", secondsSince(begun_));
            out_(text);
        }
    }

private:
    // Held by reference: the function given to the constructor must outlive this object. In
    // wrapMesh it belongs to the caller's options, which last for the whole call.
    const std::function<void(const std::string&)>& out_;
    double quietSeconds_;
    clockType::time_point begun_, lastLine_{};
    std::string step_;
    int lastPercent_ = -1;
    bool spoke_ = false;
    std::mutex mutex_;

    static double secondsSince(clockType::time_point t) {
        return std::chrono::duration<double>(clockType::now() - t).count();
    }
    // Call with `mutex_` held. The mutex is not recursive, so this must not lock it again, and the
    // callback, which runs under the lock, must not call back into this object.
    void say(const std::string& line) {
        if (!out_) return;
        out_(line);
        lastLine_ = clockType::now();
        spoke_ = true;
    }
};

struct extent {
    cVector3f lo, hi;
    double longest = 0.0;
};

// Goes through the triangles rather than the positions, so a stray position no triangle uses
// cannot stretch the box. Without triangles `longest` stays 0, which wrapMesh turns down.
extent extentOf(const toolMesh& m) {
    extent e;
    bool first = true;
    for (const auto& t : m.triangles)
        for (std::uint32_t v : t) {
            const cVector3f& p = m.positions[v];
            if (first) e.lo = e.hi = p, first = false;
            e.lo = {std::min(e.lo.x, p.x), std::min(e.lo.y, p.y), std::min(e.lo.z, p.z)};
            e.hi = {std::max(e.hi.x, p.x), std::max(e.hi.y, p.y), std::max(e.hi.z, p.z)};
        }
    if (!first)
        e.longest = std::max({double(e.hi.x) - e.lo.x, double(e.hi.y) - e.lo.y, double(e.hi.z) - e.lo.z});
    return e;
}

// Closed parts wound inside out after the whole envelope is turned outward are the walls of
// cavities (the inner side of the shell round a closed model): they go, leaving a solid.
std::size_t dropCavities(toolMesh& m) {
    meshTopology topology = analyseTopology(m);
    // The envelope's outermost part decides which way the mesher wound it.
    double biggest = 0.0;
    // Compares sizes but keeps the sign. With parts of volume -10 and +8, `biggest` is -10 and
    // everything is flipped: the outer part becomes +10 and the inner one -8, which marks it as a
    // cavity.
    for (const meshPart& part : topology.parts)
        if (std::fabs(part.signedVolume) > std::fabs(biggest)) biggest = part.signedVolume;
    if (biggest < 0.0) {
        for (auto& t : m.triangles) std::swap(t[1], t[2]);
        // The volumes found before the flip have the wrong sign now, and the choice below depends
        // on them.
        topology = analyseTopology(m);
    }
    std::vector<std::uint8_t> dropPart(topology.parts.size(), 0);
    std::size_t dropped = 0;
    for (std::size_t p = 0; p < topology.parts.size(); ++p)
        if (topology.parts[p].closed && topology.parts[p].signedVolume < 0.0) dropPart[p] = 1, ++dropped;
    if (dropped == 0) return 0;
    std::size_t out = 0;
    // Packs the kept triangles forward in place; `out` never passes `t`, so nothing is overwritten
    // unread. Only `triangles` is packed, which suits an envelope without per-corner data.
    for (std::size_t t = 0; t < m.triangles.size(); ++t)
        if (!dropPart[topology.partOf[t]]) m.triangles[out++] = m.triangles[t];
    m.triangles.resize(out);
    dropUnusedPositions(m);
    return dropped;
}

}  // namespace

std::uint64_t wrapMemoryEstimate(const toolMesh& mesh, int detail) {
    const extent e = extentOf(mesh);
    if (!(e.longest > 0.0) || !std::isfinite(e.longest)) return 0;
    const double voxel = e.longest / std::clamp(detail, kMinWrapDetail, kMaxWrapDetail);
    double area = 0.0;
    for (const auto& t : mesh.triangles) {
        const cVector3f& a = mesh.positions[t[0]];
        const cVector3f& b = mesh.positions[t[1]];
        const cVector3f& c = mesh.positions[t[2]];
        const double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
        const double vx = double(c.x) - a.x, vy = double(c.y) - a.y, vz = double(c.z) - a.z;
        const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        area += 0.5 * std::sqrt(nx * nx + ny * ny + nz * nz);
    }
    const double box = (double(e.hi.x - e.lo.x) / voxel + 8.0) * (double(e.hi.y - e.lo.y) / voxel + 8.0) *
                       (double(e.hi.z - e.lo.z) / voxel + 8.0);
    const double shell = std::min(2.0 * area / (voxel * voxel), box);
    const double bytes = kWrapBytesPerShellVoxel * shell + 12.0 * double(mesh.positions.size()) +
                         12.0 * double(mesh.triangles.size());
    return std::isfinite(bytes) ? static_cast<std::uint64_t>(bytes) : ~std::uint64_t{0};
}

wrapResult wrapMesh(toolMesh& mesh, const wrapOptions& options, std::vector<std::string>& changes) {
    wrapResult result;
    result.trianglesBefore = mesh.triangles.size();
    const extent e = extentOf(mesh);
    if (!(e.longest > 0.0) || !std::isfinite(e.longest)) {
        result.verdict = "not wrapped: the model has no size";
        return result;
    }
    const int detail = std::clamp(options.detail, kMinWrapDetail, kMaxWrapDetail);
    const double voxel = e.longest / detail;
    result.voxelSize = voxel;
    result.detail = detail;
    // The envelope's points are floats again: a voxel only a few of the floats' own steps wide
    // (a model far off its origin, or so small its numbers lose their digits) would come out as a
    // crumpled lattice, not a surface.
    const double largest =
        std::max({std::fabs(double(e.lo.x)), std::fabs(double(e.lo.y)), std::fabs(double(e.lo.z)),
                  std::fabs(double(e.hi.x)), std::fabs(double(e.hi.y)), std::fabs(double(e.hi.z))});
    const double floatStep =
        std::max(largest * std::numeric_limits<float>::epsilon(), double(std::numeric_limits<float>::min()));
    if (voxel < kMinVoxelFloatSteps * floatStep) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "not wrapped: a voxel %g across is too fine for the precision of its numbers "
                      "(%g across, as far as %g from the origin)",
                      voxel, e.longest, largest);
        result.verdict = text;
        return result;
    }
    // The grid and the mesher's first surface grow with the surface in voxels, both sides of it
    // (a sheet's shell, a solid's outside and its cavity), and no further than the box holds.
    const std::uint64_t needed = wrapMemoryEstimate(mesh, detail);
    std::string tooLarge;
    if (!fitsInMemory(needed, "wrapping it at " + std::to_string(detail) + " voxels across", tooLarge)) {
        const double fits = std::sqrt(fractionThatFits(needed, memoryHeadroom()));
        const int largest = static_cast<int>(0.95 * fits * detail);
        if (largest >= kMinWrapDetail) result.detailThatFits = largest;
        result.verdict =
            "not wrapped: " + tooLarge +
            (largest >= kMinWrapDetail ? ": --wrap-detail " + std::to_string(largest) + " or less fits"
                                       : ": even the coarsest --wrap-detail does not fit");
        return result;
    }
    progressLines progress(options.progress, options.quietSeconds);

    openvdb::initialize();
    // The grid works in voxel units about the model's own corner: far-off models keep their
    // precision, and OpenVDB never sees a voxel size it might take for zero (it refuses a scale
    // whose cube is near 0, which a model a millimetre across already is). The envelope's points
    // come back to the model's place in double.
    const openvdb::math::Transform::Ptr xform = openvdb::math::Transform::createLinearTransform(1.0);
    std::vector<openvdb::Vec3s> points;
    points.reserve(mesh.positions.size());
    for (const cVector3f& p : mesh.positions)
        points.emplace_back(float((double(p.x) - e.lo.x) / voxel), float((double(p.y) - e.lo.y) / voxel),
                            float((double(p.z) - e.lo.z) / voxel));
    std::vector<openvdb::Vec3I> triangles;
    triangles.reserve(mesh.triangles.size());
    for (const auto& t : mesh.triangles) triangles.emplace_back(t[0], t[1], t[2]);
    const std::vector<openvdb::Vec4I> noQuads;

    // The shell one voxel out from every triangle, whatever its neighbours: an unsigned distance
    // needs no closed input. Three voxels of band leave room for the one-voxel surface.
    progress.step("distance field");
    openvdb::FloatGrid::Ptr distance;
    {
        openvdb::tools::QuadAndTriangleDataAdapter<openvdb::Vec3s, openvdb::Vec3I> adapter(points, triangles);
        distance = openvdb::tools::meshToVolume<openvdb::FloatGrid>(progress, adapter, *xform, 3.0f, 3.0f,
                                                                    openvdb::tools::UNSIGNED_DISTANCE_FIELD);
    }
    points.clear();
    triangles.clear();

    // The surface one voxel out, as a closed mesh with the cavities inside it dropped and the
    // mesher's ambiguities mended. `touching`: how many edges the mend found shared by more than two
    // triangles, where two sides of a gap met.
    auto surfaceOf = [&](const openvdb::FloatGrid& field, double isovalue, toolMesh& envelope,
                         std::size_t& touching) {
        std::vector<openvdb::Vec3s> surfacePoints;
        std::vector<openvdb::Vec3I> surfaceTriangles;
        std::vector<openvdb::Vec4I> surfaceQuads;
        openvdb::tools::volumeToMesh(field, surfacePoints, surfaceTriangles, surfaceQuads, isovalue, 0.0,
                                     true);
        envelope = toolMesh{};
        envelope.positions.reserve(surfacePoints.size());
        for (const openvdb::Vec3s& p : surfacePoints)
            envelope.positions.push_back({float(e.lo.x + voxel * p.x()), float(e.lo.y + voxel * p.y()),
                                          float(e.lo.z + voxel * p.z())});
        envelope.triangles.reserve(surfaceTriangles.size() + 2 * surfaceQuads.size());
        for (const openvdb::Vec3I& t : surfaceTriangles) envelope.triangles.push_back({t[0], t[1], t[2]});
        for (const openvdb::Vec4I& q : surfaceQuads) {
            envelope.triangles.push_back({q[0], q[1], q[2]});
            envelope.triangles.push_back({q[0], q[2], q[3]});
        }
        if (envelope.triangles.empty()) return;
        result.cavitiesDropped = dropCavities(envelope);
        std::vector<std::string> unused;
        mendOptions mend;
        mend.weldTolerance = 0.0;  // the mesher's points are exact; welding across voxels would pinch
        // A cavity's wall that touches the outside along an edge is one part with it until the mend
        // separates the two; then it is a part of its own, still inside out, and dropped too.
        mend.turnOutward = false;
        touching = mendMesh(envelope, mend, unused).overusedEdges;
        result.cavitiesDropped += dropCavities(envelope);
    };

    progress.step("meshing the surface");
    toolMesh envelope;
    std::size_t touching = 0;
    surfaceOf(*distance, 1.0, envelope, touching);
    if (touching > 0) {
        // Where the two sides of a gap about two voxels wide meet, the sheets touch along edges the
        // thinning cannot take away, and the envelope stays as fine as the grid (a hundred times
        // the triangles it needs). A signed field of that surface decides one side at each such
        // place; it costs a second meshing, so only envelopes that touch themselves pay it.
        progress.step("meshing again where the surface touches itself");
        distance = openvdb::tools::levelSetRebuild(*distance, 1.0f, 2.0f, 2.0f, nullptr, &progress);
        surfaceOf(*distance, 0.0, envelope, touching);
    }
    distance.reset();
    if (envelope.triangles.empty()) {
        result.verdict = "not wrapped: the envelope came out empty";
        progress.finish();
        return result;
    }

    progress.step("thinning");
    std::vector<std::string> steps;
    simplifyOptions thin;
    thin.maxError = 0.25 * voxel / e.longest;
    simplifyMesh(envelope, thin, steps);

    result.shape = closureOf(envelope);
    result.wrapped = true;
    result.closed = result.shape.sound();
    result.verdict = describeClosure(result.shape);
    result.trianglesAfter = envelope.triangles.size();
    mesh = std::move(envelope);
    progress.finish();

    char voxelText[32];
    std::snprintf(voxelText, sizeof voxelText, "%g", voxel);
    changes.push_back("wrapped " + countOf(result.trianglesBefore, "triangle", "triangles") +
                      " in a closed envelope of " + countOf(result.trianglesAfter, "triangle", "triangles") +
                      " (" + std::to_string(detail) + " voxels across, each " + voxelText +
                      "; it stands about one voxel off the surface)");
    return result;
}
