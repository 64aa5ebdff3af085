// check of a data folder or of one file: each file to its check, then the verdict.

#include "tools/assetCheck.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "tools/frameCost.h"
#include "tools/textFile.h"

namespace {

// The text of a mesh file, size-checked before it is read whole; a finding when it cannot be had.
bool meshText(const std::string& file, std::string& text, std::vector<finding>& findings) {
    // Failure leaves exactly one error finding, so callers only skip the mesh check and carry on.
    // Success adds nothing.
    std::string error;
    if (readWholeFile(file, kMaxMeshFileBytes, text, error)) return true;
    // The read can also fail on a file that exists, for instance one over the size limit. Asking
    // stat separates a path that is absent or not a regular file from the other failures, which
    // keep the reader's own reason.
    struct stat info {};
    const bool missing = stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode);
    findings.push_back({findingLevel::error, file, 0,
                        missing
                            ? "cannot be opened: the program prints \"Error : Unable to open File\" "
                              "and goes on without this mesh"
                            : error.substr(error.find(": ") == std::string::npos ? 0 : error.find(": ") + 2),
                        "", false});
    return false;
}

// Runs once, after the last finding is in, because the counts are added to those already there.
// The first match decides the verdict: an error, then a warning that spoils the shadows, then
// whether casters were checked. Two plain warnings on a caster therefore still give "its shadows
// will be right".
void tally(checkSummary& summary, bool castersChecked) {
    bool shadowsSpoilt = false;
    for (const finding& f : summary.findings) {
        if (f.level == findingLevel::error) ++summary.errors;
        if (f.level == findingLevel::warning) ++summary.warnings;
        shadowsSpoilt = shadowsSpoilt || f.spoilsShadows;
    }
    if (summary.errors > 0)
        summary.verdict = "fix the errors above";
    else if (shadowsSpoilt)
        summary.verdict =
            "the program reads it, but its shadows will look wrong where the warnings above say";
    else if (castersChecked)
        summary.verdict =
            "the program reads it and its shadows will be right (where the GL wraps stencil counts: "
            "1.4 or GL_EXT_stencil_wrap, as Mesa does)";
    else
        summary.verdict = "the program reads it";
}

// Only `text` is lowered, so `tail` has to be given in lower case: "A.TGA" ends with ".tga". The
// length test comes first because the comparison reads as many characters of `text` as `tail` has.
bool endsWith(const std::string& text, const std::string& tail) {
    if (text.size() < tail.size()) return false;
    return std::equal(tail.rbegin(), tail.rend(), text.rbegin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace

checkSummary checkAssets(const std::string& dir) {
    checkSummary summary;
    std::string base = dir.empty() ? std::string("data") : dir;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    auto path = [&](const char* name) { return base + "/" + name; };

    // A caster that fails to load leaves its radius at -1 and its triangles at 0, and the floor
    // check and the frame cost below take those values as they are. Both casters must be checked
    // before the floor for this reason.
    casterReach cube, pyramid;
    const std::string cubePath = path("scene_cube.obj"), pyramidPath = path("scene_pyramid.obj"),
                      floorPath = path("scene_floor.obj");
    std::string text;
    if (meshText(cubePath, text, summary.findings))
        checkMeshText(cubePath, text.data(), text.size(), meshRole::cube, summary.findings, &cube);
    if (meshText(pyramidPath, text, summary.findings))
        checkMeshText(pyramidPath, text.data(), text.size(), meshRole::pyramid, summary.findings, &pyramid);
    if (meshText(floorPath, text, summary.findings))
        checkFloorText(floorPath, text.data(), text.size(), cube, pyramid, summary.findings);
    for (const char* name : {"ceiling.tga", "cube.tga", "scene_env.tga"})
        checkTextureFile(path(name), summary.findings);
    addFrameCost(base, cube.triangles, pyramid.triangles, summary.findings);
    // Claiming casters were checked holds even if one did not load, since that left an error and
    // errors decide the verdict first.
    tally(summary, true);
    return summary;
}

// The result tells whether the target could be examined, not whether it passed: a broken mesh
// returns true with its errors in `summary`.
bool checkPath(const std::string& target, checkSummary& summary, std::string& error) {
    summary = checkSummary{};
    struct stat info {};
    if (stat(target.c_str(), &info) != 0) {
        error = target + ": cannot be opened: " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        summary = checkAssets(target);
        return true;
    }
    if (!S_ISREG(info.st_mode)) {
        error = target + ": is neither a data folder nor a regular file";
        return false;
    }
    if (endsWith(target, ".tga")) {
        checkTextureFile(target, summary.findings);
        tally(summary, false);
        return true;
    }
    std::string text;
    if (!meshText(target, text, summary.findings)) {
        tally(summary, false);
        return true;
    }
    // Only the last path component is searched, so "floors/cube.obj" is still a caster. The match
    // is case-sensitive.
    const std::size_t slash = target.find_last_of('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.find("floor") != std::string::npos) {
        checkFloorText(target, text.data(), text.size(), casterReach{}, casterReach{}, summary.findings);
        tally(summary, false);
        return true;
    }
    casterReach reach;
    checkMeshText(target, text.data(), text.size(), meshRole::pyramid, summary.findings, &reach);
    // A lone caster is costed as the pyramid beside the shipped cube. If the mesh was refused, its
    // count is still 0 here.
    addFrameCost(target, kShippedCubeTriangles, reach.triangles, summary.findings);
    tally(summary, true);
    return true;
}
