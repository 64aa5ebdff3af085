// Shadow-volume walls: for every face the light sees, one quad per edge from the world corners
// down to their projections on the floor (extrudedPos, written by cObjectPlane::projectFromLight).

#include "shadow/shadowVolume.h"

#include <GL/gl.h>

#include "shadow/cDynamicObject.h"

namespace {

void emitQuad(const cVector3f& a, const cVector3f& b, const cVector3f& c, const cVector3f& d) {
    glVertex3f(a.x, a.y, a.z);
    glVertex3f(b.x, b.y, b.z);
    glVertex3f(c.x, c.y, c.z);
    glVertex3f(d.x, d.y, d.z);
}

}  // namespace

// Expects the stencil, cull, depth and colour-mask state of the pass already set; sets no state.
// Each quad runs W(i) W(i+1) E(i+1) E(i): its front side faces into the volume, so with front
// faces culled it counts the walls a view ray enters, with back faces culled those it leaves.
// A wall shared by two lit faces comes twice with opposite winding and cancels in the count.
bool cDynamicObject::drawShadowVolume(const cLight& light) {
    if (faceCount == 0) return false;
    const cVector3f& lightPos = light;

    glPushMatrix();
    glBegin(GL_QUADS);
    for (std::uint32_t f = 0; f < faceCount; ++f) {
        const std::int32_t* index = faces[f].vertexIndex;
        const objVertex& v0 = vertices[index[0]];
        const objVertex& v1 = vertices[index[1]];
        const objVertex& v2 = vertices[index[2]];
        if (!faceSeesLight(v0.worldPos, v1.worldPos, v2.worldPos, lightPos)) continue;

        emitQuad(v0.worldPos, v1.worldPos, v1.extrudedPos, v0.extrudedPos);
        emitQuad(v1.worldPos, v2.worldPos, v2.extrudedPos, v1.extrudedPos);
        emitQuad(v2.worldPos, v0.worldPos, v0.extrudedPos, v2.extrudedPos);
    }
    glEnd();
    glPopMatrix();
    return true;
}
