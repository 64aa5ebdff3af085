// The three shadow methods and their two draw paths. The demo's method draws through the demo's
// own code (drawStencilPasses, or drawShadowVolume per caster where the lab changes the arithmetic
// or the casters); the others draw what findSilhouette found.

#include "lab/core/shadowMethods.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "app/frame.h"
#include "app/scene.h"
#include "lab/core/rayShadow.h"

// The vertex-array path reads world and extruded positions straight from the mesh's own vertex
// array: with a stride of one cVector3f, element 3i is vertex i's worldPos and 3i + 1 its extrudedPos.
static_assert(sizeof(cVector3f) == 4 * sizeof(float), "cVector3f is four floats");
static_assert(sizeof(objVertex) == 3 * sizeof(cVector3f), "objVertex is three positions");
static_assert(offsetof(objVertex, worldPos) == sizeof(cVector3f) &&
                  offsetof(objVertex, extrudedPos) == 2 * sizeof(cVector3f),
              "modelPos, worldPos, extrudedPos in that order");

namespace {

std::uint32_t worldIndex(std::uint32_t vertex) { return 3 * vertex; }
std::uint32_t extrudedIndex(std::uint32_t vertex) { return 3 * vertex + 1; }

GLenum increment(stencilArithmetic arithmetic) {
    return arithmetic == stencilArithmetic::wrapping ? GL_INCR_WRAP : GL_INCR;
}
GLenum decrement(stencilArithmetic arithmetic) {
    return arithmetic == stencilArithmetic::wrapping ? GL_DECR_WRAP : GL_DECR;
}

// The state of the demo's first stencil pass but its operations: stencil always passes, colour
// and depth writes off. The first pass culls front faces and the second back faces, as the demo's
// do, so the lit pass finds back faces culled.
void stencilPass(GLenum culled, GLenum depthFailOp, GLenum depthPassOp) {
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, 255);
    glStencilOp(GL_KEEP, depthFailOp, depthPassOp);
    glCullFace(culled);
    glEnable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
}

void vertex(const cVector3f& p) { glVertex3f(p.x, p.y, p.z); }
// p pushed away from the light to infinity: the direction from the light, with w 0.
void vertexAtInfinity(const cVector3f& p, const cVector3f& lightPos) {
    const cVector3f d = p - lightPos;
    glVertex4f(d.x, d.y, d.z, 0.0f);
}

}  // namespace

const char* methodName(shadowMethod method) {
    switch (method) {
        case shadowMethod::everyEdge:
            return "every edge";
        case shadowMethod::silhouetteZPass:
            return "silhouette z-pass";
        case shadowMethod::depthFail:
            return "depth-fail";
        case shadowMethod::shadowMap:
            return "shadow map";
        case shadowMethod::rayTraced:
            return "ray traced";
        case shadowMethod::jitteredVolumes:
            return "jittered volumes";
        case shadowMethod::softShadowMap:
            return "soft shadow map";
        case shadowMethod::raySoft:
            return "ray traced soft";
        case shadowMethod::noShadows:
            return "no shadows";
    }
    return "?";
}

bool needsInfiniteFarPlane(shadowMethod method) {
    return method == shadowMethod::depthFail || method == shadowMethod::jitteredVolumes;
}

bool isSoftMethod(shadowMethod method) {
    return method == shadowMethod::jitteredVolumes || method == shadowMethod::softShadowMap ||
           method == shadowMethod::raySoft;
}

const char* pathName(drawPath path) { return path == drawPath::immediate ? "immediate" : "vertex arrays"; }

bool stencilWrapAvailable() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0, minor = 0;
    if (version != nullptr && std::sscanf(version, "%d.%d", &major, &minor) == 2 &&
        (major > 1 || (major == 1 && minor >= 4)))
        return true;
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return extensions != nullptr && std::strstr(extensions, "GL_EXT_stencil_wrap") != nullptr;
}

std::vector<cDynamicObject*> sceneCastersInStencilOrder() { return {&pyramid1, &pyramid2, &cube1, &cube2}; }

void shadowLab::setCasters(const std::vector<cDynamicObject*>& casters) {
    casters_.clear();
    casters_.resize(casters.size());
    for (std::size_t i = 0; i < casters.size(); ++i) {
        casters_[i].object = casters[i];
        prepare(casters_[i]);
    }
    arrays_.forgetMeshes();
    map_.forgetMeshes();
    if (rays_) rays_->forgetMeshes();
}

labFrameMethod shadowLab::frameMethod(const labFrameChoice& choice) {
    labFrameMethod frame;
    frame.findLit = [this, choice] {
        drawStencilPasses(choice.method, choice.arithmetic, choice.path, sceneLight);
    };
    if (choice.path == drawPath::vertexArrays) frame.casters = &arrays_;
    frame.farPlaneAtInfinity = needsInfiniteFarPlane(choice.method);
    return frame;
}

void shadowLab::refresh() {
    for (caster& c : casters_)
        if (!c.adjacency.matches(*c.object)) prepare(c);
}

void shadowLab::prepare(caster& c) {
    const objFile& mesh = *c.object;
    c.adjacency = buildEdgeAdjacency(mesh);
    c.found.reserveFor(mesh);
    const std::size_t faces = mesh.faceCount;
    c.everyEdge.clear();
    c.everyEdge.reserve(6 * faces);
    c.quadIndices.clear();
    c.quadIndices.reserve(12 * faces);  // four per wall, at most three walls per face
    c.nearCapIndices.clear();
    c.nearCapIndices.reserve(3 * faces);
    c.farCapIndices.clear();
    c.farCapIndices.reserve(3 * faces);
    c.homogeneous.assign(std::size_t(mesh.vertexCount) * 8, 0.0f);
}

void shadowLab::search(caster& c, shadowMethod method, const cLight& light) {
    if (!c.adjacency.matches(*c.object)) prepare(c);
    findSilhouette(*c.object, c.adjacency, light, c.found);
    if (method == shadowMethod::everyEdge) listEveryLitEdge(*c.object, c.found, c.everyEdge);
}

passCounts shadowLab::countPasses(shadowMethod method, const cLight& light) {
    passCounts counts;
    for (caster& c : casters_) {
        search(c, method, light);
        const std::uint32_t lit = static_cast<std::uint32_t>(c.found.litFaces.size());
        counts.faces += c.object->faceCount;
        counts.litFaces += lit;
        counts.silhouetteEdges += c.found.wallCount();
        counts.walls += method == shadowMethod::everyEdge ? 3 * lit : c.found.wallCount();
        if (method == shadowMethod::depthFail) counts.capTriangles += 2 * lit;
    }
    return counts;
}

bool shadowLab::drawStencilPasses(shadowMethod method, stencilArithmetic arithmetic, drawPath path,
                                  const cLight& light) {
    const stencilArithmetic demos =
        stencilIncrementOp == GL_INCR_WRAP ? stencilArithmetic::wrapping : stencilArithmetic::clamping;
    if (arithmetic == stencilArithmetic::demoChoice) arithmetic = demos;
    if (method != shadowMethod::everyEdge && method != shadowMethod::silhouetteZPass &&
        method != shadowMethod::depthFail)
        return fillFromFamily(method, arithmetic, path, light);
    fraction_.clear();
    const bool wrapped = arithmetic == stencilArithmetic::wrapping;
    if (wrapped && wrapAvailable_ < 0) wrapAvailable_ = stencilWrapAvailable() ? 1 : 0;  // asked once
    if (wrapped && wrapAvailable_ == 0) arithmetic = stencilArithmetic::clamping;
    const bool asAsked = !wrapped || arithmetic == stencilArithmetic::wrapping;

    if (method == shadowMethod::everyEdge && path == drawPath::immediate) {
        // The demo's method in the demo's own code. Its pass function draws the scene's casters with
        // the operations the demo chose for this GL (chooseStencilOps); for other casters or the
        // other count its walls come from drawShadowVolume.
        bool sceneOrder = casters_.size() == 4;
        const cDynamicObject* const scene[4] = {&pyramid1, &pyramid2, &cube1, &cube2};
        for (std::size_t i = 0; sceneOrder && i < 4; ++i) sceneOrder = casters_[i].object == scene[i];
        if (sceneOrder && arithmetic == demos) {
            ::drawStencilPasses();
            return asAsked;
        }
        stencilPass(GL_FRONT, GL_KEEP, increment(arithmetic));
        for (caster& c : casters_) c.object->drawShadowVolume(light);
        stencilPass(GL_BACK, GL_KEEP, decrement(arithmetic));
        for (caster& c : casters_) c.object->drawShadowVolume(light);
        return asAsked;
    }

    lightPos_ = {light.x, light.y, light.z};
    for (caster& c : casters_) search(c, method, light);
    if (method == shadowMethod::depthFail) {
        if (path == drawPath::vertexArrays) {
            // Per vertex, this frame: its world position and its point at infinity away from the light.
            for (caster& c : casters_) {
                const objVertex* vertices = c.object->vertices;
                float* out = c.homogeneous.data();
                for (std::uint32_t i = 0; i < c.object->vertexCount; ++i, out += 8) {
                    const cVector3f& p = vertices[i].worldPos;
                    const cVector3f d = p - lightPos_;
                    out[0] = p.x, out[1] = p.y, out[2] = p.z, out[3] = 1.0f;
                    out[4] = d.x, out[5] = d.y, out[6] = d.z, out[7] = 0.0f;
                }
            }
        }
        // Entries behind the surface take 1 away, exits behind it add 1: a pixel inside n volumes
        // ends at 128 + n wherever the eye is. The near cap lies in its own caster's depth; pushed
        // back by a polygon offset it stays behind the lit surface it covers, so that surface counts
        // its entry and reads as lit.
        stencilPass(GL_FRONT, decrement(arithmetic), GL_KEEP);
        drawDepthFailVolumes(path, false);
        drawDepthFailVolumes(path, true);
        stencilPass(GL_BACK, increment(arithmetic), GL_KEEP);
        drawDepthFailVolumes(path, false);
        drawDepthFailVolumes(path, true);
        return asAsked;
    }
    // The walls a view ray enters (back faces) add 1 in front of the surface, those it leaves take 1.
    stencilPass(GL_FRONT, GL_KEEP, increment(arithmetic));
    drawZPassVolumes(method, path);
    stencilPass(GL_BACK, GL_KEEP, decrement(arithmetic));
    drawZPassVolumes(method, path);
    return asAsked;
}

// Walls W(a) W(b) E(b) E(a) for every listed edge a -> b: the demo's quads, from the lit face's winding.
void shadowLab::drawZPassVolumes(shadowMethod method, drawPath path) {
    for (caster& c : casters_) {
        const std::vector<std::uint32_t>& edges =
            method == shadowMethod::everyEdge ? c.everyEdge : c.found.edges;
        if (edges.empty()) continue;
        const objVertex* vertices = c.object->vertices;
        if (path == drawPath::immediate) {
            glBegin(GL_QUADS);
            for (std::size_t e = 0; e < edges.size(); e += 2) {
                const objVertex& a = vertices[edges[e]];
                const objVertex& b = vertices[edges[e + 1]];
                vertex(a.worldPos);
                vertex(b.worldPos);
                vertex(b.extrudedPos);
                vertex(a.extrudedPos);
            }
            glEnd();
            continue;
        }
        c.quadIndices.clear();
        for (std::size_t e = 0; e < edges.size(); e += 2) {
            const std::uint32_t a = edges[e], b = edges[e + 1];
            c.quadIndices.insert(c.quadIndices.end(),
                                 {worldIndex(a), worldIndex(b), extrudedIndex(b), extrudedIndex(a)});
        }
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, sizeof(cVector3f), &vertices[0].worldPos);
        glDrawElements(GL_QUADS, static_cast<GLsizei>(c.quadIndices.size()), GL_UNSIGNED_INT,
                       c.quadIndices.data());
        glDisableClientState(GL_VERTEX_ARRAY);
    }
}

// Silhouette walls and the far cap (nearCap false), or the near cap alone under a polygon offset.
// Each face keeps the demo's sense: front side into the volume. The far cap is a lit face pushed to
// infinity, which keeps its winding seen from the light; the near cap is the lit face turned over.
void shadowLab::drawDepthFailVolumes(drawPath path, bool nearCap) {
    if (nearCap) {
        glPolygonOffset(1.0f, 1.0f);
        glEnable(GL_POLYGON_OFFSET_FILL);
    }
    for (caster& c : casters_) {
        const objFile& mesh = *c.object;
        const std::vector<std::uint32_t>& edges = c.found.edges;
        const std::vector<std::uint32_t>& litFaces = c.found.litFaces;
        if (litFaces.empty()) continue;
        if (path == drawPath::immediate) {
            const cVector3f& light = lightPos_;
            glBegin(GL_TRIANGLES);
            for (const std::uint32_t f : litFaces) {
                const std::int32_t* index = mesh.faces[f].vertexIndex;
                const cVector3f& w0 = mesh.vertices[index[0]].worldPos;
                const cVector3f& w1 = mesh.vertices[index[1]].worldPos;
                const cVector3f& w2 = mesh.vertices[index[2]].worldPos;
                if (nearCap) {
                    vertex(w0);
                    vertex(w2);
                    vertex(w1);
                } else {
                    vertexAtInfinity(w0, light);
                    vertexAtInfinity(w1, light);
                    vertexAtInfinity(w2, light);
                }
            }
            glEnd();
            if (nearCap) continue;
            glBegin(GL_QUADS);
            for (std::size_t e = 0; e < edges.size(); e += 2) {
                const cVector3f& a = mesh.vertices[edges[e]].worldPos;
                const cVector3f& b = mesh.vertices[edges[e + 1]].worldPos;
                vertex(a);
                vertex(b);
                vertexAtInfinity(b, light);
                vertexAtInfinity(a, light);
            }
            glEnd();
            continue;
        }
        // Element 2i is vertex i's world position, 2i + 1 its point at infinity.
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(4, GL_FLOAT, 0, c.homogeneous.data());
        std::vector<std::uint32_t>& caps = nearCap ? c.nearCapIndices : c.farCapIndices;
        caps.clear();
        for (const std::uint32_t f : litFaces) {
            const std::int32_t* index = mesh.faces[f].vertexIndex;
            const std::uint32_t v0 = 2 * index[0], v1 = 2 * index[1], v2 = 2 * index[2];
            if (nearCap)
                caps.insert(caps.end(), {v0, v2, v1});
            else
                caps.insert(caps.end(), {v0 + 1, v1 + 1, v2 + 1});
        }
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(caps.size()), GL_UNSIGNED_INT, caps.data());
        if (!nearCap && !edges.empty()) {
            c.quadIndices.clear();
            for (std::size_t e = 0; e < edges.size(); e += 2) {
                const std::uint32_t a = 2 * edges[e], b = 2 * edges[e + 1];
                c.quadIndices.insert(c.quadIndices.end(), {a, b, b + 1, a + 1});
            }
            glDrawElements(GL_QUADS, static_cast<GLsizei>(c.quadIndices.size()), GL_UNSIGNED_INT,
                           c.quadIndices.data());
        }
        glDisableClientState(GL_VERTEX_ARRAY);
    }
    if (nearCap) glDisable(GL_POLYGON_OFFSET_FILL);
}
