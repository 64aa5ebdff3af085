#pragma once
// mend: a model's triangles made into what a shadow volume needs, a closed surface wound outward,
// without moving anything by more than the weld tolerance.
//
// In order: vertices closer than the tolerance become one; triangles that lost a corner to the
// weld go; a zero-area triangle lying along its neighbour's edge is stitched in by splitting that
// neighbour there (a T-junction), otherwise dropped; repeated triangles go, and an opposite-wound
// pair joined to the rest (a double wall or fin enclosing nothing) goes whole, while one on its
// own (a double-sided sheet) keeps one side to be closed as a sheet; an edge shared by more than two
// triangles is split into separate sheets, pairing each side with its neighbour round the edge;
// windings are made to agree; holes (boundary loops, planar or not) are capped with triangulated
// polygons; and every closed part is turned outward by its signed volume. Separating, agreeing and
// capping repeat (a few rounds at most) until they settle.
//
// After the weld, edges are matched by vertex number: a vertex copied to keep two touching closed
// surfaces apart leaves each closed on its own, which is what the shadow needs (each one's walls
// cancel within itself). What the mend cannot close (a twisted surface, sheets crossing along an
// edge) is named in the verdict; the envelope (tools/wrap.h) is the next step for those.
//
// Corner normals and texture coordinates stay with their corners; a turned triangle takes its
// normals round with it when they agreed with the old winding; a cap's corners get its face normal
// and the texture coordinate of the surface beside them.

#include <cstddef>
#include <string>
#include <vector>

#include "tools/closure.h"
#include "tools/toolMesh.h"

struct mendOptions {
    double weldTolerance = 1e-5;  // as a fraction of the bounding-box diagonal; 0 welds equal places only
    bool fillHoles = true;        // false leaves open surfaces open (a floor, or --allow-open)
    bool turnOutward =
        true;  // false leaves closed parts wound as they are (the envelope drops those inside out)
};

struct mendResult {
    std::size_t verticesBefore = 0, verticesWelded = 0;  // welded: vertices merged into another
    std::size_t droppedBroken = 0;                       // an index out of range or a corner not finite
    std::size_t droppedCollapsed = 0;                    // two corners welded into one
    std::size_t stitchedZeroArea = 0;      // zero-area triangles replaced by splitting their neighbour
    std::size_t droppedZeroArea = 0;       // zero-area triangles with no neighbour to stitch into
    std::size_t droppedRepeats = 0;        // the same corners the same way round as another
    std::size_t droppedOppositePairs = 0;  // pairs, each the other turned round, joined to the rest
    std::size_t oneSidedSheets = 0;        // such pairs on their own: one side kept
    std::size_t overusedEdges = 0;         // edges shared by more than two triangles, found
    std::size_t verticesSplit = 0;         // copies made to separate sheets
    std::size_t flipped = 0;               // triangles turned to agree with their neighbours
    std::size_t turnedOutward = 0;         // closed parts turned outward
    std::size_t holesFilled = 0, capTriangles = 0;
    std::size_t triangles = 0;  // at the end

    // What remains (from the final topology, by vertex number), in the tool's one verdict.
    closure remaining;
    bool closed = false;  // remaining.sound()
    std::string verdict;  // describeClosure(remaining)
};

// Mends `mesh` in place and appends one line per kind of change to `changes`.
mendResult mendMesh(toolMesh& mesh, const mendOptions& options, std::vector<std::string>& changes);

// Positions no triangle uses are dropped; the rest keep their order and the triangles follow.
void dropUnusedPositions(toolMesh& mesh);
