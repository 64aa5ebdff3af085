#pragma once
// cObjectPlane: the floor. A mesh that is also a plane: the plane of its first face, taken when it
// is loaded, is where every shadow volume ends. (0, 0, 0, 0) until a load succeeds.

#include "light/cLight.h"
#include "math/plane4f.h"
#include "mesh/objFile.h"

class cObjectPlane : public objFile, public plane4f {
public:
    bool load(const char* path) override;
    bool draw() override;

    // Takes the plane of the first face (computed when the mesh was read) as this plane, or the zero
    // plane for a mesh without faces. load calls it; so does whoever puts another mesh in its place.
    void takePlaneFromFirstFace();

    // Pushes every corner of `object` away from the light onto this plane, into extrudedPos.
    bool projectFromLight(objFile& object, const cLight& light);
};
