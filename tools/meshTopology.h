#pragma once
// What the shadow volumes need from a caster's triangles, found once for both `check` (to report)
// and `convert` (to mend).
//
// Every lit face puts a wall on each of its edges, and two walls cancel in the stencil count only
// when they lie on the same two points traversed in opposite directions. So edges are matched by
// position, not by vertex number: two vertices at exactly the same place are one corner here, as
// they are for the walls (a model with split UV seams still casts a right shadow).
// A closed mesh uses every edge exactly twice, once in each direction; its triangles then run
// counter-clockwise seen from outside when the signed volume is positive.

#include <array>
#include <cstdint>
#include <vector>

#include "math/cVector3f.h"
#include "tools/toolMesh.h"

struct triangleSoup {
    std::vector<cVector3f> positions;
    std::vector<std::array<std::uint32_t, 3>> triangles;  // indices into positions, all in range
};

// An edge from one corner of a triangle to the next, named by the triangle and the corner it starts at.
struct edgeUse {
    std::uint32_t triangle;
    std::uint8_t corner;
};

struct meshPart {
    std::uint32_t triangleCount = 0;
    bool closed = false;     // every edge of the part used exactly twice, in opposite directions once mended
    bool orientable = true;  // no triangle is asked to be both flipped and kept
    bool inward = false;     // closed, and wound inside out (negative volume) until mended
    double signedVolume = 0.0;  // with the part's windings made consistent, before turning it outward
};

struct meshTopology {
    std::vector<edgeUse> openEdges;      // used by one triangle only
    std::vector<edgeUse> sameDirection;  // one use of each pair that runs the same way twice
    // One use of each edge shared by more than two triangles that are not closed surfaces merely
    // touching there (see pairAroundEdge): those are paired up and count as closed.
    std::vector<edgeUse> overusedEdges;
    std::uint32_t touchingEdges = 0;        // edges where closed surfaces touch, paired round the edge
    std::vector<std::uint32_t> degenerate;  // triangles with no area
    // Per triangle: its part, and whether it runs against the rest of its part (the fewer of the
    // two ways are the ones marked). Flipping every marked one makes each part consistent.
    std::vector<std::uint32_t> partOf;
    std::vector<std::uint8_t> againstNeighbours;
    std::vector<meshPart> parts;
    std::uint32_t againstCount = 0;
    std::vector<std::uint32_t>
        weld;  // weldByPosition of the positions (or each its own), kept for later passes
};

// Vertices welded by exact position (+0 and -0 alike): weld[i] is the lowest index with the same place.
std::vector<std::uint32_t> weldByPosition(const std::vector<cVector3f>& positions);

// How two corners are taken to be the same: by place (what a file read in needs, where an
// exporter may repeat a place at a texture seam), or by vertex number (what the mend needs after
// welding, where a vertex is copied on purpose so that two closed surfaces touching there stay
// apart: each is closed by its numbers, so its walls cancel within itself, and the stencil adds
// the two up right).
enum class edgeMatch { byPosition, byIndex };

meshTopology analyseTopology(const triangleSoup& mesh);
meshTopology analyseTopology(const toolMesh& mesh, edgeMatch match = edgeMatch::byPosition);
meshTopology analyseTopology(const std::vector<cVector3f>& positions,
                             const std::vector<std::array<std::uint32_t, 3>>& triangles,
                             edgeMatch match = edgeMatch::byPosition);

// Round an edge shared by more than two triangles, from `lo` to `hi`: each use is given by the
// triangle's third corner and whether it runs the edge down (from hi to lo). A use running down is
// paired with the next use turning right-handed about lo -> hi when that one runs up: between the
// two lies the inside of one closed surface (two boxes touching along an edge pair up box by box).
// Fills `partner` (index of the other use, or ~0u) and returns whether every use found one.
struct useAroundEdge {
    cVector3f third;
    bool down;
};
bool pairAroundEdge(const cVector3f& lo, const cVector3f& hi, const std::vector<useAroundEdge>& uses,
                    std::vector<std::uint32_t>& partner);

// A triangle has no area when its cross product is negligible against its longest edge.
bool isDegenerate(const cVector3f& p0, const cVector3f& p1, const cVector3f& p2);
