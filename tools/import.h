#pragma once
// import: any model file the model library reads (OBJ, glTF/GLB, FBX, STL, PLY, 3DS, Collada, ...)
// into one toolMesh in the file's own units and axes.
//
// Every mesh of the scene comes in once for each node that shows it, with that node's transform
// (and its parents') applied: positions by the matrix, normals by its inverse transpose, and the
// corners of every triangle reversed under a mirroring transform (negative determinant), so the
// winding still says which side is out. Points and lines are dropped; polygons are triangulated
// by our own triangulatePolygon. Only vertices that some triangle uses come in, so a stray far-off
// vertex cannot move the model's box.
//
// Corner attributes (toolMesh.cornerNormals, cornerTexCoords) are filled when any mesh has them;
// a corner whose mesh has none gets a zero normal or a texture coordinate of NaN, which the writer
// replaces with a made one (it never writes either).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/textFile.h"
#include "tools/toolMesh.h"

// The largest file handed to the model library, the tool's limit for any mesh file: the library
// reads a file whole and may need several times its size on top (running out of memory on the way
// is caught and refused), so a bigger one is refused before anything is read.
constexpr std::uint64_t kMaxModelFileBytes = kMaxMeshFileBytes;
// The most triangles a scene may expand to once every node's instance is counted.
constexpr std::size_t kMaxImportedTriangles = 20'000'000;

// The widest or tallest embedded texture kept: far past what convert-image takes (8192).
constexpr int kMaxImportedTextureSide = 1 << 15;

// The model's own diffuse (base colour) texture, as found through its first textured material.
struct importedTexture {
    std::string source;               // for messages: the file name, or "embedded texture 0"
    std::string path;                 // a file beside the model, or empty
    std::string encodedBytes;         // an embedded PNG, JPEG, ... file, or empty
    std::vector<unsigned char> rgba;  // embedded raw texels, top row first, or empty
    int width = 0, height = 0;
};

struct importedModel {
    toolMesh mesh;
    std::string format;  // what the library took it for, e.g. "Wavefront Object Importer"
    std::size_t meshCount = 0, instanceCount = 0;
    std::size_t polygonsTriangulated = 0, concavePolygons = 0;
    std::size_t droppedPointsAndLines = 0;
    std::size_t brokenFaces = 0;  // naming a vertex past the mesh's (read as it stands only)
    std::size_t mirroredInstances = 0;
    bool hasTexture = false;
    importedTexture texture;
    std::vector<std::string> changes;  // what the import did, for the report
    std::vector<std::string> skipped;  // files the model names that were not read, and why
};

// How a model file is read: in a child of its own (tools/importChild.cpp), killed after
// `timeoutSeconds`; the child's own output (the model library's messages) shown only when verbose.
// A material, texture or buffer the model names outside its own folder is read only when allowed.
constexpr double kMaxImportTimeoutSeconds = 86400.0;  // a day: any longer is surely a hang

struct importSettings {
    double timeoutSeconds = 60.0;
    bool verbose = false;
    bool allowOutsideFiles = false;
    // When set (by another thread: a program quitting), the child is killed within a tenth of a
    // second and the read is refused.
    const std::atomic<bool>* stop = nullptr;
};

// From a file (materials and textures beside it are found), read by the import child: the model
// library never runs in this process. False with a one-line `error` that names the path: not a
// file, too large, not read by the library (with its reason), no surface, the child's crash
// ("the model library crashed reading it (signal 11, segmentation fault); nothing was written"),
// the time limit, or an answer that does not hold together.
bool importModelFile(const std::string& path, const importSettings& settings, importedModel& model,
                     std::string& error);

// A model file's own checks, before anything reads it: it can be opened, is a regular file and is
// no larger than kMaxModelFileBytes. False with a one-line `error` that names the path; true with
// the file's `size`.
bool modelFileReadable(const std::string& path, std::uint64_t& size, std::string& error);

// The import child's own read, in this process: what the child runs once it is locked down, and
// what the benchmark compares the child with. Only the child and the benchmark call it.
bool importModelFileHere(const std::string& path, bool allowOutsideFiles, importedModel& model,
                         std::string& error);

// The import child's executable: lumivane-import beside the running program unless set here (the
// tests, whose programs live elsewhere, set the one the build made).
void setImportProgram(const std::string& path);

// From bytes already in memory; `formatHint` is a file extension ("obj", "glb", "stl") or "".
bool importModelMemory(const void* bytes, std::size_t size, const char* formatHint, importedModel& model,
                       std::string& error);
