#pragma once
// repair: the stages between import and placement as the pipeline calls them, each reporting in
// the tool's vocabulary.
//  - mendStage (tools/mend.h): weld within a tolerance of the model's size, drop triangles of no
//    area and repeats, separate sheets at edges shared by more than two triangles, agree windings,
//    cap holes, turn every closed part outward.
//  - wrapStage (tools/wrap.h): a closed 2-manifold envelope round whatever the model is, `detail`
//    voxels across its longest side, with progress lines for a long one. With no detail given (0),
//    the default unless the envelope comes out over its budget (4 times the model's triangles or
//    50 000, whichever is more) or over the memory: then it is made again coarser.
//  - simplifyStage (tools/simplify.h): at most `maxTriangles`, keeping the mesh closed.

#include <cstdint>
#include <functional>
#include <string>

#include "tools/closure.h"
#include "tools/report.h"
#include "tools/toolMesh.h"

struct mendSettings {
    bool fillHoles = true;  // off for a floor, which is open by nature
    bool weld = true;       // off: only corners at the very same place are joined
};

// `shape`: the mend's own verdict on what it leaves, in the one verdict (tools/closure.h).
bool mendStage(toolMesh& mesh, const mendSettings& settings, toolReport& report, closure& shape,
               std::string& error);
bool wrapStage(toolMesh& mesh, int detail, const std::function<void(const std::string&)>& progress,
               toolReport& report, std::string& error);
// `wrapped`: the mesh is an envelope, which a smaller --wrap-detail makes coarser.
bool simplifyStage(toolMesh& mesh, std::uint32_t maxTriangles, bool wrapped, toolReport& report,
                   std::string& error);
