#pragma once
// closure: the one verdict of "closed" in the tool. Whether a mesh's shadow volume is sound, the
// question convert (on the text it writes), check (on a data file), the mend and the envelope (on
// what they made) and the lab (through convert) all ask, decided here and worded here.
//
// Sound means closed, 2-manifold and consistently wound outward: every edge (matched as
// shadowTopology says) used by exactly two triangles in opposite directions, and no closed part
// wound inside out. A closed part that encloses no volume (a sheet and its twin back to back) is
// still sound, but it is said: its walls stand on both faces at once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/meshTopology.h"
#include "tools/toolMesh.h"

struct closure {
    std::size_t openEdges = 0, overusedEdges = 0, againstNeighbours = 0;
    std::size_t twistedParts = 0, inwardParts = 0, flatParts = 0, parts = 0;
    // How the edges were matched: by place, or (where that is not closed) by vertex number, which
    // is what keeps touching closed parts apart. touchingEdges: edges where closed parts touch,
    // used twice in each direction by place, once in each direction by each part.
    edgeMatch matchedBy = edgeMatch::byPosition;
    std::size_t touchingEdges = 0;
    bool sound() const {
        return parts > 0 && openEdges == 0 && overusedEdges == 0 && againstNeighbours == 0 &&
               twistedParts == 0 && inwardParts == 0;
    }
};

// The one decider, on a topology already found (matched as `match` says).
closure closureOf(const meshTopology& topology, edgeMatch match = edgeMatch::byPosition);
// The one decider on triangles, matched as shadowTopology says; `topology` (when given) gets the
// topology it judged, for a report of each fault.
closure closureOf(const std::vector<cVector3f>& positions,
                  const std::vector<std::array<std::uint32_t, 3>>& triangles,
                  meshTopology* topology = nullptr);
closure closureOf(const toolMesh& mesh);

// The topology a shadow volume sees. Walls cancel where two triangles use the same two places in
// opposite directions, whatever the vertex numbers (a texture seam splits vertices but not the
// surface); and a closed surface casts a right shadow however it touches another, as long as each
// is closed by its own vertex numbers (the mend gives touching sheets vertices of their own).
// So: matched by place, or, when that is not closed, by vertex number if that is.
meshTopology shadowTopology(const std::vector<cVector3f>& positions,
                            const std::vector<std::array<std::uint32_t, 3>>& triangles);

// "4 open edges, 1 part wound inside out": what keeps it from being sound, for one line; empty
// when it is sound. A flat part is named too (it does not keep it from being sound).
std::string describeFaults(const closure& c);
// The whole verdict in one phrase: "closed, every edge used once in each direction, wound
// outward", how touching parts are closed where they are, or "not closed: " and the faults.
std::string describeClosure(const closure& c);
