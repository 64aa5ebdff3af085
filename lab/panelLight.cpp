/*
 * Tests the light against the floor's plane, then against each caster's highest vertex in array
 * order, and returns at the first hit, so one line comes back however many apply.
 */
#include "lab/panelLight.h"

#include <algorithm>
#include <cstdio>

std::string lightPlacementWarning(const cVector3f& lightPos, const namedCaster* casters, std::size_t count,
                                  const plane4f& floor) {
    const bool floorHasPlane = floor.a != 0.0f || floor.b != 0.0f || floor.c != 0.0f;
    if (floorHasPlane && signedDistance(floor, lightPos) < 0.0f)
        return "the light is under the floor: it lights the floor from behind";
    for (std::size_t i = 0; i < count; ++i) {
        const objFile& mesh = *casters[i].mesh;
        // An empty mesh has no vertices[0] to start the maximum from.
        if (mesh.vertexCount == 0) continue;
        float top = mesh.vertices[0].worldPos.y;
        for (std::uint32_t v = 1; v < mesh.vertexCount; ++v) top = std::max(top, mesh.vertices[v].worldPos.y);
        // Equality counts: with light and top both at 3.0, the ray through that corner runs level
        // and never comes down.
        if (top >= lightPos.y) {
            // A long name is cut to fit 159 characters; the returned string copies the buffer.
            char line[160];
            std::snprintf(line, sizeof line,
                          "the light is below the top of %s (height %.1f): part of its shadow falls up",
                          casters[i].name, static_cast<double>(top));
            return line;
        }
    }
    return "";
}
