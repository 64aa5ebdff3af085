#pragma once
// The lab's views other than the finished frame. Each is drawn over a whole demo frame, after its
// light marker and under the view matrix, and restores every GL state it touches: the next frame
// starts from exactly the state the demo's own frame leaves.

#include "lab/labModes.h"

// Draws `view` over the frame just drawn (nothing for LabView::frame). Needs the stencil buffer as
// the stencil passes left it, the view matrix current, and the window's size in pixels.
void drawLabView(LabView view, int width, int height);

// The colour of a stencil value in the stencil view: grey at 128 (outside every volume), warm and
// brighter with each volume the visible surface lies inside, blue below 128 (more walls left than
// entered: the eye itself is inside a volume).
void stencilRampColour(unsigned char stencil, unsigned char rgb[3]);
