#pragma once
// One frame of the lab: the demo's own passes in the demo's order (displayCallback's steps), with
// the method's stencil passes in place of the demo's, each pass timed, the chosen view drawn over
// the finished frame, and the panel last. With the demo's method, the frame view, no panel and the
// motion running, it issues exactly the demo's frame.

#include <cstddef>
#include <string>

#include "lab/passTimer.h"

struct LabState {
    std::size_t method = 0;  // index into labMethods
    std::size_t view = 0;    // index into kLabViews
    bool paused = false;
    bool stepOnce = false;  // paused: move the casters by one frame in the next frame
    bool panelVisible = true;
    int width = 800, height = 600;
    std::string saveAs;  // non-empty: the next frame is saved there as PNG, then this is cleared
    std::string saveError;
};

// Draws the frame into the back buffer and swaps. `drawPanel` (may be null) draws over everything
// when the panel is visible.
void drawLabFrame(LabState& state, PassTimer& timer, void (*drawPanel)());
