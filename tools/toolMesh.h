#pragma once
// toolMesh: the mesh the tool's stages hand on to each other (import → mend → wrap → simplify →
// place → write).
//
// Topology lives on positions alone: two triangles share an edge when they name the same two
// position indices, because that is what makes two shadow-volume walls cancel. What a corner
// carries besides its place (a normal, a texture coordinate) rides along per corner, parallel to
// `triangles`, so welding positions never has to merge or split attributes.
// Triangles run counter-clockwise seen from outside once mended.

#include <array>
#include <cstdint>
#include <vector>

#include "math/cVector3f.h"

struct toolTexCoord {
    float u = 0.0f, v = 0.0f;
};

struct toolMesh {
    std::vector<cVector3f> positions;
    std::vector<std::array<std::uint32_t, 3>> triangles;  // indices into positions, all in range

    // Per corner, parallel to triangles (three per triangle), or empty when the model has none:
    // the writer then makes them. A stage that adds or removes triangles keeps these in step or
    // clears them.
    std::vector<std::array<cVector3f, 3>> cornerNormals;
    std::vector<std::array<toolTexCoord, 3>> cornerTexCoords;
};
