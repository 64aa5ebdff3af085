// The repair stages: tool-side adapters over mend, wrap and simplify, which append plain change
// lines; here those become the report's "changed" findings, and a stage that leaves nothing or
// cannot run becomes the pipeline's one-line error.

#include "tools/repair.h"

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

bool wrapStage(toolMesh& mesh, int detail, const std::function<void(const std::string&)>& progress,
               toolReport& report, std::string& error) {
    wrapOptions options;
    if (detail > 0) options.detail = detail;
    options.progress = progress;
    std::vector<std::string> changes;
    const wrapResult result = wrapMesh(mesh, options, changes);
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
    return true;
}

bool simplifyStage(toolMesh& mesh, std::uint32_t maxTriangles, toolReport& report, std::string&) {
    simplifyOptions options;
    options.maxTriangles = maxTriangles;
    std::vector<std::string> changes;
    const simplifyResult result = simplifyMesh(mesh, options, changes);
    report.changedAll(changes);
    if (result.trianglesAfter > maxTriangles)
        report.warning("could not come down to " + countOf(maxTriangles, "triangle", "triangles") +
                       " and stay closed: " + countOf(result.trianglesAfter, "triangle is", "triangles are") +
                       " left");
    return true;
}
