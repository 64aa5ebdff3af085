#pragma once
// casterArrays: the colour passes' draws of the casters from GL 1.1 vertex arrays instead of
// immediate mode, handed to the demo's own passes (app/frame.h, casterDraws). The same values per
// corner (texture coordinate, colour, position), so the same pixels; the passes' state and order
// are the demo's, and the floor keeps its own immediate-mode draws.
//
// The meshes keep their colours per face corner (objFace::cornerColor) and their positions per
// vertex, so no array of theirs can be handed to GL as it is. Each mesh gets one array entry per
// distinct corner (the same vertex, normal and texture coordinate: the bake gives those the same
// colour) and an index list per face, made once for it; texture coordinates are filled once,
// positions and colours every pass, since the casters move and re-bake every frame. A closed smooth
// mesh has about a sixth as many distinct corners as corners: a sixth of the work for GL's vertex
// stage and for the copies. Face indices lie inside their arrays (the rule of mesh/objRecords.h).

#include <cstdint>
#include <vector>

#include "app/frame.h"
#include "light/cLight.h"
#include "mesh/objFile.h"

class casterArrays final : public casterDraws {
public:
    void ambient(objFile& caster) override;  // as drawAmbient: half the corner colours
    void lit(objFile& caster) override;      // as draw: the corner colours
    void specular(objFile& caster, const cPointLight& light, float shininess) override;  // as drawSpecular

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

    std::vector<meshArrays> meshes_;
};
