#pragma once
// What the OBJ load benchmarks share: the generated grid file, and the baseline a load is measured
// against, in process (objReader_bench.cpp) and in fresh processes (objload/objLoad.cpp).
//
// The baseline is the least any loader of these files does: map the file the way the threaded
// reader does, split it into words by the same white-space rule (counting the keyword words among them, to
// know the array sizes), and touch every page of the exact arrays the mesh needs, so the kernel
// hands them over as a load must have them.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "mesh/objFile.h"
#include "mesh/objFileText.h"

namespace objbench {

// A square grid of (n + 1)^2 vertices, each with its own normal and texture coordinate, and 2 n^2
// counter-clockwise triangles in the full v/t/n form, numbers as an exporter writes them.
// n = 224 gives 100352 faces, n = 707 gives 999698.
inline std::string gridObj(int n) {
    std::string text;
    text.reserve(static_cast<std::size_t>(n) * n * 110);
    char line[160];
    const int side = n + 1;
    text += "# generated grid\no grid\n";
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const double x = i * 0.01 - 3.5, z = j * -0.01 + 3.5;
            std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", x,
                          0.05 * std::sin(x * 7.0) * std::cos(z * 5.0), z);
            text += line;
        }
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            std::snprintf(line, sizeof line, "vt %.6f %.6f\n", static_cast<double>(i) / n,
                          static_cast<double>(j) / n);
            text += line;
        }
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const double a = (i + j) * 0.001;
            std::snprintf(line, sizeof line, "vn %.6f %.6f %.6f\n", 0.1 * std::sin(a), 0.99,
                          0.1 * std::cos(a));
            text += line;
        }
    text += "s 1\n";
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int v00 = j * side + i + 1, v10 = v00 + 1, v01 = v00 + side, v11 = v01 + 1;
            std::snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", v00, v00, v00, v01, v01, v01,
                          v10, v10, v10);
            text += line;
            std::snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", v10, v10, v10, v01, v01, v01,
                          v11, v11, v11);
            text += line;
        }
    return text;
}

inline bool isSpace(char c) { return c == ' ' || static_cast<unsigned char>(c - '\t') < 5; }

// Every page of `bytes` bytes from `array` written once.
inline void touchPages(void* array, std::size_t bytes) {
    volatile char* p = static_cast<char*>(array);
    for (std::size_t i = 0; i < bytes; i += 4096) p[i] = 0;
}

// The baseline load of `path`: the number of words, 0 when it cannot be read. The arrays are
// given back before it returns, as a mesh's are when it is destroyed.
inline std::size_t baselineLoad(const char* path) {
    const objFileHandle file(path);
    objFileText text;
    if (!file.isOpen() || !text.open(file)) return 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    std::size_t words = 0;
    std::uint32_t keywords[4] = {0, 0, 0, 0};  // v, vn, vt, f
    for (;;) {
        while (p != end && isSpace(*p)) ++p;
        if (p == end) break;
        const char* word = p;
        while (p != end && !isSpace(*p)) ++p;
        ++words;
        const std::size_t length = static_cast<std::size_t>(p - word);
        if (length == 1 && word[0] == 'v') ++keywords[0];
        if (length == 2 && word[0] == 'v' && word[1] == 'n') ++keywords[1];
        if (length == 2 && word[0] == 'v' && word[1] == 't') ++keywords[2];
        if (length == 1 && word[0] == 'f') ++keywords[3];
    }
    objFile mesh;
    if (!allocateRecords(mesh, {keywords[0], keywords[1], keywords[2], keywords[3]},
                         recordStart::uninitialised))
        return 0;
    touchPages(mesh.vertices, std::size_t{mesh.vertexCount} * sizeof(objVertex));
    touchPages(mesh.normals, std::size_t{mesh.normalCount} * sizeof(objNormal));
    touchPages(mesh.texCoords, std::size_t{mesh.texCoordCount} * sizeof(objTexCoord));
    touchPages(mesh.faces, std::size_t{mesh.faceCount} * sizeof(objFace));
    return words;
}

}  // namespace objbench
