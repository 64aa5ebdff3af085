// objFile's lifetime and loading: the file is read into memory once, readObj makes its two passes
// over that text. Drawing lives in objDraw.cpp.
#include "mesh/objFile.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <new>

#include "assets/errorLog.h"
#include "mesh/objReader.h"

objFile::~objFile() {
    // load allocates all four arrays or none; an empty mesh owns nothing.
    if (vertices == nullptr) return;
    delete[] vertices;
    delete[] normals;
    delete[] texCoords;
    delete[] faces;
}

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The whole of a regular file. A directory, a device or a pipe cannot be opened as a mesh: a
// directory has no bytes to read and a device may never end.
bool readWholeFile(const char* path, std::unique_ptr<char[]>& text, std::size_t& size) {
    if (path == nullptr) return false;
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file) return false;
    struct stat info {};
    if (fstat(fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const std::size_t capacity = static_cast<std::size_t>(info.st_size);
    text.reset(new (std::nothrow) char[capacity == 0 ? 1 : capacity]);
    checkPointer(text.get(), 1);
    // A file that shrank while we read it is taken as far as it goes.
    size = std::fread(text.get(), 1, capacity, file.get());
    return !std::ferror(file.get());
}

}  // namespace

bool objFile::load(const char* path) {
    std::unique_ptr<char[]> text;
    std::size_t size = 0;
    if (!readWholeFile(path, text, size)) {
        std::fputs("Error : Unable to open File\n", stdout);
        std::fflush(stdout);
        return false;
    }
    objReadError error;
    if (!readObj(text.get(), size, *this, error)) {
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
