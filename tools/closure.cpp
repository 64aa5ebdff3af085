// Soundness of a shadow caster from its topology.

#include "tools/closure.h"

#include "tools/report.h"

// Boils the topology down to counts, so that convert can test and describe a mesh without walking
// its edges.
closure closureOf(const meshTopology& topology) {
    closure c;
    c.openEdges = topology.openEdges.size();
    c.overusedEdges = topology.overusedEdges.size();
    c.againstNeighbours = topology.againstCount;
    c.parts = topology.parts.size();
    // Faults are counted per part, not per triangle: an inside-out part of 500 triangles adds one.
    // An inward part is kept out of the flat count, so it is not named twice.
    for (const meshPart& part : topology.parts) {
        if (!part.orientable) ++c.twistedParts;
        if (part.inward) ++c.inwardParts;
        // A closed part of no volume (two triangles back to back) has walls that cancel nothing.
        if (part.closed && !part.inward && !(part.signedVolume > 0.0)) ++c.flatParts;
    }
    return c;
}

// Analyses the whole mesh anew on each call. The result is a snapshot and has to be taken again
// once the triangles change.
closure closureOf(const toolMesh& mesh) {
    return closureOf(analyseTopology(triangleSoup{mesh.positions, mesh.triangles}));
}

std::string describeFaults(const closure& c) {
    std::string text;
    // Zero counts are skipped and the comma goes in only before a later entry, so a mesh without
    // faults gives an empty string.
    auto add = [&](std::size_t n, const char* one, const char* many) {
        if (n == 0) return;
        if (!text.empty()) text += ", ";
        text += countOf(n, one, many);
    };
    add(c.openEdges, "open edge", "open edges");
    add(c.overusedEdges, "edge shared by more than two triangles", "edges shared by more than two triangles");
    add(c.againstNeighbours, "triangle wound against its neighbours",
        "triangles wound against their neighbours");
    add(c.twistedParts, "part with no inside and outside", "parts with no inside and outside");
    add(c.inwardParts, "part wound inside out", "parts wound inside out");
    add(c.flatParts, "closed part enclosing no volume", "closed parts enclosing no volume");
    return text;
}
