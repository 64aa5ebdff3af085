// The one verdict of "closed": decided from a topology, worded for every program that asks.

#include "tools/closure.h"

#include <utility>

#include "tools/report.h"

// Reduces a mesh topology to fault counts, from which sound() draws the verdict, and puts those
// counts into words. This overload does the counting; the one taking triangles first lets
// matchedTopology choose between edges matched by place and by vertex number, then calls it.
// shadowTopology goes through the same choice, so its topology and that verdict agree. The
// describe functions only read a finished closure.
closure closureOf(const meshTopology& topology, edgeMatch match) {
    closure c;
    c.openEdges = topology.openEdges.size();
    c.overusedEdges = topology.overusedEdges.size();
    c.againstNeighbours = topology.againstCount;
    c.parts = topology.parts.size();
    c.matchedBy = match;
    c.touchingEdges = topology.touchingEdges;
    // The flat test leaves out inward parts, so no part is counted as both.
    for (const meshPart& part : topology.parts) {
        if (!part.orientable) ++c.twistedParts;
        if (part.inward) ++c.inwardParts;
        // A closed part of no volume (two triangles back to back) has walls that cancel nothing.
        if (part.closed && !part.inward && !(part.signedVolume > 0.0)) ++c.flatParts;
    }
    return c;
}

namespace {

// shadowTopology, saying which match it took and, when by number, how many edges parts closed
// apart by their numbers share by place.
meshTopology matchedTopology(const std::vector<cVector3f>& positions,
                             const std::vector<std::array<std::uint32_t, 3>>& triangles, edgeMatch& match,
                             std::size_t& touchingByPlace) {
    // Both outputs are set first, so the early returns below leave them saying by place, with no
    // touching edges.
    match = edgeMatch::byPosition;
    touchingByPlace = 0;
    meshTopology byPosition = analyseTopology(positions, triangles);
    const closure byPlace = closureOf(byPosition);
    if (byPlace.sound()) return byPosition;
    meshTopology byIndex = analyseTopology(positions, triangles, edgeMatch::byIndex);
    // When neither way is sound the by-place topology goes back, so the faults are told by place;
    // by number, a texture seam that splits vertices would add open edges of its own.
    if (!closureOf(byIndex, edgeMatch::byIndex).sound()) return byPosition;
    match = edgeMatch::byIndex;
    // Closed by number, so by place every edge is used at least twice: the extra uses are where
    // parts touch.
    touchingByPlace = byPlace.overusedEdges + byPosition.touchingEdges;
    return byIndex;
}

}  // namespace

meshTopology shadowTopology(const std::vector<cVector3f>& positions,
                            const std::vector<std::array<std::uint32_t, 3>>& triangles) {
    edgeMatch match;
    std::size_t touching;
    return matchedTopology(positions, triangles, match, touching);
}

closure closureOf(const std::vector<cVector3f>& positions,
                  const std::vector<std::array<std::uint32_t, 3>>& triangles, meshTopology* topology) {
    edgeMatch match;
    std::size_t touchingByPlace;
    meshTopology found = matchedTopology(positions, triangles, match, touchingByPlace);
    closure c = closureOf(found, match);
    // Parts with vertices of their own share no edge by number, so the touching count has to come
    // from the by-place attempt. When matched by place, touchingByPlace is 0 and would wipe out
    // the right count.
    if (match == edgeMatch::byIndex) c.touchingEdges = touchingByPlace;
    // Moved out last, because the verdict above still reads it.
    if (topology != nullptr) *topology = std::move(found);
    return c;
}

closure closureOf(const toolMesh& mesh) { return closureOf(mesh.positions, mesh.triangles); }

std::string describeFaults(const closure& c) {
    // An empty mesh has all its counts at 0 and would otherwise get the empty text of a sound one,
    // though sound() is false for it.
    if (c.parts == 0) return "no triangles";
    std::string text;
    auto add = [&](std::size_t n, const char* one, const char* many) {
        if (n == 0) return;
        if (!text.empty()) text += ", ";
        text += countOf(n, one, many);
    };
    add(c.openEdges, "open edge", "open edges");
    add(c.overusedEdges, "edge shared by more than two triangles", "edges shared by more than two triangles");
    add(c.againstNeighbours, "triangle wound against its neighbours",
        "triangles wound against their neighbours");
    add(c.twistedParts, "part with no inside and outside (a twisted surface)",
        "parts with no inside and outside (a twisted surface)");
    add(c.inwardParts, "closed part wound inside out", "closed parts wound inside out");
    // Named even when sound() is true, so a text that is not empty does not by itself mean the
    // mesh is unsound.
    add(c.flatParts, "closed part enclosing no volume", "closed parts enclosing no volume");
    return text;
}

std::string describeClosure(const closure& c) {
    if (!c.sound()) return "not closed: " + describeFaults(c);
    std::string text;
    // A by-number match with no touching edges falls through to the plain wording at the end.
    if (c.matchedBy == edgeMatch::byIndex && c.touchingEdges > 0)
        text =
            "closed by vertex number, every edge used once in each direction by its vertices, wound "
            "outward; " +
            countOf(c.touchingEdges, "edge where parts touch is", "edges where parts touch are") +
            " used twice each way by place, once each way by each part";
    else if (c.touchingEdges > 0)
        text = "closed, every edge used once in each direction, wound outward; " +
               countOf(c.touchingEdges, "edge where closed parts touch is",
                       "edges where closed parts touch are") +
               " used twice each way, once each way by each part";
    else
        text = "closed, every edge used once in each direction, wound outward";
    if (c.flatParts > 0)
        text += "; " + countOf(c.flatParts, "closed part encloses", "closed parts enclose") + " no volume";
    return text;
}
