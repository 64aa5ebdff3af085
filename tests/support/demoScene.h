#pragma once
// The demo's scene in the test window: initScene on a copy of the shipped data, once per test
// process (the meshes load once), from GL's starting state as a run of the program has it.

// Makes the window current on every call (useGlWindow); the first call also moves into the copy
// and runs initScene.
void demoSceneOnce();
