// The per-corner lighting bake: every corner of every face asks the light for its colour at the
// corner's world position with the corner's world normal. Corners are lit separately, so a vertex
// shared by faces that name different normals gets a different colour in each. The indices are
// those the reader checked against the arrays when the mesh was loaded.

#include "light/cLight.h"
#include "mesh/objFile.h"

void objFile::bakeLighting(const cLight& light) {
    for (std::uint32_t f = 0; f < faceCount; ++f) {
        objFace& face = faces[f];
        for (int j = 0; j < 3; ++j) {
            // A plain cLight writes no colour: such a corner stays at this default, black.
            cVector3f c;
            light.illuminate(vertices[face.vertexIndex[j]].worldPos, normals[face.normalIndex[j]].worldNormal,
                             c);
            face.cornerColor[3 * j + 0] = c.x;
            face.cornerColor[3 * j + 1] = c.y;
            face.cornerColor[3 * j + 2] = c.z;
        }
    }
}
