// The scene's colour passes through vertex arrays. The state each pass sets is the demo's pass's,
// line for line (app/frame.cpp): the demo's pass functions take no mesh-drawing function, so the
// state is repeated here; the tests compare the pictures of both.

#include "lab/core/scenePasses.h"

#include <GL/gl.h>

#include <algorithm>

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
        // Distinct corners: sorted by (vertex, normal, texture coordinate); a corner out of range is
        // an entry of its own that stays at the origin with no colour.
        struct keyed {
            std::int32_t v, n, t;
            std::uint32_t corner;
        };
        std::vector<keyed> keys(std::size_t(mesh.faceCount) * 3);
        for (std::uint32_t f = 0; f < mesh.faceCount; ++f)
            for (int j = 0; j < 3; ++j) {
                const objFace& face = mesh.faces[f];
                const std::uint32_t corner = 3 * f + j;
                if (cornerInRange(mesh, face, j))
                    keys[corner] = {face.vertexIndex[j], face.normalIndex[j], face.texCoordIndex[j], corner};
                else
                    keys[corner] = {-1, -1, static_cast<std::int32_t>(corner), corner};
            }
        std::sort(keys.begin(), keys.end(), [](const keyed& a, const keyed& b) {
            if (a.v != b.v) return a.v < b.v;
            if (a.n != b.n) return a.n < b.n;
            if (a.t != b.t) return a.t < b.t;
            return a.corner < b.corner;
        });
        m.faces = mesh.faces;
        m.faceCount = mesh.faceCount;
        m.indices.assign(keys.size(), 0);
        m.source.clear();
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const bool same = i > 0 && keys[i].v == keys[i - 1].v && keys[i].n == keys[i - 1].n &&
                              keys[i].t == keys[i - 1].t;
            if (!same) m.source.push_back(keys[i].corner);
            m.indices[keys[i].corner] = static_cast<std::uint32_t>(m.source.size() - 1);
        }
        const std::size_t entries = m.source.size();
        m.texCoords.assign(2 * entries, 0.0f);
        m.positions.assign(3 * entries, 0.0f);
        m.colours.assign(4 * entries, 0.0f);
        for (std::size_t e = 0; e < entries; ++e) {
            const objFace& face = mesh.faces[m.source[e] / 3];
            const int j = static_cast<int>(m.source[e] % 3);
            if (!cornerInRange(mesh, face, j)) continue;
            const objTexCoord& t = mesh.texCoords[face.texCoordIndex[j]];
            m.texCoords[2 * e] = t.u;
            m.texCoords[2 * e + 1] = t.v;
        }
    }
    for (std::size_t e = 0; e < m.source.size(); ++e) {
        const objFace& face = mesh.faces[m.source[e] / 3];
        const int j = static_cast<int>(m.source[e] % 3);
        if (!cornerInRange(mesh, face, j)) continue;
        const cVector3f& p = mesh.vertices[face.vertexIndex[j]].worldPos;
        m.positions[3 * e] = p.x, m.positions[3 * e + 1] = p.y, m.positions[3 * e + 2] = p.z;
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
    for (std::size_t e = 0; e < m.source.size(); ++e, colour += 3) {
        const objFace& face = mesh.faces[m.source[e] / 3];
        const float* rgb = &face.cornerColor[3 * (m.source[e] % 3)];
        const bool inRange = cornerInRange(mesh, face, static_cast<int>(m.source[e] % 3));
        colour[0] = inRange ? rgb[0] * colourScale : 0.0f;
        colour[1] = inRange ? rgb[1] * colourScale : 0.0f;
        colour[2] = inRange ? rgb[2] * colourScale : 0.0f;
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, m.positions.data());
    glColorPointer(3, GL_FLOAT, 0, m.colours.data());
    glTexCoordPointer(2, GL_FLOAT, 0, m.texCoords.data());
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(m.indices.size()), GL_UNSIGNED_INT, m.indices.data());
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    // A colour array leaves the current colour undefined; the immediate-mode draw leaves its last
    // corner's, which the light marker's pass replaces anyway. Leave that one too.
    const float* last = &m.colours[3 * m.indices.back()];
    glColor3f(last[0], last[1], last[2]);
}

// objFile::drawSpecular: the light's specular colour, the highlight as alpha, position; no texture.
void sceneArrayPasses::drawSpecular(const objFile& mesh, const cPointLight& light, float shininess) {
    if (mesh.faceCount == 0) return;
    meshArrays& m = arraysFor(mesh);
    float* colour = m.colours.data();
    for (std::size_t e = 0; e < m.source.size(); ++e, colour += 4) {
        const objFace& face = mesh.faces[m.source[e] / 3];
        const int j = static_cast<int>(m.source[e] % 3);
        if (!cornerInRange(mesh, face, j)) continue;
        light.specular(mesh.vertices[face.vertexIndex[j]].worldPos,
                       mesh.normals[face.normalIndex[j]].worldNormal, colour, shininess);
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, m.positions.data());
    glColorPointer(4, GL_FLOAT, 0, m.colours.data());
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(m.indices.size()), GL_UNSIGNED_INT, m.indices.data());
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    const float* last = &m.colours[4 * m.indices.back()];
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
