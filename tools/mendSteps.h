#pragma once
// The steps of the mend (tools/mend.cpp runs them in order), shared between its files: cleaning
// (mendClean.cpp: weld, zero-area triangles, repeats) and the surface (mendSurface.cpp: separate
// sheets, agree windings, cap holes, turn outward). Each keeps the corner values in step with the
// triangles and counts what it did in the result.

#include <array>
#include <cstdint>
#include <vector>

#include "tools/mend.h"
#include "tools/meshTopology.h"

namespace mendstep {

using triangle = std::array<std::uint32_t, 3>;
constexpr std::uint32_t kNone = ~0u;

inline bool hasNormals(const toolMesh& m) { return !m.cornerNormals.empty(); }
inline bool hasTexCoords(const toolMesh& m) { return !m.cornerTexCoords.empty(); }
inline std::uint64_t edgeKey(std::uint32_t a, std::uint32_t b) { return std::uint64_t(a) << 32 | b; }

inline cVector3f faceCross(const toolMesh& m, const triangle& t) {
    const cVector3f& p0 = m.positions[t[0]];
    return cross(m.positions[t[1]] - p0, m.positions[t[2]] - p0);
}

// Turns a triangle round (corners 1 and 2 swap), with its corner values. Normals that agreed with
// the old winding were made for the other side, so they turn too.
void flipTriangle(toolMesh& m, std::size_t t);
// Keeps the triangles marked, in order, with their corner values.
void keepMarked(toolMesh& m, const std::vector<std::uint8_t>& keep);

// Drops broken triangles, welds, drops collapsed ones; positions come out compact.
void weldStage(toolMesh& m, const mendOptions& options, mendResult& r);
void stitchZeroArea(toolMesh& m, mendResult& r);
void dropRepeats(toolMesh& m, mendResult& r);

void separateSheets(toolMesh& m, mendResult& r);
void agreeWithNeighbours(toolMesh& m, const meshTopology& topology, mendResult& r);
void turnOutward(toolMesh& m, const meshTopology& topology, mendResult& r);
void fillHoles(toolMesh& m, const meshTopology& topology, mendResult& r);

}  // namespace mendstep
