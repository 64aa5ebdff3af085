#pragma once
// The four record types of a mesh, and the one place their arrays are allocated and freed.
//
// Ownership: an objFile owns its four arrays. They come from allocateRecords and go back through
// releaseRecords, whoever made them: the reader, objFile::load, its destructor and the meshes the
// tests build in code. A mesh that owns nothing has every count 0 and every pointer null.
//
// Indices: every index of an objFace lies inside its array. The reader refuses a text that breaks
// this, and code that builds a mesh itself must keep to it; nothing that reads a mesh (the draws,
// the bake, the projection, the shadow volumes) checks an index again.

#include <cstddef>
#include <cstdint>

#include "math/cVector3f.h"
#include "math/plane4f.h"

class objFile;

struct objVertex {
    cVector3f modelPos;     // as read from the file
    cVector3f worldPos;     // in the scene; rewritten every frame for moving objects
    cVector3f extrudedPos;  // worldPos pushed away from the light onto the floor plane
};

struct objNormal {
    cVector3f modelNormal;  // as read, not normalised
    cVector3f worldNormal;
};

struct objTexCoord {  // no defaults: the reader writes every entry
    float u, v;
};

struct objFace {
    plane4f plane;                  // from the corners' worldPos at load time; never refreshed
    std::int32_t texCoordIndex[3];  // 0-based, corners 0, 1, 2
    std::int32_t normalIndex[3];
    std::int32_t vertexIndex[3];
    float cornerColor[9] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};  // rgb per corner
};

struct objRecordCounts {
    std::uint32_t vertices = 0, normals = 0, texCoords = 0, faces = 0;
};

// How allocateRecords leaves the records: each at its defaults (indices and texture coordinates
// 0), or as bare storage that the caller fills record by record before anything reads it (the reader does, so
// the pages of records it never reaches, in a file it refuses, are never touched).
enum class recordStart { defaults, uninitialised };

// Gives `mesh` arrays of exactly `counts` records and sets its four counts; what the mesh owned
// before is released first. False, with the mesh empty, when the memory is not there. Arrays of a
// few megabytes and more are asked for in transparent huge pages, so loading a million faces costs
// a few dozen page faults instead of tens of thousands.
bool allocateRecords(objFile& mesh, const objRecordCounts& counts, recordStart start);

// Frees the four arrays and sets every count to 0 and every pointer to null: the mesh is as
// constructed. Does nothing to a mesh that owns nothing.
void releaseRecords(objFile& mesh);

// Exchanges the four arrays and their counts of two meshes, so each still frees exactly what it
// holds (how a program puts a mesh it read elsewhere in place of a scene object's).
void swapRecords(objFile& a, objFile& b);

// The storage behind the arrays: null when there is no memory (or for a size no machine has).
void* allocateRecordBytes(std::size_t bytes) noexcept;
void freeRecordBytes(void* bytes) noexcept;
