// objFile's lifetime, loading and face planes, and the allocation of record arrays. The file is
// read into memory once and readObj makes its two passes over that text. Drawing lives in
// objDraw.cpp.
#include "mesh/objFile.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "mesh/objReader.h"

objFile::~objFile() {
    // load allocates all four arrays or none; an empty mesh owns nothing.
    if (vertices == nullptr) return;
    delete[] vertices;
    delete[] normals;
    delete[] texCoords;
    delete[] faces;
}

void* allocateRecords(std::size_t bytes) noexcept {
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    if (bytes < 2 * kHugePage) return std::malloc(bytes == 0 ? 1 : bytes);
    if (bytes > SIZE_MAX - kHugePage) return nullptr;
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* array = std::aligned_alloc(kHugePage, rounded);
    // Only a hint: where huge pages are off, the array simply has ordinary pages.
    if (array != nullptr) madvise(array, rounded, MADV_HUGEPAGE);
    return array;
}

void freeRecords(void* array) noexcept { std::free(array); }

bool objFile::load(const char* path) {
    objFileText text;
    if (!readObjFileText(path, text)) {
        std::fputs("Error : Unable to open File\n", stdout);
        std::fflush(stdout);
        return false;
    }
    objReadError error;
    if (!readObj(text.bytes.get(), text.size, *this, error)) {
        std::printf("Error : %s line %u: %s\n", path, static_cast<unsigned>(error.line),
                    error.message.c_str());
        std::fflush(stdout);
        return false;
    }
    return true;
}

// The plane of each face from its corners' worldPos: unit normal of (V1 - V0) x (V2 - V0),
// d = -(normal . V0). A face of zero area gets the zero plane, on whose sides no point lies.
void objFile::computeFacePlanes() {
    for (std::uint32_t i = 0; i < faceCount; ++i) {
        objFace& face = faces[i];
        face.plane =
            planeFromPoints(vertices[face.vertexIndex[0]].worldPos, vertices[face.vertexIndex[1]].worldPos,
                            vertices[face.vertexIndex[2]].worldPos);
    }
}
