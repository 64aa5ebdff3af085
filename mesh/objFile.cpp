// objFile's loading and face planes. The file is mapped, not copied (objFileText), and readObj
// reads that text (mesh/objReader.h says how). Records are allocated and freed in objRecords.cpp, drawn in
// objDraw.cpp.
#include "mesh/objFile.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "mesh/objFileText.h"
#include "mesh/objReader.h"
#include "platform/sideBySide.h"

namespace {

void refuse(const char* path, std::uint32_t line, const std::string& message) {
    std::printf("Error : %s line %u: %s\n", path, static_cast<unsigned>(line), message.c_str());
    std::fflush(stdout);
}

}  // namespace

// A second load replaces the first mesh: its arrays are freed before anything else happens, so a
// load that fails leaves the mesh empty whatever it held.
bool objFile::load(const char* path) {
    releaseRecords(*this);
    objFileText text;
    switch (text.open(path)) {
        case objFileText::opened::cannotOpen:
            std::fputs("Error : Unable to open File\n", stdout);
            std::fflush(stdout);
            return false;
        case objFileText::opened::cannotMap:
            refuse(path, 1,
                   std::string("the file cannot be mapped into memory (") + std::strerror(text.mapError()) +
                       ")");
            return false;
        case objFileText::opened::ok:
            break;
    }
    objReadError error;
    bool accepted = readObj(text.data(), text.size(), *this, error);
    // Whatever was read from a file that changed meanwhile is no mesh anyone wrote.
    if (text.changed()) {
        releaseRecords(*this);
        accepted = false;
        error.line = 1;
        error.message = "the file changed while it was read";
    }
    if (!accepted) {
        refuse(path, error.line, error.message);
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
