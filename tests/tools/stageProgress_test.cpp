// The stage lines of a conversion: quiet for a stage over within its quiet spell, a line once it
// runs past it and one when it ends; and the real tool, where a long wrap says how far it is and a
// quick conversion says nothing of the kind.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/sanitizer.h"
#include "tests/tools/toolRun.h"
#include "tools/stageProgress.h"

namespace {

// The lines said so far, and a wait for the next (bounded, so a fault fails instead of hanging).
struct HeardLines {
    std::mutex mutex;
    std::condition_variable said;
    std::vector<std::string> lines;

    std::function<void(const std::string&)> ear() {
        return [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(line);
            said.notify_all();
        };
    }
    bool waitFor(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return said.wait_for(lock, std::chrono::seconds(60), [&] { return lines.size() >= count; });
    }
    std::vector<std::string> copy() {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }
};

}  // namespace

TEST(StageProgress, AStagePastItsQuietSpellSaysSoAndWhenItEndsAQuickOneNothing) {
    // No quiet spell: the first stage is announced at once, and its end is said as the next begins.
    HeardLines heard;
    {
        stageProgress stage(heard.ear(), 0.0);
        stage.begin("mending it");
        ASSERT_TRUE(heard.waitFor(1));
        stage.begin("writing it");
        const std::vector<std::string> lines = heard.copy();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], "mending it, 0 s so far");
        EXPECT_EQ(lines[1].rfind("mending it: took ", 0), 0u) << lines[1];
    }

    // An hour of quiet (no machine, however loaded, runs past it): stages come and go unsaid, and a
    // line from within a stage still goes out.
    HeardLines quiet;
    {
        stageProgress stage(quiet.ear(), 3600.0);
        stage.begin("reading it");
        stage.begin("mending it");
        stage.say("wrapping: thinning");
    }
    EXPECT_EQ(quiet.copy(), std::vector<std::string>{"wrapping: thinning"});
}

// The real tool: an envelope fine enough to take seconds (a few hundred voxels across; the
// sanitizer build, many times slower, needs far fewer) says its steps and its time among the
// report's lines; a small model converts without a word of progress. Neither writes to standard
// error, which keeps to a refusal's one line.
TEST(StageProgress, ALongWrapSaysHowFarItIsAndAQuickConversionSaysNothing) {
    TempDir dir;
    writeFile(dir.file("tet.obj"),
              "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n");
    const ToolRun quick = runTool(dir, {"convert", "tet.obj", "quick.obj"});
    ASSERT_EQ(quick.exitCode, 0) << quick.err;
    EXPECT_EQ(quick.out.find("lumivane-assets: "), std::string::npos) << quick.out;
    EXPECT_EQ(quick.err, "");

#ifdef LUMIVANE_UNDER_ASAN
    const char* detail = "64";
#else
    const char* detail = "400";
#endif
    const ToolRun slow =
        runTool(dir, {"convert", "--wrap", "--wrap-detail", detail, "tet.obj", "slow.obj"}, 600.0);
    ASSERT_EQ(slow.exitCode, 0) << slow.err;
    const std::size_t done = slow.out.find("lumivane-assets: wrapping: done in ");
    EXPECT_NE(done, std::string::npos) << slow.out;
    EXPECT_LT(done, slow.out.find("wrote slow.obj")) << slow.out;
    EXPECT_EQ(slow.err, "");
}
