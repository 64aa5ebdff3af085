// The three ways a mesh draws itself, in immediate mode, one glBegin/glEnd per mesh. Positions are
// already in scene coordinates, so the push and pop bracket nothing but the triangles. None of them
// sets render state: texture, depth, stencil and blending belong to the pass that calls them.
// Face indices lie inside their arrays (the rule of mesh/objRecords.h).

#include <GL/gl.h>

#include "light/cLight.h"
#include "mesh/objFile.h"

namespace {

// Texture coordinate, colour (scaled by colourScale), position for every corner.
bool drawLit(const objFile& mesh, float colourScale) {
    if (mesh.faceCount == 0) return false;
    glPushMatrix();
    glBegin(GL_TRIANGLES);
    for (std::uint32_t f = 0; f < mesh.faceCount; ++f) {
        const objFace& face = mesh.faces[f];
        for (int j = 0; j < 3; ++j) {
            const objTexCoord& t = mesh.texCoords[face.texCoordIndex[j]];
            const GLfloat uv[2] = {t.u, t.v};
            glTexCoord2fv(uv);
            const float* rgb = &face.cornerColor[3 * j];
            glColor3f(rgb[0] * colourScale, rgb[1] * colourScale, rgb[2] * colourScale);
            const cVector3f& p = mesh.vertices[face.vertexIndex[j]].worldPos;
            glVertex3f(p.x, p.y, p.z);
        }
    }
    glEnd();
    glPopMatrix();
    return true;
}

}  // namespace

// The corner colours as baked, unclamped.
bool objFile::draw() { return drawLit(*this, 1.0f); }

// Half the baked colour: the base pass, which the lit pass later covers where there is no shadow.
bool objFile::drawAmbient() { return drawLit(*this, 0.5f); }

// The light's specular colour with the highlight strength as alpha, for the blended pass (drawn
// with texturing off). No texture coordinates.
bool objFile::drawSpecular(const cPointLight& light, float shininess) {
    if (faceCount == 0) return false;
    glPushMatrix();
    glBegin(GL_TRIANGLES);
    for (std::uint32_t f = 0; f < faceCount; ++f) {
        const objFace& face = faces[f];
        for (int j = 0; j < 3; ++j) {
            const cVector3f& p = vertices[face.vertexIndex[j]].worldPos;
            GLfloat rgba[4];
            light.specular(p, normals[face.normalIndex[j]].worldNormal, rgba, shininess);
            glColor4fv(rgba);
            glVertex3f(p.x, p.y, p.z);
        }
    }
    glEnd();
    glPopMatrix();
    return true;
}
