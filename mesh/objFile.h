#pragma once
// objFile: one triangle mesh read from an OBJ file, with the per-vertex and per-face working data
// the renderer keeps between frames. Triangles run counter-clockwise seen from outside.
// Ownership: the mesh owns its four arrays (mesh/objRecords.h says where they come from and go
// back), allocated by load at their exact sizes and freed by the (non-virtual) destructor or by
// the next load. Mesh objects are never copied, and never destroyed through a base pointer.

#include <cstdint>

#include "mesh/objRecords.h"

class cLight;
class cPointLight;

class objFile {
public:
    objFile() = default;
    objFile(const objFile&) = delete;
    objFile& operator=(const objFile&) = delete;
    ~objFile() { releaseRecords(*this); }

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
