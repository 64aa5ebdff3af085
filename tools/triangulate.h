#pragma once
// Polygons of any corner count into triangles that keep the polygon's winding: a fan from the
// first corner when the polygon is strictly convex, ear clipping when it is not or when corners
// lie in line along a side (no triangle of no area is made unless the polygon forces it). Ear
// clipping tests each ear only against nearby corners that turn right, so it is near-linear in
// the corners for the polygons models and holes have.
//
// The polygon is flattened onto the axis plane its normal (Newell's) points at most nearly along,
// so a slightly bent quad from a modelling tool triangulates as the flat one it was meant to be.

#include <array>
#include <cstdint>
#include <vector>

#include "math/cVector3f.h"

enum class polygonShape { triangle, convex, concave };

// Appends corner-index triples (0 .. corners.size() - 1) to `triangles`: corners.size() - 2 of
// them, each running the same way round as the polygon. Needs at least three corners.
// A self-crossing or flat polygon still gives that many triangles; some may have no area.
polygonShape triangulatePolygon(const std::vector<cVector3f>& corners,
                                std::vector<std::array<std::uint32_t, 3>>& triangles);
