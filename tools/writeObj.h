#pragma once
// writeObj: a toolMesh as the program reads it, and nothing else: "v x y z", "vt u v",
// "vn x y z" and triangles "f v/t/n v/t/n v/t/n" (1-based), numbers in plain decimal that read
// back as the same float. Only vertices some triangle uses are written; equal normals and texture
// coordinates are written once.
//
// Corners without a usable normal (none given, zero, not finite) get a made one: flat, or the
// angle-weighted average of the faces round the same position that meet within the smoothing
// angle. Corners without a texture coordinate get a box projection over the model's largest side.
// Nothing that is not finite is ever written: a position that is not is a refusal.

#include <cstddef>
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

bool writeProgramObj(const toolMesh& mesh, const writeOptions& options, std::string& text,
                     writeCounts& counts, toolReport& report, std::string& error);
