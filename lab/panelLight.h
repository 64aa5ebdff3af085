#pragma once
// The panel's word on where the light is. The shadow volumes reach from each caster away from the
// light down to the floor's plane: a light lower than a caster's top throws part of that caster's
// shadow up and away, and a light under the floor lights the floor from behind. Either way the
// frame is no longer the scene the demo draws, and the truth check judges something else.

#include <cstddef>
#include <string>

#include "math/cVector3f.h"
#include "math/plane4f.h"
#include "mesh/objFile.h"

struct namedCaster {
    const char* name;  // "cube 1"
    const objFile* mesh;
};

// "" while the light is above every caster's highest world corner and on the side of the floor's
// plane its normal points to; otherwise the line the panel shows (the floor first). A floor of the
// zero plane (one that did not load) is above nothing and below nothing.
std::string lightPlacementWarning(const cVector3f& lightPos, const namedCaster* casters, std::size_t count,
                                  const plane4f& floor);
