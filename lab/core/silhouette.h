#pragma once
// Edge adjacency of a caster, built once when its mesh is loaded, and the per-frame search for the
// edges that bound its shadow volume. No GL here: the methods (shadowMethods.h) draw what it finds.
//
// Edges are matched by position, not by vertex number (two vertices at exactly the same place are
// one corner, +0 and -0 alike), as the demo's walls are: a model with split UV seams still has one
// edge where its walls cancel. An edge joins two faces only when exactly two faces use it, once in
// each direction. Every other edge (a boundary, one shared by three faces or more, one that two
// faces run the same way) has no neighbour: a lit face always puts a wall on it, as the demo does,
// so the silhouette count equals the demo's count on every mesh, closed or not.

#include <cstdint>
#include <vector>

#include "math/cVector3f.h"
#include "mesh/objFile.h"

// Built for one mesh's arrays; `matches` tells whether the mesh still has them.
struct edgeAdjacency {
    const objFace* faces = nullptr;
    const objVertex* vertices = nullptr;
    std::uint32_t faceCount = 0, vertexCount = 0;

    // Three per face: the face across the edge from corner j to corner j + 1 (mod 3), or -1.
    std::vector<std::int32_t> neighbour;
    // Three per face: its vertex indices. The faces' own records are 88 bytes each, of which the
    // search needs 12: a copy of those streams a big mesh in a seventh of the memory traffic.
    std::vector<std::uint32_t> corners;

    bool matches(const objFile& mesh) const {
        return mesh.faces == faces && mesh.vertices == vertices && mesh.faceCount == faceCount &&
               mesh.vertexCount == vertexCount;
    }
};

// Matches by modelPos: world positions come from model positions by one transform per mesh, so two
// vertices at one model place share their world place in every frame.
edgeAdjacency buildEdgeAdjacency(const objFile& mesh);

// What the search found in one frame, in arrays sized once for the mesh (see reserveFor): the
// search itself never allocates.
struct silhouetteSet {
    std::vector<std::uint8_t> lit;        // per face: the light strictly in front of it
    std::vector<std::uint32_t> litFaces;  // the lit faces, in face order
    std::vector<std::uint32_t> edges;     // two vertex indices per wall, in the lit face's winding
    std::uint32_t faceCount = 0;

    void reserveFor(const objFile& mesh);
    std::uint32_t wallCount() const { return static_cast<std::uint32_t>(edges.size() / 2); }
};

// Marks the lit faces (the demo's own test, faceSeesLight, on the current world positions) and
// lists the edges between a lit face and an unlit one, plus every unpaired edge of a lit face.
// Linear in faces: one pass to light them, one to look across each lit face's edges.
void findSilhouette(const objFile& mesh, const edgeAdjacency& adjacency, const cVector3f& lightPos,
                    silhouetteSet& out);

// The demo's wall set from the same lit faces: every edge of every lit face (no search).
void listEveryLitEdge(const objFile& mesh, const silhouetteSet& litOnly, std::vector<std::uint32_t>& edges);
