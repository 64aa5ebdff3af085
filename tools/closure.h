#pragma once
// closure: whether a mesh's shadow volume is sound, the question both convert (before it writes)
// and check (on a data file) ask. Sound means closed, 2-manifold and consistently wound outward:
// every edge (matched as shadowTopology says) used by exactly two triangles in opposite directions,
// and no closed part wound inside out.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>
#include <string>

#include "tools/meshTopology.h"
#include "tools/toolMesh.h"

struct closure {
    std::size_t openEdges = 0, overusedEdges = 0, againstNeighbours = 0;
    std::size_t twistedParts = 0, inwardParts = 0, flatParts = 0, parts = 0;
    bool sound() const {
        return openEdges == 0 && overusedEdges == 0 && againstNeighbours == 0 && twistedParts == 0 &&
               inwardParts == 0;
    }
};

closure closureOf(const meshTopology& topology);
closure closureOf(const toolMesh& mesh);

// The topology a shadow volume sees. Walls cancel where two triangles use the same two places in
// opposite directions, whatever the vertex numbers (a texture seam splits vertices but not the
// surface); and a closed surface casts a right shadow however it touches another, as long as each
// is closed by its own vertex numbers (the mend gives touching sheets vertices of their own).
// So: matched by place, or, when that is not closed, by vertex number if that is.
meshTopology shadowTopology(const std::vector<cVector3f>& positions,
                            const std::vector<std::array<std::uint32_t, 3>>& triangles);

// "4 open edges, 1 part wound inside out": what keeps it from being sound, for one line.
std::string describeFaults(const closure& c);
