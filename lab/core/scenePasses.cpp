// The scene's colour passes through vertex arrays. The state each pass sets is the demo's pass's,
// line for line (app/frame.cpp): the demo's pass functions take no mesh-drawing function, so the
// state is repeated here; the tests compare the pictures of both.

#include "lab/core/scenePasses.h"

#include <GL/gl.h>

#include "app/scene.h"

namespace {

// The corners of a face whose indices lie outside the mesh's arrays draw at the origin with no
// colour instead of reading past them.
bool cornerInRange(const objFile& mesh, const objFace& face, int j) {
    return static_cast<std::uint32_t>(face.vertexIndex[j]) < mesh.vertexCount &&
           static_cast<std::uint32_t>(face.texCoordIndex[j]) < mesh.texCoordCount &&
           static_cast<std::uint32_t>(face.normalIndex[j]) < mesh.normalCount;
}

}  // namespace

sceneArrayPasses::meshArrays& sceneArrayPasses::arraysFor(const objFile& mesh) {
    meshArrays* found = nullptr;
    for (meshArrays& m : meshes_)
        if (m.mesh == &mesh) found = &m;
    if (found == nullptr) {
        meshes_.emplace_back();
        found = &meshes_.back();
        found->mesh = &mesh;
    }
    meshArrays& m = *found;
    if (m.faces != mesh.faces || m.faceCount != mesh.faceCount) {
        const std::size_t corners = std::size_t(mesh.faceCount) * 3;
        m.faces = mesh.faces;
        m.faceCount = mesh.faceCount;
        m.texCoords.assign(2 * corners, 0.0f);
        m.positions.assign(3 * corners, 0.0f);
        m.colours.assign(4 * corners, 0.0f);
        for (std::uint32_t f = 0; f < mesh.faceCount; ++f)
            for (int j = 0; j < 3; ++j) {
                if (!cornerInRange(mesh, mesh.faces[f], j)) continue;
                const objTexCoord& t = mesh.texCoords[mesh.faces[f].texCoordIndex[j]];
                m.texCoords[2 * (3 * f + j)] = t.u;
                m.texCoords[2 * (3 * f + j) + 1] = t.v;
            }
    }
    float* position = m.positions.data();
    for (std::uint32_t f = 0; f < mesh.faceCount; ++f)
        for (int j = 0; j < 3; ++j, position += 3) {
            if (!cornerInRange(mesh, mesh.faces[f], j)) continue;
            const cVector3f& p = mesh.vertices[mesh.faces[f].vertexIndex[j]].worldPos;
            position[0] = p.x, position[1] = p.y, position[2] = p.z;
        }
    return m;
}

// objFile::draw and drawAmbient: texture coordinate, the corner colour times colourScale, position.
// Three colour components, as glColor3f gives: llvmpipe compiles its vertex path for the layout it
// is handed, and with four the same triangles land a few pixels differently.
void sceneArrayPasses::drawLit(const objFile& mesh, float colourScale) {
    if (mesh.faceCount == 0) return;
    meshArrays& m = arraysFor(mesh);
    float* colour = m.colours.data();
    for (std::uint32_t f = 0; f < mesh.faceCount; ++f) {
        const float* rgb = mesh.faces[f].cornerColor;
        for (int j = 0; j < 3; ++j, colour += 3) {
            colour[0] = rgb[3 * j] * colourScale;
            colour[1] = rgb[3 * j + 1] * colourScale;
            colour[2] = rgb[3 * j + 2] * colourScale;
        }
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, m.positions.data());
    glColorPointer(3, GL_FLOAT, 0, m.colours.data());
    glTexCoordPointer(2, GL_FLOAT, 0, m.texCoords.data());
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(3 * mesh.faceCount));
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    // A colour array leaves the current colour undefined; the immediate-mode draw leaves its last one.
    const float* last = colour - 3;
    glColor3f(last[0], last[1], last[2]);
}

// objFile::drawSpecular: the light's specular colour, the highlight as alpha, position; no texture.
void sceneArrayPasses::drawSpecular(const objFile& mesh, const cPointLight& light, float shininess) {
    if (mesh.faceCount == 0) return;
    meshArrays& m = arraysFor(mesh);
    float* colour = m.colours.data();
    for (std::uint32_t f = 0; f < mesh.faceCount; ++f) {
        const objFace& face = mesh.faces[f];
        for (int j = 0; j < 3; ++j, colour += 4) {
            if (!cornerInRange(mesh, face, j)) continue;
            light.specular(mesh.vertices[face.vertexIndex[j]].worldPos,
                           mesh.normals[face.normalIndex[j]].worldNormal, colour, shininess);
        }
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, m.positions.data());
    glColorPointer(4, GL_FLOAT, 0, m.colours.data());
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(3 * mesh.faceCount));
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    const float* last = colour - 4;
    glColor4f(last[0], last[1], last[2], last[3]);
}

void sceneArrayPasses::drawBasePass() {
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glPushMatrix();
    glBindTexture(GL_TEXTURE_2D, ceilingTexture);
    floorPlane.drawAmbient();
    drawLit(cube1, 0.5f);
    drawLit(cube2, 0.5f);
    glBindTexture(GL_TEXTURE_2D, cubeTexture);
    drawLit(pyramid1, 0.5f);
    drawLit(pyramid2, 0.5f);
    glPopMatrix();
}

void sceneArrayPasses::drawLitPass() {
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_EQUAL);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glStencilFunc(GL_EQUAL, 128, 255);
    glPushMatrix();
    glBindTexture(GL_TEXTURE_2D, ceilingTexture);
    drawLit(cube1, 1.0f);
    drawLit(cube2, 1.0f);
    floorPlane.draw();
    glBindTexture(GL_TEXTURE_2D, cubeTexture);
    drawLit(pyramid1, 1.0f);
    drawLit(pyramid2, 1.0f);
    glPopMatrix();
}

void sceneArrayPasses::drawSpecularPass() {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glPushMatrix();
    drawSpecular(pyramid1, sceneLight, kPyramidShininess);
    drawSpecular(pyramid2, sceneLight, kPyramidShininess);
    floorPlane.drawSpecular(sceneLight, kFloorShininess);
    glPopMatrix();
    glDisable(GL_BLEND);
}
