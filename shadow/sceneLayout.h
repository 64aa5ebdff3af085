#pragma once
// sceneLayout: where the scene puts things, in scene units (y up). The casters' motion (its
// defaults), the program's scene and the asset tool (which places models and checks data against
// these) read the same values; it sits with the lowest of them.
//
// A caster's orbit: it circles the y axis at `radius`, its centre `height` above 0, bobbing by
// up to kCasterBob above and below (the sine of its clock), and tumbles about its own origin.

struct casterOrbit {
    float radius, height, speedDegPerSec;
};

constexpr casterOrbit kCubeOrbit{13.0f, 8.0f, 70.0f};
constexpr casterOrbit kPyramidOrbit{5.0f, 18.0f, -40.0f};
constexpr float kCasterBob = 1.0f;

// The light hangs above the centre of the scene and never moves.
constexpr float kLightHeight = 25.0f;

// The shipped floor: a flat square this wide at this height, its first face up.
constexpr float kFloorHeight = -10.0f;
constexpr float kFloorSize = 100.0f;
