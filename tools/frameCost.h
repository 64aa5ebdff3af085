#pragma once
// frameCost: what the casters of a data folder cost per frame beside the shipped scene.
//
// A frame's time grows with the casters' triangles: every one is moved, lit, projected and drawn
// in four passes, and its three walls go into both stencil passes, every frame; the floor's are
// drawn but never moved. The two figures below were measured once, on the machine this was
// written on (llvmpipe under Xvfb, 800 x 600), with
//   build/bench/lumivane_framerate --frames 300 --big-faces 20000
// which times whole frames of the shipped scene and of the same scene with both pyramids made
// 20000-triangle spheres: the second figure is the difference over the triangles added.
// On another machine both change, but their ratio, which is all check states, much less.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/report.h"

// Measured: 13.44 ms a frame for the shipped scene; 158.9 ms with both pyramids of 19936
// triangles, so (158.9 - 13.44) / (2 x (19936 - 6)) per triangle added. Nearly all of it is the
// GL's stencil passes over the walls.
constexpr double kShippedFrameMs = 13.44;              // the shipped scene's whole frame
constexpr double kFrameMsPerCasterTriangle = 0.00365;  // added per caster triangle
constexpr std::uint32_t kShippedCubeTriangles = 12, kShippedPyramidTriangles = 6;

// A frame with two of each caster at these sizes against the shipped scene's (1 when they are the
// shipped sizes).
double frameCostRatio(std::uint32_t cubeTriangles, std::uint32_t pyramidTriangles);

// The finding that states it; a warning naming --max-triangles when the frame would fall below
// about 30 per second where the figures were measured.
void addFrameCost(const std::string& file, std::uint32_t cubeTriangles, std::uint32_t pyramidTriangles,
                  std::vector<finding>& findings);
