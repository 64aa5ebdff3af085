#pragma once
// repair: the stages between import and placement as the pipeline calls them, each reporting in
// the tool's vocabulary.
//  - mendStage (tools/mend.h): weld within a tolerance of the model's size, drop triangles of no
//    area and repeats, separate sheets at edges shared by more than two triangles, agree windings,
//    cap holes, turn every closed part outward.
//  - wrapStage: a closed 2-manifold envelope round whatever the model is, `detail` relative to its
//    size (0: the default).
//  - simplifyStage (tools/simplify.h): at most `maxTriangles`, keeping the mesh closed.

#include <cstdint>
#include <string>

#include "tools/report.h"
#include "tools/toolMesh.h"

struct mendSettings {
    bool fillHoles = true;  // off for a floor, which is open by nature
};

bool mendStage(toolMesh& mesh, const mendSettings& settings, toolReport& report, std::string& error);
bool wrapStage(toolMesh& mesh, float detail, toolReport& report, std::string& error);
bool simplifyStage(toolMesh& mesh, std::uint32_t maxTriangles, toolReport& report, std::string& error);
