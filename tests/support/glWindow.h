#pragma once
// One real GLUT window per test process (800 x 600, double buffer, depth, stencil), made on first
// use on the private Xvfb that the gl_tests main started. Draw into the back buffer and read it back
// with glReadPixels; no event loop runs, so nothing else ever draws into it.

constexpr int kGlWindowWidth = 800;
constexpr int kGlWindowHeight = 600;

// Makes the window current (creating it the first time) and resets the state tests rely on:
// viewport to the whole window, identity matrices, read buffer GL_BACK, pack/unpack alignment 1.
void useGlWindow();
