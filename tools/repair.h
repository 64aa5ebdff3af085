#pragma once
// repair: the stages between import and placement as the pipeline calls them, each reporting in
// the tool's vocabulary.
//  - mendMesh: weld by position, drop triangles of no area and duplicates, fill holes, mend edges
//    shared by more than two triangles, turn every closed part outward.
//  - wrapMesh: a closed 2-manifold envelope round whatever the model is, `detail` relative to its
//    size (0: the default).
//  - simplifyMesh: at most `maxTriangles`, keeping the mesh closed.

#include <cstdint>
#include <string>

#include "tools/report.h"
#include "tools/toolMesh.h"

struct mendSettings {
    bool fillHoles = true;  // off for a floor, which is open by nature
};

bool mendMesh(toolMesh& mesh, const mendSettings& settings, toolReport& report, std::string& error);
bool wrapMesh(toolMesh& mesh, float detail, toolReport& report, std::string& error);
bool simplifyMesh(toolMesh& mesh, std::uint32_t maxTriangles, toolReport& report, std::string& error);
