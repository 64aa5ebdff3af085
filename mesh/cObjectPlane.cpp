// The floor: its plane comes from its first face, and it projects casters' corners onto it.

#include "mesh/cObjectPlane.h"

#include <cmath>

// A load that fails leaves the mesh empty, and so the plane zero: no shadow reaches a floor that
// did not load.
bool cObjectPlane::load(const char* path) {
    const bool loaded = objFile::load(path);
    takePlaneFromFirstFace();
    return loaded;
}

// A mesh without faces has no plane to give; the zero plane keeps every corner where it is
// (projectFromLight), so the volumes have no walls of any area.
void cObjectPlane::takePlaneFromFirstFace() {
    const plane4f first = faceCount > 0 ? faces[0].plane : plane4f{};
    a = first.a;
    b = first.b;
    c = first.c;
    d = first.d;
}

bool cObjectPlane::draw() { return objFile::draw(); }

// For each corner: D = P - L, t = -(n·P + d) / (n·D), extrudedPos = P + t·D (x, y, z; w untouched).
// A zero divisor (a ray parallel to the floor, or the zero plane of a floor that did not load), or
// a result that is not finite, keeps the corner's own world position: its walls then have no area
// and nothing infinite reaches GL.
bool cObjectPlane::projectFromLight(objFile& object, const cLight& light) {
    if (object.faceCount == 0) return false;
    const cVector3f normal{a, b, c};
    const float offset = d;  // a local: the stores below could otherwise alias the member
    const cVector3f lightPos{light.x, light.y, light.z};
    objVertex* const vertices = object.vertices;

    for (std::uint32_t f = 0; f < object.faceCount; ++f) {
        const std::int32_t* index = object.faces[f].vertexIndex;
        for (int j = 0; j < 3; ++j) {
            objVertex& vertex = vertices[index[j]];
            const cVector3f& p = vertex.worldPos;
            const cVector3f direction = p - lightPos;
            const float divisor = dot(normal, direction);
            float x = p.x, y = p.y, z = p.z;
            if (divisor != 0.0f) {
                const float t = -(dot(normal, p) + offset) / divisor;
                const cVector3f q = p + direction * t;
                if (std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z)) {
                    x = q.x;
                    y = q.y;
                    z = q.z;
                }
            }
            vertex.extrudedPos.x = x;
            vertex.extrudedPos.y = y;
            vertex.extrudedPos.z = z;
        }
    }
    return true;
}
