#pragma once
// `convert`: an ordinary OBJ file into the form the program reads.
//
// Read: v (extra components ignored), vt (u, optional v), vn, f/fo with corners v, v/t, v//n or
// v/t/n, positive or negative (relative) indices, '#' comments, '\' line continuations, CRLF.
// Everything else (groups, materials, smoothing, lines, points, curves) is skipped and counted.
// Written: "v x y z", "vt u v", "vn x y z" and triangles "f v/t/n v/t/n v/t/n", nothing else.
//
// On the way: polygons are triangulated; missing or zero normals and missing texture coordinates
// are made; windings are made consistent, and outward where a part is closed; the model can be
// centred and scaled. Every change is described in the report.

#include <cstddef>
#include <string>
#include <vector>

struct convertOptions {
    bool center = false;           // move the bounding box centre to the origin
    float scaleTo = 0.0f;          // > 0: scale uniformly so the largest side is this long
    bool flatNormals = false;      // made normals: one per triangle instead of smoothed
    float smoothAngleDeg = 45.0f;  // made normals are averaged over faces meeting within this angle
    bool floor = false;            // a floor: open parts face up, the flattest upward triangle first
};

struct convertReport {
    std::vector<std::string> changes;   // what was done to the model
    std::vector<std::string> warnings;  // what still is not right for the program, or was dropped
    std::size_t vertexCount = 0, texCoordCount = 0, normalCount = 0, triangleCount = 0;
};

// Converts OBJ text into `output`. False when the input cannot be used, with `error` naming the
// line and what is wrong ("line 12: index 9 is past the 8 vertices"); `output` is then empty.
bool convertObj(const char* text, std::size_t size, const convertOptions& options, std::string& output,
                convertReport& report, std::string& error);

// The same from file to file; errors name the path. Nothing is written when the input is refused.
bool convertObjFile(const std::string& inPath, const std::string& outPath, const convertOptions& options,
                    convertReport& report, std::string& error);
