#pragma once
// The scene: a fixed set of static objects with program lifetime. Two cubes share one orbit half a
// turn apart; two pyramids share a smaller, higher orbit, half a turn apart, turning the other way;
// the floor receives every shadow. sceneLight (light/) hangs above the centre and never moves.
// Construction order before main: sceneLight (constant-initialised), then cube1, cube2, pyramid1,
// pyramid2, floorPlane, so the casters draw their spin rates from rand() in that order and every
// run gets the same ones. Destruction runs the other way round.

#include <cstdint>

#include "mesh/cObjectPlane.h"
#include "shadow/cDynamicObject.h"

extern cDynamicObject cube1;
extern cDynamicObject cube2;
extern cDynamicObject pyramid1;
extern cDynamicObject pyramid2;
extern cObjectPlane floorPlane;

// GL texture names, 0 until initScene creates them. envTexture is loaded but no pass binds it.
extern std::uint32_t ceilingTexture;  // the floor and both cubes
extern std::uint32_t cubeTexture;     // both pyramids
extern std::uint32_t envTexture;

// The one-time set-up, after the window (and so the GL context) exists and before any input
// callback is registered: timer, font lists, fixed render state, meshes, light, textures, floor bake.
void initScene();

// Shininess of the blended specular pass; the cubes get none.
constexpr float kPyramidShininess = 17.0f;
constexpr float kFloorShininess = 15.0f;
