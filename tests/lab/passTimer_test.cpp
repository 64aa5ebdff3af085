// Per-pass timing against real Mesa: both ways of timing give every pass a time, the queries one
// frame late (they are read back a frame after they were issued, so the frame never waits).

#include <gtest/gtest.h>

#include <GL/gl.h>

#include "lab/passTimer.h"
#include "tests/support/glWindow.h"

namespace {

// Work a pass can be timed over: the whole window cleared a few times.
void somePass() {
    for (int i = 0; i < 20; ++i) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void timedFrame(labPassTimer& timer) {
    for (int pass = 0; pass < kPassCount; ++pass) {
        timer.begin(static_cast<labPass>(pass));
        somePass();
        timer.end(static_cast<labPass>(pass));
    }
    timer.endFrame();
}

}  // namespace

TEST(labPassTimer, GlFinishTimesEveryPassInItsOwnFrame) {
    useGlWindow();
    labPassTimer timer;
    timer.init(passTimingMode::finish);
    EXPECT_FALSE(timer.usesQueries());
    timedFrame(timer);
    for (int pass = 0; pass < kPassCount; ++pass)
        EXPECT_GT(timer.latest(static_cast<labPass>(pass)), 0.0f) << pass;
}

TEST(labPassTimer, TimerQueriesTimeEveryPassOneFrameLate) {
    useGlWindow();
    labPassTimer timer;
    timer.init(passTimingMode::queries);
    if (!timer.usesQueries()) GTEST_SKIP() << "this GL has no timer queries";
    timedFrame(timer);
    glFinish();  // the first frame's queries are done before the second frame reads them
    timedFrame(timer);
    for (int pass = 0; pass < kPassCount; ++pass)
        EXPECT_GT(timer.latest(static_cast<labPass>(pass)), 0.0f) << pass;
    // The history keeps the frames in order: the first frame had nothing to read yet.
    EXPECT_EQ(timer.history(kPassBase)[kPassHistory - 2], 0.0f);
}

TEST(labPassTimer, OffMeasuresNothing) {
    useGlWindow();
    labPassTimer timer;
    timer.init(passTimingMode::off);
    EXPECT_FALSE(timer.measures());
    timedFrame(timer);
    for (int pass = 0; pass < kPassCount; ++pass)
        EXPECT_EQ(timer.latest(static_cast<labPass>(pass)), 0.0f) << pass;
}
