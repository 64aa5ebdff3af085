#pragma once
// writeObj: a toolMesh as the program reads it, and nothing else: "v x y z", "vt u v",
// "vn x y z" and triangles "f v/t/n v/t/n v/t/n" (1-based), numbers in plain decimal that read
// back as the same float. Only vertices some triangle uses are written; equal normals and texture
// coordinates are written once.
//
// Corners without a usable normal (none given, zero, not finite, or the triangle's three given
// ones pointing into the mesh together) get a made one: flat, or the
// angle-weighted average of the faces round the same position that meet within the smoothing
// angle. Corners without a texture coordinate get a box projection over the model's largest side.
// Nothing that is not finite is ever written: a position that is not is a refusal.

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/report.h"
#include "tools/toolMesh.h"

struct writeOptions {
    bool flatNormals = false;
    float smoothAngleDeg = 45.0f;
};

struct writeCounts {
    std::size_t vertices = 0, texCoords = 0, normals = 0, triangles = 0;
};

// Refused before anything is made when what it would allocate (writeMemoryEstimate, the text
// included) cannot fit in the memory the tool has left: "needs about 6.1 GiB of memory to write, ...".
bool writeProgramObj(const toolMesh& mesh, const writeOptions& options, std::string& text,
                     writeCounts& counts, toolReport& report, std::string& error);

// About what writeProgramObj allocates for a mesh of `positions` and `triangles` (`normalsGiven`:
// every corner carries one, none is made), the text included.
std::uint64_t writeMemoryEstimate(std::size_t positions, std::size_t triangles, bool normalsGiven);
