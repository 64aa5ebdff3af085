// meshoptimizer's simplifier, with corner values carried and the result checked closed.

#include "tools/simplify.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cstdio>

#include "tools/closure.h"
#include "tools/mend.h"
#include "tools/report.h"
#include "tools/meshTopology.h"

namespace {

using triangle = std::array<std::uint32_t, 3>;

cVector3f faceCross(const std::vector<cVector3f>& positions, const triangle& t) {
    return cross(positions[t[1]] - positions[t[0]], positions[t[2]] - positions[t[0]]);
}

// Gives each corner of `out` (over the same positions as `in`) the values of the best original
// corner at its vertex.
void carryCornerValues(const toolMesh& in, toolMesh& out) {
    const bool normals = !in.cornerNormals.empty(), texCoords = !in.cornerTexCoords.empty();
    if (!normals && !texCoords) return;
    std::vector<std::uint32_t> start(in.positions.size() + 1, 0), corners(3 * in.triangles.size());
    for (const triangle& t : in.triangles)
        for (std::uint32_t v : t) ++start[v + 1];
    for (std::size_t v = 0; v < in.positions.size(); ++v) start[v + 1] += start[v];
    {
        std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
        for (std::uint32_t t = 0; t < in.triangles.size(); ++t)
            for (std::uint32_t k = 0; k < 3; ++k) corners[fill[in.triangles[t][k]]++] = 3 * t + k;
    }
    std::vector<cVector3f> faceOf(in.triangles.size());
    for (std::size_t t = 0; t < in.triangles.size(); ++t)
        faceOf[t] = normalize(faceCross(in.positions, in.triangles[t]));
    out.cornerNormals.assign(normals ? out.triangles.size() : 0, {});
    out.cornerTexCoords.assign(texCoords ? out.triangles.size() : 0, {});
    for (std::size_t t = 0; t < out.triangles.size(); ++t) {
        const cVector3f face = normalize(faceCross(out.positions, out.triangles[t]));
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t v = out.triangles[t][k];
            std::uint32_t best = corners[start[v]];
            float bestDot = -2.0f;
            for (std::uint32_t i = start[v]; i < start[v + 1]; ++i) {
                const float d = dot(faceOf[corners[i] / 3], face);
                if (d > bestDot) bestDot = d, best = corners[i];
            }
            if (normals) out.cornerNormals[t][k] = in.cornerNormals[best / 3][best % 3];
            if (texCoords) out.cornerTexCoords[t][k] = in.cornerTexCoords[best / 3][best % 3];
        }
    }
}

std::string percent(double fraction) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2g %%", 100.0 * fraction);
    return text;
}

// One pass: the budget, or failing that a gentler one (twice the triangles, half the error),
// until a result is closed where its input was. Whether the input is closed is judged only when
// needed, and kept in `inputClosed` (`inputJudged` says whether it was).
struct simplifyPass {
    toolMesh mesh;
    float error = 0.0f;
    int attempt = 0;
    bool closed = false;
};

bool simplifyOnce(const toolMesh& mesh, const simplifyOptions& options, simplifyPass& pass, bool& inputClosed,
                  bool& inputJudged) {
    // The simplifier asserts (aborts) on an index past the vertices: such a mesh is left alone.
    std::vector<unsigned int> indices;
    indices.reserve(3 * mesh.triangles.size());
    for (const triangle& t : mesh.triangles)
        for (std::uint32_t v : t) {
            if (v >= mesh.positions.size()) return false;
            indices.push_back(v);
        }
    std::vector<unsigned int> kept(indices.size());

    std::size_t budget = options.maxTriangles;
    float maxError = static_cast<float>(std::clamp(options.maxError, 0.0, 1.0));
    for (int attempt = 0; attempt < 3; ++attempt, budget *= 2, maxError *= 0.5f) {
        // A gentler budget that reaches the whole mesh is no simplification (and the simplifier
        // asserts on a target above what it has).
        if (budget != 0 && 3 * budget >= indices.size()) break;
        float error = 0.0f;
        // Vertices on an open border are locked, so a floor's rim stays put and a closed mesh
        // (which has none) is not affected.
        const std::size_t count = meshopt_simplify(
            kept.data(), indices.data(), indices.size(), &mesh.positions[0].x, mesh.positions.size(),
            sizeof(cVector3f), 3 * budget, maxError, meshopt_SimplifyLockBorder, &error);
        toolMesh candidate;
        candidate.positions = mesh.positions;
        candidate.triangles.resize(count / 3);
        for (std::size_t t = 0; t < count / 3; ++t)
            candidate.triangles[t] = {kept[3 * t], kept[3 * t + 1], kept[3 * t + 2]};
        carryCornerValues(mesh, candidate);
        dropUnusedPositions(candidate);

        // Collapses can leave a fin or a pinch; the mend (moving nothing, capping nothing) takes
        // those away. Only when that is not enough is the input judged, which on a big model costs
        // more than mending the small result: an open input (a floor) keeps its rim open, a closed
        // one has the holes capped, or failing that a gentler budget is tried.
        bool closed = closureOf(candidate).sound();
        if (!closed) {
            std::vector<std::string> mendChanges;
            mendOptions mend;
            mend.weldTolerance = 0.0;
            mend.fillHoles = false;
            closed = mendMesh(candidate, mend, mendChanges).closed;
            if (!closed) {
                if (!inputJudged) inputClosed = closureOf(mesh).sound(), inputJudged = true;
                if (inputClosed) {
                    mend.fillHoles = true;
                    closed = mendMesh(candidate, mend, mendChanges).closed;
                    if (!closed) continue;
                }
            }
        }
        // The mend after simplifying (moving nothing) goes by vertex numbers as written, and can
        // settle touching two-sided sheets the collapses made into an edge used more than twice: a
        // result that does not stay closed through it is not taken.
        if (closed) {
            std::vector<std::string> mendChanges;
            mendOptions still;
            still.weldTolerance = 0.0;
            if (!mendMesh(candidate, still, mendChanges).closed) continue;
        }
        pass.mesh = std::move(candidate);
        pass.error = error;
        pass.attempt = attempt;
        pass.closed = closed;
        return true;
    }
    return false;
}

}  // namespace

simplifyResult simplifyMesh(toolMesh& mesh, const simplifyOptions& options,
                            std::vector<std::string>& changes) {
    simplifyResult result;
    result.trianglesBefore = result.trianglesAfter = mesh.triangles.size();
    const bool budgetMet = options.maxTriangles == 0 || mesh.triangles.size() <= options.maxTriangles;
    if (mesh.triangles.empty() || (budgetMet && !(options.maxError > 0.0))) return result;
    if (budgetMet && options.maxTriangles != 0) {
        result.closed = closureOf(mesh).sound();
        return result;
    }

    // A pass that had to take a gentler budget, or stopped short of it, left a mesh the simplifier
    // (after the mend) may well take further: passes repeat on their own result while they come
    // nearer the budget, so that the result is one a further pass leaves as it is, and converting
    // it again changes nothing. Each pass works on fewer triangles than the one before.
    bool inputClosed = false, inputJudged = false;
    int attempt = 0;
    double error = 0.0;
    simplifyPass pass;
    while (simplifyOnce(mesh, options, pass, inputClosed, inputJudged) &&
           pass.mesh.triangles.size() < mesh.triangles.size()) {
        result.simplified = true;
        result.closed = pass.closed;
        error += pass.error;
        attempt = pass.attempt;
        mesh = std::move(pass.mesh);
        // The next pass judges its own input, which is this result.
        inputClosed = pass.closed, inputJudged = pass.closed;
        if (options.maxTriangles == 0 || mesh.triangles.size() <= options.maxTriangles) break;
    }
    if (!result.simplified) {
        // Left as it came: no change to report (the caller says the budget was not met).
        result.closed = inputClosed;
        return result;
    }
    result.error = error;
    result.trianglesAfter = mesh.triangles.size();
    std::string line = "simplified from " + countOf(result.trianglesBefore, "triangle", "triangles") +
                       " to " + groupedCount(result.trianglesAfter) + " (the surface moved by at most " +
                       percent(error) + " of the model's size)";
    if (options.maxTriangles != 0 && result.trianglesAfter > options.maxTriangles)
        line += attempt > 0 ? "; a tighter budget would have opened it"
                            : "; no more could go without changing its shape or opening it";
    changes.push_back(line);
    return result;
}
