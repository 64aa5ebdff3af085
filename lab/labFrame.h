#pragma once
// One frame of the lab: the demo's frame (drawLabScene, lab/core/labScene.h) with the chosen
// method's way of finding "lit" in place of the demo's stencil passes, each pass timed, the chosen
// view drawn over the finished frame, the truth check's disagreements over that, and the panel last.
// By default (the demo's method and stencil operations on the immediate path, the frame view) with
// no panel and the motion running it issues exactly the demo's frame: the demo's method is the
// demo's own drawStencilPasses.

#include <cstddef>
#include <string>
#include <vector>

#include "lab/compare.h"
#include "lab/core/shadowMethods.h"
#include "lab/errorView.h"
#include "lab/labModes.h"
#include "lab/core/truthCheck.h"
#include "lab/passTimer.h"

struct labState {
    std::size_t method = 0;                        // index into labMethods
    std::size_t view = 0;                          // index into kLabViews
    std::size_t path = 0;                          // index into kLabPaths
    std::size_t splitWith = defaultSplitMethod();  // the split view's right half: index into labMethods
    bool clamping = false;  // GL_INCR/GL_DECR instead of the demo's choice: counts stop at 0 and 255
    bool paused = false;
    bool stepOnce = false;  // paused: move the casters by one frame in the next frame
    bool panelVisible = true;
    int width = 800, height = 600;
    std::string saveAs;  // non-empty: the next frame is saved there as PNG, then this is cleared
    std::string saveError;

    bool placeEyeInside = false;       // after this frame's motion: the eye into cube1's shadow volume
    bool checkTruth = false;           // the next frame is ray-cast and compared with its stencil
    bool compareNow = false;           // before the next frame: every method side by side (compare.h)
    std::vector<compareRow> compared;  // the latest such comparison, for the panel's table
    bool truthShown = false;           // `truth` belongs to the picture on screen (cleared when that changes)
    truthResult truth;
    softError softTruthError;  // a soft method's checked frame: its lit fraction against the soft truth
    float truthOf[kFrameKeySize] = {};  // what the check was made for (truthKey)
    passCounts counts;                  // of the method, for the casters as the latest frame placed them
    errorShot error;                    // the error view's picture (empty out of that view)
    bool castError = false;             // the next frame casts the error view's picture afresh
    double followWithinMs =
        kFollowWithinMs;  // the error view casts every frame while a cast takes this long at most
};

// The casters' shadow working data (adjacency, per-frame arrays), made for the scene's casters in
// their stencil order; refreshLabCasters after a caster's mesh was replaced.
shadowLab& labShadows();
void refreshLabCasters();

// Draws the frame into the back buffer and swaps. `drawPanel` (may be null) draws over everything
// when the panel is visible.
void drawLabFrame(labState& state, labPassTimer& timer, void (*drawPanel)());
