#pragma once
// The frame pipeline: displayCallback draws one whole frame in passes, reshapeCallback compiles the
// two projection lists every frame replays (and is the only place that sets viewport and
// projection). Both are declared in app/callbacks.h.
//
// Stencil convention: cleared to 128 every frame; after the two stencil passes a pixel still holds
// 128 exactly when its visible surface lies outside every shadow volume (eye outside all volumes).
// Render state is set where a pass needs it and never reset, so each frame starts from the state
// the previous one left: stencil test on (EQUAL 128), back faces culled, texturing and depth test
// off (the overlay list turns them off). The very first frame has culling and the stencil test off.

#include <cstdint>

// Display-list names, 0 until the first reshape, replaced on every reshape.
extern std::uint32_t perspectiveList;  // texture and modelview identity, viewport, 55-degree perspective
extern std::uint32_t overlayList;      // viewport, window pixels from the top left, texturing and depth off
