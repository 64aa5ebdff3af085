#pragma once
// GPU time of each pass of a frame: GL timer queries where the GL has them (GL_ARB_timer_query or
// GL_EXT_timer_query, entry points from glXGetProcAddress), else glFinish before and after the pass
// and the wall clock between. Queries are read one frame late, so the CPU never waits for them.

#include <cstddef>

#include "lab/core/labScene.h"  // labPass
extern const char* const kLabPassNames[kPassCount];

constexpr std::size_t kPassHistory = 120;  // frames the plot shows

// How passes are timed: timer queries where the GL has them (else glFinish), glFinish always, or not.
enum class passTimingMode { queries, finish, off };

class labPassTimer {
public:
    // Needs a current GL context.
    void init(passTimingMode timing);
    bool usesQueries() const { return queries_; }
    bool measures() const { return !off_; }

    void begin(labPass pass);
    void end(labPass pass);
    // Closes the frame: collects the latest results into the history.
    void endFrame();

    // Milliseconds of `pass`, oldest first, kPassHistory values (0 before a frame measured it).
    const float* history(labPass pass) const { return history_[pass]; }
    float latest(labPass pass) const { return history_[pass][kPassHistory - 1]; }

private:
    bool queries_ = false;
    bool off_ = false;
    unsigned ids_[2][kPassCount] = {};  // two sets: this frame's and the last frame's
    bool issued_[2][kPassCount] = {};
    int current_ = 0;
    double started_ = 0.0;
    float finished_[kPassCount] = {};  // glFinish timings of this frame
    float history_[kPassCount][kPassHistory] = {};
};
