#pragma once
// closure: whether a mesh's shadow volume is sound, the question both convert (before it writes)
// and check (on a data file) ask. Sound means closed, 2-manifold and consistently wound outward:
// every edge, matched by position, used by exactly two triangles in opposite directions, and each
// closed part enclosing positive volume.

#include <cstddef>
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

// "4 open edges, 1 part wound inside out": what keeps it from being sound, for one line.
std::string describeFaults(const closure& c);
