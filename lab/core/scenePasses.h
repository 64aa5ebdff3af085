#pragma once
// The demo's base, lit and specular passes with the casters drawn from GL 1.1 vertex arrays instead
// of immediate mode: the same state, the same objects in the same order, the same values per corner
// (texture coordinate, colour, position), so the same pixels.
//
// The floor is no caster and keeps the demo's immediate-mode draws on this path too. It runs past
// the edges of the view, and llvmpipe clips triangles per batch of vertices: the batches of one
// glBegin/glEnd are not those of one array draw, and a clipped triangle can then cover a pixel or
// two differently. Mesa batches immediate-mode vertices wherever its buffer happens to stand, so
// even two immediate-mode draws of a big mesh can differ in single pixels on an edge a shadow wall
// shares with the surface; the scene's own meshes draw the same pixels on both paths.
//
// The meshes keep their colours per face corner (objFace::cornerColor) and their positions per
// vertex, so no array of theirs can be handed to GL as it is. Each mesh gets one array entry per
// distinct corner (the same vertex, normal and texture coordinate: the bake gives those the same
// colour) and an index list per face, made once for it; texture coordinates are filled once,
// positions and colours every pass, since the casters move and re-bake every frame. A closed smooth
// mesh has about a sixth as many distinct corners as corners: a sixth of the work for GL's vertex
// stage and for the copies.

#include <cstdint>
#include <vector>

#include "light/cLight.h"
#include "mesh/objFile.h"

class sceneArrayPasses {
public:
    void drawBasePass();      // as drawBasePass: half-bright, textured, lays down the depth
    void drawLitPass();       // as drawLitPass: full colour where depth EQUAL and stencil 128
    void drawSpecularPass();  // as drawSpecularPass: blended highlights on the pyramids and the floor
    // Drops every mesh's arrays. Arrays are remade when a mesh's face array or count changes; a new
    // mesh can reuse both, so call this after loading one in a caster's place.
    void forgetMeshes() { meshes_.clear(); }

private:
    struct meshArrays {
        const objFile* mesh = nullptr;
        const objFace* faces = nullptr;  // the arrays they were made for
        std::uint32_t faceCount = 0;
        std::vector<std::uint32_t> indices;  // 3 per face, into the arrays below
        std::vector<std::uint32_t> source;   // per entry: the corner (3 · face + j) it copies
        std::vector<float> texCoords;        // 2 per entry
        std::vector<float> positions;        // 3 per entry
        std::vector<float> colours;          // per entry: rgb, or rgba for the specular pass
    };
    meshArrays& arraysFor(const objFile& mesh);
    void drawLit(const objFile& mesh, float colourScale);
    void drawSpecular(const objFile& mesh, const cPointLight& light, float shininess);

    std::vector<meshArrays> meshes_;
};
