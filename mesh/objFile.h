#pragma once
// objFile: one triangle mesh read from an OBJ file, with the per-vertex and per-face working data
// the renderer keeps between frames. Triangles run counter-clockwise seen from outside.
// Ownership: the mesh owns its four arrays, allocated once by load at their exact sizes and freed
// by the (non-virtual) destructor. Mesh objects are never copied, and never destroyed through a
// base pointer.

#include <cstddef>
#include <cstdint>
#include <new>

#include "math/cVector3f.h"
#include "math/plane4f.h"

class cLight;
class cPointLight;

// The record arrays of a big mesh take tens of megabytes. Arrays of a few megabytes and more are
// asked for in transparent huge pages, so loading a million faces costs a few dozen page faults
// instead of tens of thousands; smaller ones come from malloc. Null when there is no memory.
void* allocateRecords(std::size_t bytes) noexcept;
void freeRecords(void* array) noexcept;

// new[] and delete[] of every record type go through allocateRecords and freeRecords.
#define OBJ_RECORD_ARRAYS                                                            \
    static void* operator new[](std::size_t bytes) {                                 \
        if (void* array = allocateRecords(bytes)) return array;                      \
        throw std::bad_alloc();                                                      \
    }                                                                                \
    static void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { \
        return allocateRecords(bytes);                                               \
    }                                                                                \
    static void operator delete[](void* array) noexcept { freeRecords(array); }      \
    static void operator delete[](void* array, const std::nothrow_t&) noexcept { freeRecords(array); }

struct objVertex {
    cVector3f modelPos;     // as read from the file
    cVector3f worldPos;     // in the scene; rewritten every frame for moving objects
    cVector3f extrudedPos;  // worldPos pushed away from the light onto the floor plane
    OBJ_RECORD_ARRAYS
};

struct objNormal {
    cVector3f modelNormal;  // as read, not normalised
    cVector3f worldNormal;
    OBJ_RECORD_ARRAYS
};

struct objTexCoord {  // allocated uninitialised; the reader writes every entry
    float u, v;
    OBJ_RECORD_ARRAYS
};

struct objFace {
    plane4f plane;                  // from the corners' worldPos at load time; never refreshed
    std::int32_t texCoordIndex[3];  // 0-based, corners 0, 1, 2
    std::int32_t normalIndex[3];
    std::int32_t vertexIndex[3];
    float cornerColor[9] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};  // rgb per corner
    OBJ_RECORD_ARRAYS
};

class objFile {
public:
    objFile() = default;
    objFile(const objFile&) = delete;
    objFile& operator=(const objFile&) = delete;
    ~objFile();

    virtual bool load(const char* path);
    virtual bool draw();

    bool drawAmbient();
    bool drawSpecular(const cPointLight& light, float shininess);
    void bakeLighting(const cLight& light);
    void computeFacePlanes();

    std::uint32_t vertexCount = 0;
    objVertex* vertices = nullptr;
    std::uint32_t normalCount = 0;
    objNormal* normals = nullptr;
    std::uint32_t texCoordCount = 0;
    objTexCoord* texCoords = nullptr;
    std::uint32_t faceCount = 0;
    objFace* faces = nullptr;
};

#undef OBJ_RECORD_ARRAYS
