#pragma once
// Meshes built in memory the way the OBJ reader leaves them: arrays from allocateRecords (every
// record at its defaults), world data copied from the model data, face planes from the corners,
// corner colours at their 0.5 default. They go back through releaseRecords, as every mesh does.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "math/plane4f.h"
#include "mesh/objFile.h"

namespace meshfixture {

inline void allocate(objFile& mesh, std::uint32_t vertexCount, std::uint32_t normalCount,
                     std::uint32_t texCoordCount, std::uint32_t faceCount) {
    if (!allocateRecords(mesh, {vertexCount, normalCount, texCoordCount, faceCount}, recordStart::defaults))
        std::abort();  // a test machine without a few megabytes to spare
}

// A mesh for a fixture to fill; the mesh's own destructor frees what allocate gave it.
template <class Mesh>
struct OwnedMesh {
    Mesh mesh;
    Mesh* operator->() { return &mesh; }
};

// A mesh over vertex and face arrays the test owns: world positions and corner indices only, for
// the code that reads nothing else (projection, shadow volumes). The mesh lets go of the arrays
// before it is destroyed. extrudedOf, when given, sets each vertex's starting extrudedPos.
template <class Mesh>
struct BorrowedMesh {
    Mesh mesh;
    std::vector<objVertex> vertices;
    std::vector<objFace> faces;

    BorrowedMesh(const std::vector<cVector3f>& worldPositions, const std::vector<std::array<int, 3>>& corners,
                 cVector3f (*extrudedOf)(const cVector3f&) = nullptr) {
        for (const cVector3f& p : worldPositions) {
            objVertex v;
            v.modelPos = p;
            v.worldPos = p;
            if (extrudedOf != nullptr) v.extrudedPos = extrudedOf(p);
            vertices.push_back(v);
        }
        for (const auto& c : corners) {
            objFace f{};
            for (int j = 0; j < 3; ++j) f.vertexIndex[j] = c[j];
            faces.push_back(f);
        }
        mesh.vertices = vertices.data();
        mesh.vertexCount = static_cast<std::uint32_t>(vertices.size());
        mesh.faces = faces.data();
        mesh.faceCount = static_cast<std::uint32_t>(faces.size());
    }
    BorrowedMesh(const BorrowedMesh&) = delete;
    BorrowedMesh& operator=(const BorrowedMesh&) = delete;
    ~BorrowedMesh() {
        mesh.vertices = nullptr;
        mesh.faces = nullptr;
        mesh.vertexCount = mesh.faceCount = 0;
    }
};

inline void setFace(objFace& face, std::int32_t v0, std::int32_t v1, std::int32_t v2, std::int32_t n0,
                    std::int32_t n1, std::int32_t n2, std::int32_t t0, std::int32_t t1, std::int32_t t2) {
    face.vertexIndex[0] = v0, face.vertexIndex[1] = v1, face.vertexIndex[2] = v2;
    face.normalIndex[0] = n0, face.normalIndex[1] = n1, face.normalIndex[2] = n2;
    face.texCoordIndex[0] = t0, face.texCoordIndex[1] = t1, face.texCoordIndex[2] = t2;
}

// What the reader does once the arrays are filled.
inline void finishAsLoaded(objFile& mesh) {
    for (std::uint32_t i = 0; i < mesh.vertexCount; ++i)
        mesh.vertices[i].worldPos = mesh.vertices[i].modelPos;
    for (std::uint32_t i = 0; i < mesh.normalCount; ++i)
        mesh.normals[i].worldNormal = mesh.normals[i].modelNormal;
    for (std::uint32_t f = 0; f < mesh.faceCount; ++f) {
        objFace& face = mesh.faces[f];
        face.plane = planeFromPoints(mesh.vertices[face.vertexIndex[0]].worldPos,
                                     mesh.vertices[face.vertexIndex[1]].worldPos,
                                     mesh.vertices[face.vertexIndex[2]].worldPos);
    }
}

// A closed UV sphere with one smooth normal per vertex (normal index = vertex index), scaled by
// normalScale so lengths other than 1 are exercised. 2 · slices · (stacks − 1) faces, wound
// counter-clockwise seen from outside. slices >= 3, stacks >= 2.
inline void buildSphere(objFile& mesh, std::uint32_t slices, std::uint32_t stacks, float radius,
                        float normalScale = 1.0f) {
    const std::uint32_t ringVertices = slices * (stacks - 1);
    const std::uint32_t vertexCount = ringVertices + 2;
    const std::uint32_t top = ringVertices, bottom = ringVertices + 1;
    allocate(mesh, vertexCount, vertexCount, vertexCount, 2 * slices * (stacks - 1));
    const double pi = 3.14159265358979323846;
    for (std::uint32_t ring = 0; ring + 1 < stacks; ++ring) {
        const double theta = pi * (ring + 1) / stacks;  // from the top pole down
        for (std::uint32_t s = 0; s < slices; ++s) {
            const double phi = 2.0 * pi * s / slices;
            const cVector3f unit{static_cast<float>(std::sin(theta) * std::cos(phi)),
                                 static_cast<float>(std::cos(theta)),
                                 static_cast<float>(-std::sin(theta) * std::sin(phi))};
            const std::uint32_t i = ring * slices + s;
            mesh.vertices[i].modelPos = unit * radius;
            mesh.normals[i].modelNormal = unit * normalScale;
            mesh.texCoords[i] = {static_cast<float>(s) / slices, static_cast<float>(ring + 1) / stacks};
        }
    }
    mesh.vertices[top].modelPos = {0.0f, radius, 0.0f};
    mesh.vertices[bottom].modelPos = {0.0f, -radius, 0.0f};
    mesh.normals[top].modelNormal = {0.0f, normalScale, 0.0f};
    mesh.normals[bottom].modelNormal = {0.0f, -normalScale, 0.0f};
    mesh.texCoords[top] = {0.5f, 0.0f};
    mesh.texCoords[bottom] = {0.5f, 1.0f};

    auto at = [slices](std::uint32_t ring, std::uint32_t s) {
        return static_cast<std::int32_t>(ring * slices + s % slices);
    };
    auto tri = [&mesh](std::uint32_t& f, std::int32_t a, std::int32_t b, std::int32_t c) {
        setFace(mesh.faces[f++], a, b, c, a, b, c, a, b, c);
    };
    std::uint32_t f = 0;
    // Seen from outside, the slice angle grows counter-clockwise around +y.
    for (std::uint32_t s = 0; s < slices; ++s) tri(f, static_cast<std::int32_t>(top), at(0, s), at(0, s + 1));
    for (std::uint32_t ring = 0; ring + 2 < stacks; ++ring)
        for (std::uint32_t s = 0; s < slices; ++s) {
            tri(f, at(ring, s), at(ring + 1, s), at(ring + 1, s + 1));
            tri(f, at(ring, s), at(ring + 1, s + 1), at(ring, s + 1));
        }
    const std::uint32_t last = stacks - 2;
    for (std::uint32_t s = 0; s < slices; ++s)
        tri(f, at(last, s), static_cast<std::int32_t>(bottom), at(last, s + 1));
    finishAsLoaded(mesh);
}

// A cube of half-size `half` centred on the origin, lit flat: 8 shared vertices, one normal per side
// (each named by six corners at four different vertices), 12 faces.
inline void buildFlatBox(objFile& mesh, float half) {
    allocate(mesh, 8, 6, 4, 12);
    for (int i = 0; i < 8; ++i)
        mesh.vertices[i].modelPos = {(i & 1) ? half : -half, (i & 2) ? half : -half, (i & 4) ? half : -half};
    const cVector3f sideNormals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int i = 0; i < 6; ++i) mesh.normals[i].modelNormal = sideNormals[i];
    mesh.texCoords[0] = {0, 0}, mesh.texCoords[1] = {1, 0}, mesh.texCoords[2] = {1, 1},
    mesh.texCoords[3] = {0, 1};
    // Each side's corners counter-clockwise seen from outside: a, b, c, d.
    const std::int32_t sides[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3},
                                      {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
    for (int s = 0; s < 6; ++s) {
        const std::int32_t* q = sides[s];
        setFace(mesh.faces[2 * s], q[0], q[1], q[2], s, s, s, 0, 1, 2);
        setFace(mesh.faces[2 * s + 1], q[0], q[2], q[3], s, s, s, 0, 2, 3);
    }
    finishAsLoaded(mesh);
}

// A closed sphere of `faces` faces for benchmarks sized by face count: exactly 12, 10k, 100k and
// 1M faces, and about that many for any other count.
inline void buildSphereOfFaces(objFile& mesh, std::int64_t faces, float radius) {
    std::uint32_t slices = 0, stacks = 0;  // 2 · slices · (stacks − 1) faces
    switch (faces) {
        case 12:
            slices = 3, stacks = 3;
            break;
        case 10000:
            slices = 100, stacks = 51;
            break;
        case 100000:
            slices = 250, stacks = 201;
            break;
        case 1000000:
            slices = 1000, stacks = 501;
            break;
        default:
            slices = std::max(3u, static_cast<std::uint32_t>(std::sqrt(faces / 1.6) + 0.5));
            stacks = std::max(2u, static_cast<std::uint32_t>(faces / (2.0 * slices) + 1.5));
    }
    buildSphere(mesh, slices, stacks, radius);
}

}  // namespace meshfixture
