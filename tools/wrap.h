#pragma once
// wrap: a closed 2-manifold envelope round whatever a model is (open sheets, soups, twisted or
// non-manifold surfaces), through OpenVDB: the model's unsigned distance in a voxel grid, the
// surface one voxel out from it, cavities inside that surface dropped, and the result welded,
// mended where the meshing was ambiguous, and thinned where flat (meshoptimizer, within a quarter
// of a voxel).
//
// The detail is the number of voxels across the model's longest side: features finer than a voxel
// or two close up, and the envelope stands about one voxel off the original surface. Corner
// normals and texture coordinates cannot follow through a grid: the envelope has none, and the
// writer makes them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/closure.h"
#include "tools/toolMesh.h"

constexpr int kDefaultWrapDetail = 200;
// The top is what fits in the tool's memory for a round model, the least surface for its size; a model of
// more surface is refused at a lower detail, with the detail that fits (wrapMemoryEstimate).
constexpr int kMinWrapDetail = 8, kMaxWrapDetail = 900;

struct wrapOptions {
    int detail = kDefaultWrapDetail;  // voxels across the longest side, within kMin..kMaxWrapDetail
    // Called with a line such as "wrapping: distance field 40 %" while a step runs, once the wrap has
    // taken more than a second and then at most once a second; empty to stay quiet.
    std::function<void(const std::string&)> progress;
    double quietSeconds = 1.0;  // how long the wrap runs before the first line
};

struct wrapResult {
    bool wrapped = false;  // false: the model has no size to wrap (nothing changed)
    bool closed = false;   // the envelope is closed and outward
    std::size_t trianglesBefore = 0, trianglesAfter = 0, cavitiesDropped = 0;
    double voxelSize = 0.0;
    int detail = 0;          // the detail it was made at
    int detailThatFits = 0;  // not wrapped for want of memory: the finest detail that fits (0: none)
    closure shape;           // the envelope's, in the one verdict
    std::string verdict;     // describeClosure(shape), or why there is no envelope
};

// Not wrapped (with the verdict naming the --wrap-detail that fits) when wrapMemoryEstimate is more
// than the memory the tool has left.
wrapResult wrapMesh(toolMesh& mesh, const wrapOptions& options, std::vector<std::string>& changes);

// About what wrapping `mesh` at `detail` holds at its peak: the shell of its surface in voxels, both
// sides, no more than its box.
std::uint64_t wrapMemoryEstimate(const toolMesh& mesh, int detail);
