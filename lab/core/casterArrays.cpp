// The casters' colour draws through vertex arrays: one entry per distinct corner, an index list per
// face.

#include "lab/core/casterArrays.h"

#include <GL/gl.h>

#include <algorithm>

casterArrays::meshArrays& casterArrays::arraysFor(const objFile& mesh) {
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
        // Distinct corners: sorted by (vertex, normal, texture coordinate).
        struct keyed {
            std::int32_t v, n, t;
            std::uint32_t corner;
        };
        std::vector<keyed> keys(std::size_t(mesh.faceCount) * 3);
        for (std::uint32_t f = 0; f < mesh.faceCount; ++f)
            for (int j = 0; j < 3; ++j) {
                const objFace& face = mesh.faces[f];
                const std::uint32_t corner = 3 * f + j;
                keys[corner] = {face.vertexIndex[j], face.normalIndex[j], face.texCoordIndex[j], corner};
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
            const objTexCoord& t = mesh.texCoords[face.texCoordIndex[j]];
            m.texCoords[2 * e] = t.u;
            m.texCoords[2 * e + 1] = t.v;
        }
    }
    for (std::size_t e = 0; e < m.source.size(); ++e) {
        const objFace& face = mesh.faces[m.source[e] / 3];
        const int j = static_cast<int>(m.source[e] % 3);
        const cVector3f& p = mesh.vertices[face.vertexIndex[j]].worldPos;
        m.positions[3 * e] = p.x, m.positions[3 * e + 1] = p.y, m.positions[3 * e + 2] = p.z;
    }
    return m;
}

// objFile::draw and drawAmbient: texture coordinate, the corner colour times colourScale, position.
// Three colour components, as glColor3f gives: llvmpipe compiles its vertex path for the layout it
// is handed, and with four the same triangles land a few pixels differently.
void casterArrays::drawLit(const objFile& mesh, float colourScale) {
    if (mesh.faceCount == 0) return;
    meshArrays& m = arraysFor(mesh);
    float* colour = m.colours.data();
    for (std::size_t e = 0; e < m.source.size(); ++e, colour += 3) {
        const objFace& face = mesh.faces[m.source[e] / 3];
        const float* rgb = &face.cornerColor[3 * (m.source[e] % 3)];
        colour[0] = rgb[0] * colourScale;
        colour[1] = rgb[1] * colourScale;
        colour[2] = rgb[2] * colourScale;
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

void casterArrays::ambient(objFile& caster) { drawLit(caster, 0.5f); }
void casterArrays::lit(objFile& caster) { drawLit(caster, 1.0f); }

// objFile::drawSpecular: the light's specular colour, the highlight as alpha, position; no texture.
void casterArrays::specular(objFile& mesh, const cPointLight& light, float shininess) {
    if (mesh.faceCount == 0) return;
    meshArrays& m = arraysFor(mesh);
    float* colour = m.colours.data();
    for (std::size_t e = 0; e < m.source.size(); ++e, colour += 4) {
        const objFace& face = mesh.faces[m.source[e] / 3];
        const int j = static_cast<int>(m.source[e] % 3);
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
