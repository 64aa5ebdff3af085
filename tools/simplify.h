#pragma once
// simplify: fewer triangles for a dense model (a triangle budget, or an error bound), through
// meshoptimizer's edge-collapse simplifier on the welded positions, keeping the mesh closed.
//
// The simplifier only ever keeps existing vertices, so each corner left takes its normal and
// texture coordinate from an original corner at the same vertex: the one whose triangle faces most
// nearly the way the new triangle does (so a crease or a texture seam keeps its sides). Open
// borders (a floor's rim) stay where they are. If the result is no longer closed when the input
// was, it is mended; failing that the budget is tried again half as tight, and at worst the mesh
// is left as it came.

#include <cstddef>
#include <string>
#include <vector>

#include "tools/toolMesh.h"

struct simplifyOptions {
    std::size_t maxTriangles = 0;  // 0: no budget, only the error bound
    double maxError = 1.0;         // how far the surface may move, as a fraction of the model's size
};

struct simplifyResult {
    std::size_t trianglesBefore = 0, trianglesAfter = 0;
    double error = 0.0;  // how far it moved, as a fraction of the model's size
    bool simplified = false;
    bool closed = false;  // the result is closed and outward
};

simplifyResult simplifyMesh(toolMesh& mesh, const simplifyOptions& options,
                            std::vector<std::string>& changes);
