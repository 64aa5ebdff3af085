// The side-by-side comparison against the lab's own truth check of the same frame: the figures the
// --compare table prints are the ones the panel shows for that method, pose and settings.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <vector>

#include "app/frame.h"
#include "app/scene.h"
#include "lab/compare.h"
#include "lab/labFrame.h"
#include "lab/labModes.h"
#include "lab/passTimer.h"
#include "tests/support/demoScene.h"
#include "tests/support/glWindow.h"

namespace {

constexpr int kFrames = 2;
constexpr float kStepSeconds = 1.0f / 60.0f;  // the comparison's own step

const compareRow* rowNamed(const std::vector<compareRow>& rows, const std::string& name) {
    for (const compareRow& r : rows)
        if (r.name == name) return &r;
    return nullptr;
}

}  // namespace

TEST(LabCompare, TheTablesFiguresAreThePanelsForTheSameFrame) {
    demoSceneOnce();
    reshapeCallback(kGlWindowWidth, kGlWindowHeight);
    refreshLabCasters();
    compareRequest request;
    request.frames = kFrames;
    request.settings.lightSide = 1.5f;
    request.settings.truthSamplesPerSide = 4;  // the panel's check asks the same; fewer rays for a test
    std::string error;
    const std::vector<compareRow> rows = compareFamilies(request, kGlWindowWidth, kGlWindowHeight, error);
    ASSERT_TRUE(error.empty()) << error;
    std::size_t methodCount = 0;
    labMethods(methodCount);
    ASSERT_EQ(rows.size(), methodCount + 1) << "every method, and silhouette on vertex arrays too";
    for (const compareRow& r : rows) {
        EXPECT_GT(r.frameMs, 0.0) << r.name;
        EXPECT_GT(r.error.pixels, 150000u) << r.name;
    }
    const std::string markdown = compareMarkdown(rows, request);
    const std::string csv = compareCsv(rows);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), static_cast<long>(rows.size() + 1));
    for (const compareRow& r : rows) {
        EXPECT_NE(markdown.find("| " + r.name + " |"), std::string::npos) << r.name;
        EXPECT_NE(csv.find("\"" + r.name + "\","), std::string::npos) << r.name;
    }

    // The comparison puts the motion back where it found it: move it as each method saw it.
    for (int f = 0; f < kFrames; ++f) moveCasters(kStepSeconds);
    labShadows().settings = request.settings;
    labPassTimer timer;
    timer.init(passTimingMode::off);
    for (const char* name : {"demo", "shadow-map", "ray-traced", "jittered", "ray-soft"}) {
        SCOPED_TRACE(name);
        const compareRow* row = rowNamed(rows, name);
        ASSERT_NE(row, nullptr);
        labState state;
        ASSERT_TRUE(findMethod(name, state.method));
        state.paused = true;  // the casters stay where the comparison judged them
        state.panelVisible = false;
        state.checkTruth = true;
        state.width = kGlWindowWidth, state.height = kGlWindowHeight;
        drawLabFrame(state, timer, nullptr);
        if (row->judgedHard) {
            EXPECT_EQ(state.truth.judged, row->truth.judged);
            EXPECT_EQ(state.truth.agreeing, row->truth.agreeing);
            EXPECT_GT(state.truth.rayShadowed, 3000u);
        } else {
            EXPECT_EQ(state.softTruthError.pixels, row->error.pixels);
            EXPECT_DOUBLE_EQ(state.softTruthError.mean, row->error.mean);
            EXPECT_DOUBLE_EQ(state.softTruthError.percentile99, row->error.percentile99);
            EXPECT_GT(row->error.mean, 0.0);
        }
    }
}
