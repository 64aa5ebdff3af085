#pragma once
// The lab's views other than the finished frame. Each is drawn over a whole demo frame, after its
// light marker and under the view matrix, and restores every GL state it touches: the next frame
// starts from exactly the state the demo's own frame leaves.

#include "app/frame.h"
#include "lab/core/shadowMethods.h"
#include "lab/labModes.h"

// Draws `view` over the frame just drawn (nothing for labView::frame). Needs the stencil buffer as
// the stencil passes left it, the view matrix current (and, for depth-fail, its projection with the
// far plane at infinity), and the window's size in pixels. The volumes view shows the walls (and
// caps) `method` draws; a pass alone is drawn with the frame's draws of the casters.
void drawLabView(labView view, shadowMethod method, casterDraws& casters, int width, int height);

// An RGB picture of `width` x `height` (bottom row first, rows packed as the unpack alignment says)
// drawn over the viewport from its bottom left corner, where glReadPixels reads from; the matrices
// are left as they were, every other state is the caller's.
void drawPictureOverViewport(int width, int height, const unsigned char* rgb);

// The colour of a stencil value in the stencil view: grey at 128 (outside every volume), warm and
// brighter with each volume the visible surface lies inside, blue below 128 (more walls left than
// entered: the eye itself is inside a volume).
void stencilRampColour(unsigned char stencil, unsigned char rgb[3]);

// The split view's right half: the frame drawn again by `right` exactly as that method's own frame
// is drawn, the clear and every pass held right of the viewport's middle by the scissor, so its
// pixels there are that frame's. Then a white line down the middle (the right half's first column)
// and each half's method named at the bottom, within kSplitLabelBand rows. Call it after the left
// method's whole frame and before the overlay; it leaves the state a frame leaves.
void drawSplitHalf(const labFrameChoice& right, const char* leftName, const char* rightName);
constexpr int kSplitLabelBand = 20;
