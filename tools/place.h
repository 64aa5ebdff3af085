#pragma once
// place: turn, centre and size a model for the scene (y up, counter-clockwise outside), or lay it
// down as the floor. Runs after mending, so that it sees the surface that will be written.
//
// In this order: --up turns the named axis to y; --rotate turns about x, then y, then z (degrees,
// counter-clockwise looking down each axis towards the origin); --center moves the middle of the
// bounding box to the origin, which a caster tumbles about; --scale-to makes the largest side that
// long. --floor lays the surface out as the shipped floor lies: about kFloorSize across, centred
// over the scene, its top at kFloorHeight; then (turnFloorPartsUp, putFlattestFirst) up-facing parts up and
// the triangle facing most nearly up first, since the program takes the floor's plane from the first face.
//
// All arithmetic is in double; a result that leaves float (a scale of inf for a model of no size,
// a far vertex pushed past the float range) is refused, never written.

#include <cstddef>
#include <string>
#include <vector>

#include "tools/report.h"
#include "tools/toolMesh.h"

enum class upAxis { x, y, z };

struct placeOptions {
    upAxis up = upAxis::y;
    bool rotate = false;
    double rotateDeg[3] = {0.0, 0.0, 0.0};
    bool center = false;
    double scaleTo = 0.0;  // > 0: the largest side becomes this long
    bool floor = false;
};

// False with `error` when the placed model would not be finite or has no size to scale.
bool placeModel(toolMesh& mesh, const placeOptions& options, toolReport& report, std::string& error);

// A floor once placed and mended: each open part turned to face up (on the whole), as one; then
// the triangle facing most nearly up put first, since the program takes the floor's plane, where
// every shadow ends, from its first triangle.
struct floorTurn {
    std::size_t parts = 0, triangles = 0;
};
floorTurn turnFloorPartsUp(toolMesh& mesh);
void putFlattestFirst(toolMesh& mesh, toolReport& report);

// The hints placement gives about a caster that was not placed: far from its origin, or of a size
// far from the shipped casters' (about 2 across).
void adviseOnPlacement(const toolMesh& mesh, const placeOptions& options, toolReport& report);
