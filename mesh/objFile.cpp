// objFile's loading and face planes. mesh/objReader.h says how a file is read; records are
// allocated and freed in objRecords.cpp, drawn in objDraw.cpp.
#include "mesh/objFile.h"

#include <cstdio>
#include <string>

#include "mesh/objReader.h"
#include "mesh/objReaderFast.h"
#include "platform/sideBySide.h"

// A second load replaces the first mesh: its arrays are freed before anything else happens, so a
// load that fails leaves the mesh empty whatever it held.
bool objFile::load(const char* path) {
    releaseRecords(*this);
    const objFileHandle file(path);
    if (!file.isOpen()) {
        std::fputs("Error : Unable to open File\n", stdout);
        std::fflush(stdout);
        return false;
    }
    objReadError error;
    // Small files (every shipped one) read plainly; from this size on the mapped reader's savings
    // are worth its machinery (mesh/objReaderFast.h says why there).
    const bool accepted = file.size() < kFastReaderMinBytes ? readObjFile(file, *this, error)
                                                            : readObjFileFast(file, *this, error);
    if (!accepted) {
        std::printf("Error : %s line %u: %s\n", path, static_cast<unsigned>(error.line),
                    error.message.c_str());
        std::fflush(stdout);
        return false;
    }
    computeFacePlanes();
    return true;
}

// The plane of each face from its corners' worldPos: unit normal of (V1 - V0) x (V2 - V0),
// d = -(normal . V0). A face of zero area gets the zero plane, on whose sides no point lies.
// Each plane depends on its own face alone, so a big mesh has its faces cut into one run for each
// thread.
void objFile::computeFacePlanes() {
    const unsigned threads = threadsFor(std::size_t{faceCount} * sizeof(objFace));
    const auto cut = [&](std::size_t i) {
        return static_cast<std::uint32_t>(std::uint64_t{faceCount} * i / threads);
    };
    runSideBySide(threads, threads, [&](std::size_t part) {
        for (std::uint32_t i = cut(part); i < cut(part + 1); ++i) {
            objFace& face = faces[i];
            face.plane = planeFromPoints(vertices[face.vertexIndex[0]].worldPos,
                                         vertices[face.vertexIndex[1]].worldPos,
                                         vertices[face.vertexIndex[2]].worldPos);
        }
    });
}
