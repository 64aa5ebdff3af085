// The repair stages: tool-side adapters over mend, wrap and simplify, which append plain change
// lines; here those become the report's "changed" findings, and a stage that leaves nothing or
// cannot run becomes the pipeline's one-line error.

#include "tools/repair.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/mend.h"
#include "tools/simplify.h"
#include "tools/wrap.h"

bool mendStage(toolMesh& mesh, const mendSettings& settings, toolReport& report, closure& shape,
               std::string& error) {
    mendOptions options;
    options.fillHoles = settings.fillHoles;
    if (!settings.weld) options.weldTolerance = 0.0;
    std::vector<std::string> changes;
    const mendResult result = mendMesh(mesh, options, changes);
    report.changedAll(changes);
    shape = result.remaining;
    if (result.triangles == 0 || mesh.triangles.empty()) {
        error = "no surface is left once triangles of no area and repeats are dropped";
        return false;
    }
    return true;
}

namespace {

// The envelope's budget when the user names no detail: room for the model's own shape four times
// over, and never less than a modest caster's worth.
std::size_t wrapBudget(std::size_t trianglesIn) { return std::max<std::size_t>(4 * trianglesIn, 50'000); }

}  // namespace

bool wrapStage(toolMesh& mesh, int detail, const std::function<void(const std::string&)>& progress,
               toolReport& report, std::string& error) {
    wrapOptions options;
    options.progress = progress;
    const bool chosen = detail > 0;
    options.detail = chosen ? detail : kDefaultWrapDetail;
    const std::size_t budget = wrapBudget(mesh.triangles.size());
    // Without a detail given, a finer envelope than the budget holds is made again coarser: its
    // count goes about as the square of the detail.
    const toolMesh original = chosen ? toolMesh{} : mesh;
    std::vector<std::string> changes;
    wrapResult result;
    for (int attempt = 0;; ++attempt) {
        changes.clear();
        if (attempt > 0) mesh = original;
        result = wrapMesh(mesh, options, changes);
        if (chosen || attempt == 4 || options.detail <= kMinWrapDetail) break;
        int next = 0;
        std::string why;
        if (!result.wrapped && result.detailThatFits > 0) {
            next = result.detailThatFits;
            why = "is too fine for the memory";
        } else if (result.wrapped && result.trianglesAfter > budget) {
            next = static_cast<int>(0.9 * options.detail *
                                    std::sqrt(double(budget) / double(result.trianglesAfter)));
            why = "has " + countOf(result.trianglesAfter, "triangle", "triangles") + ", over the budget of " +
                  groupedCount(budget);
        } else {
            break;
        }
        next = std::clamp(next, kMinWrapDetail, options.detail - 1);
        if (progress)
            progress("wrapping: the envelope at " + std::to_string(options.detail) + " voxels across " + why +
                     "; making it again at " + std::to_string(next) + " voxels across");
        options.detail = next;
    }
    report.changedAll(changes);
    if (!result.wrapped) {
        const std::string prefix = "not wrapped: ";
        error = result.verdict.compare(0, prefix.size(), prefix) == 0 ? result.verdict.substr(prefix.size())
                                                                      : result.verdict;
        return false;
    }
    if (!result.closed) {
        error = "its envelope is not closed either (" + describeFaults(result.shape) + ")";
        return false;
    }
    if (!chosen && result.trianglesAfter > budget)
        report.warning("its envelope has " + countOf(result.trianglesAfter, "triangle", "triangles") +
                       ", over the budget of " + groupedCount(budget) + " even at " +
                       std::to_string(result.detail) + " voxels across: --max-triangles " +
                       std::to_string(budget) + " simplifies it further");
    return true;
}

bool simplifyStage(toolMesh& mesh, std::uint32_t maxTriangles, bool wrapped, toolReport& report,
                   std::string&) {
    simplifyOptions options;
    options.maxTriangles = maxTriangles;
    std::vector<std::string> changes;
    const simplifyResult result = simplifyMesh(mesh, options, changes);
    report.changedAll(changes);
    if (result.trianglesAfter > maxTriangles)
        report.warning("could not come down to " + countOf(maxTriangles, "triangle", "triangles") +
                       " and stay closed: " + countOf(result.trianglesAfter, "triangle is", "triangles are") +
                       " left" + (wrapped ? " (a smaller --wrap-detail makes a coarser envelope)" : ""));
    return true;
}
