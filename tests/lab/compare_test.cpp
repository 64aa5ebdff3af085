// The side-by-side comparison against the lab's own truth check of the same frame: the figures the
// --compare table prints are the ones the panel shows for that method, pose and settings.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/frame.h"
#include "app/scene.h"
#include "lab/compare.h"
#include "lab/labFrame.h"
#include "lab/labModes.h"
#include "lab/labViews.h"
#include "lab/panel.h"
#include "lab/passTimer.h"
#include "tests/lab/labPicture.h"
#include "tests/support/demoScene.h"
#include "tests/support/files.h"
#include "tests/support/glWindow.h"

namespace {

constexpr int kFrames = 2;
constexpr float kStepSeconds = 1.0f / 60.0f;  // the comparison's own step
constexpr int kOverlayRows = 36;              // from the top: the statistics lines drawn over every frame

const compareRow* rowNamed(const std::vector<compareRow>& rows, const std::string& name) {
    for (const compareRow& r : rows)
        if (r.name == name) return &r;
    return nullptr;
}

std::vector<unsigned char> backBufferRgb() {
    std::vector<unsigned char> rgb(std::size_t(3) * kGlWindowWidth * kGlWindowHeight);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kGlWindowWidth, kGlWindowHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

}  // namespace

TEST(LabCompare, TheTablesFiguresAreThePanelsForTheSameFrameAndItsErrorPicturesTheErrorViews) {
    demoSceneOnce();
    TempDir pictures;
    reshapeCallback(kGlWindowWidth, kGlWindowHeight);
    refreshLabCasters();
    compareRequest request;
    request.frames = kFrames;
    request.settings.lightSide = 1.5f;
    request.settings.truthSamplesPerSide = 4;  // the panel's check asks the same; fewer rays for a test
    request.settings.jitterCount = 4;
    request.settings.raySamples = 4;
    request.picturesDir = pictures.path();
    std::string error;
    const std::vector<compareRow> rows = compareFamilies(request, error);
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
    std::size_t hardMarked = 0;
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

        // The error view of the same frame is the error picture the comparison wrote for it, but
        // for the statistics lines drawn over it.
        ASSERT_TRUE(findView("error", state.view));
        drawLabFrame(state, timer, nullptr);
        const std::vector<unsigned char> view = backBufferRgb();
        const LabPicture written = readPicture(pictures.file(std::string("compare-") + name + "-error.png"));
        ASSERT_EQ(written.width, kGlWindowWidth);
        ASSERT_EQ(written.height, kGlWindowHeight);
        std::size_t wrong = 0, marked = 0;
        for (int y = kOverlayRows; y < kGlWindowHeight; ++y)  // from the top, as the file stores them
            for (int x = 0; x < kGlWindowWidth; ++x) {
                const unsigned char* got =
                    &view[3 * (std::size_t(kGlWindowHeight - 1 - y) * kGlWindowWidth + x)];
                const std::uint8_t* expected = written.at(x, y);
                wrong += !std::equal(got, got + 3, expected);
                // What the picture marks is brighter than any dimmed pixel (a third of full at most).
                marked += *std::max_element(expected, expected + 3) > 85;
            }
        EXPECT_EQ(wrong, 0u);
        if (row->judgedHard) {
            EXPECT_EQ(state.error.falseShadow, row->falseShadow);
            EXPECT_EQ(state.error.falseLit, row->falseLit);
            EXPECT_EQ(marked, row->falseShadow + row->falseLit);
            hardMarked += marked;
        } else {
            EXPECT_GT(marked, 500u) << "the penumbrae are a soft method's error";
        }
    }
    EXPECT_GT(hardMarked, 0u) << "no hard method wrong anywhere: the pictures' marks were not compared";
}

TEST(LabCompare, TheShadowMapsVolumesViewIsItsCubeMapAndItsTruthCheckTellsAcneFromLeaks) {
    demoSceneOnce();
    reshapeCallback(kGlWindowWidth, kGlWindowHeight);
    refreshLabCasters();
    for (int f = 0; f < 30; ++f) moveCasters(kStepSeconds);  // the casters where half a second takes them
    labShadows().settings = familySettings{};
    labPassTimer timer;
    timer.init(passTimingMode::off);
    labState state;
    ASSERT_TRUE(findMethod("shadow-map", state.method));
    state.paused = true;
    state.panelVisible = false;
    drawLabFrame(state, timer, nullptr);
    const std::vector<unsigned char> frame = backBufferRgb();
    ASSERT_TRUE(findView("volumes", state.view));
    drawLabFrame(state, timer, nullptr);
    const std::vector<unsigned char> mapView = backBufferRgb();

    // Six square faces over the frame: those that hold no caster in the colour of "nothing there"
    // (the face looking up, at least), the one looking down grey where the casters are.
    std::size_t changed = 0, nothing = 0, grey = 0;
    for (std::size_t i = 0; i < frame.size(); i += 3) {
        const unsigned char* c = &mapView[i];
        if (c[0] == frame[i] && c[1] == frame[i + 1] && c[2] == frame[i + 2]) continue;
        ++changed;
        nothing += c[0] == 13 && c[1] == 13 && c[2] == 64;
        grey += c[0] == c[1] && c[1] == c[2] && c[0] > 60;
    }
    const std::size_t cell = std::min(kGlWindowWidth / 4, kGlWindowHeight / 3) / 2;
    EXPECT_GT(changed, 5 * cell * cell);
    EXPECT_LE(changed, 6 * (cell + 1) * (cell + 1));  // a pixel to spare along the edges
    EXPECT_GT(nothing, cell * cell);
    EXPECT_GT(grey, 200u) << "the casters should show in the face looking down";

    // No bias: the casters shadow themselves, and the check paints that acne red, not magenta.
    labShadows().settings.map.constantBias = 0.0f;
    labShadows().settings.map.slopeBias = 0.0f;
    ASSERT_TRUE(findView("frame", state.view));
    state.checkTruth = true;
    drawLabFrame(state, timer, nullptr);
    const std::vector<unsigned char> checked = backBufferRgb();
    std::size_t acne = 0, red = 0, magenta = 0;
    for (std::size_t p = 0; p < state.truth.mask.size(); ++p) {
        const unsigned char* c = &checked[3 * p];
        acne += state.truth.mask[p] == truthMark::stencilShadowedRayLit;
        red += c[0] == 255 && c[1] == 38 && c[2] == 38;
        magenta += c[0] == 255 && c[1] == 0 && c[2] == 255;
    }
    EXPECT_GT(acne, 300u);
    EXPECT_EQ(red, acne);
    EXPECT_EQ(magenta, 0u);
    labShadows().settings = familySettings{};
}

namespace {

labState panelState;
labPassTimer panelTimer;
void drawThePanel() { panelDraw(panelState, panelTimer); }

}  // namespace

TEST(LabCompare, ThePanelsCompareButtonFillsItsTableWithEveryMethod) {
    demoSceneOnce();
    reshapeCallback(kGlWindowWidth, kGlWindowHeight);
    refreshLabCasters();
    moveCasters(kStepSeconds);
    labShadows().settings = familySettings{};
    labShadows().settings.truthSamplesPerSide = 2;  // the table's figures are the previous test's
    labShadows().settings.jitterCount = 2;
    labShadows().settings.raySamples = 2;
    panelInit(kGlWindowWidth, kGlWindowHeight);
    panelTimer.init(passTimingMode::off);
    panelState.paused = true;
    panelState.compareNow = true;  // as the panel's button asks
    drawLabFrame(panelState, panelTimer, drawThePanel);
    std::size_t methodCount = 0;
    labMethods(methodCount);
    EXPECT_FALSE(panelState.compareNow);
    ASSERT_EQ(panelState.compared.size(), methodCount + 1);
    // The frame after it is the one the lab would have drawn: the comparison put the motion back.
    EXPECT_GT(panelState.compared[0].truth.judged, 150000u);
    drawLabFrame(panelState, panelTimer, drawThePanel);  // the table drawn
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    panelShutdown();
}

TEST(LabCompare, TheSplitViewIsTheMethodLeftOfTheLineAndTheRaysRightOfIt) {
    demoSceneOnce();
    reshapeCallback(kGlWindowWidth, kGlWindowHeight);
    refreshLabCasters();
    for (int f = 0; f < 30; ++f) moveCasters(kStepSeconds);
    labShadows().settings = familySettings{};
    labPassTimer timer;
    timer.init(passTimingMode::off);
    labState state;
    state.paused = true;
    state.panelVisible = false;
    const auto shot = [&](const char* method, const char* view) {
        EXPECT_TRUE(findMethod(method, state.method));
        EXPECT_TRUE(findView(view, state.view));
        drawLabFrame(state, timer, nullptr);
        return backBufferRgb();
    };
    // Each frame starts from the state the one before it left (the first from GL's own): every
    // picture compared here follows a frame of the shadow map.
    shot("shadow-map", "frame");
    const std::vector<unsigned char> right = shot("ray-traced", "frame");
    shot("shadow-map", "frame");
    const std::vector<unsigned char> left = shot("shadow-map", "frame");
    const std::vector<unsigned char> split = shot("shadow-map", "split");
    std::size_t leftWrong = 0, rightWrong = 0, halvesApart = 0;
    for (int y = kSplitLabelBand; y < kGlWindowHeight; ++y)  // above the methods' names
        for (int x = 0; x < kGlWindowWidth; ++x) {
            if (x == kGlWindowWidth / 2) continue;  // the line
            const std::size_t i = 3 * (std::size_t(y) * kGlWindowWidth + x);
            const std::vector<unsigned char>& expected = x < kGlWindowWidth / 2 ? left : right;
            const bool same = std::equal(&split[i], &split[i] + 3, &expected[i]);
            (x < kGlWindowWidth / 2 ? leftWrong : rightWrong) += !same;
            halvesApart += !std::equal(&left[i], &left[i] + 3, &right[i]);
        }
    EXPECT_EQ(leftWrong, 0u);
    EXPECT_EQ(rightWrong, 0u);
    EXPECT_GT(halvesApart, 0u) << "the two methods should differ somewhere, or the test shows nothing";
}

TEST(LabCompare, ATruthCheckInTheSplitViewJudgesTheLeftMethodNotTheRightOne) {
    demoSceneOnce();
    reshapeCallback(kGlWindowWidth, kGlWindowHeight);
    refreshLabCasters();
    for (int f = 0; f < 30; ++f) moveCasters(kStepSeconds);
    labShadows().settings = familySettings{};
    labShadows().settings.lightSide = 1.5f;
    labShadows().settings.truthSamplesPerSide = 4;
    labShadows().settings.jitterCount = 4;
    labPassTimer timer;
    timer.init(passTimingMode::off);
    labState state;
    state.paused = true;
    state.panelVisible = false;
    ASSERT_TRUE(findMethod("jittered", state.method));
    ASSERT_TRUE(findMethod("ray-soft", state.splitWith));  // its own fraction, over the whole viewport
    drawLabFrame(state, timer, nullptr);  // each frame starts from the state a frame of the method left
    softError checked[2];
    for (const char* view : {"frame", "split"}) {
        ASSERT_TRUE(findView(view, state.view));
        state.checkTruth = true;
        drawLabFrame(state, timer, nullptr);
        checked[view[0] == 's'] = state.softTruthError;
    }
    EXPECT_GT(checked[0].mean, 0.0);
    EXPECT_EQ(checked[1].pixels, checked[0].pixels);
    EXPECT_DOUBLE_EQ(checked[1].mean, checked[0].mean);
    labShadows().settings = familySettings{};
}

TEST(LabCompare, TheErrorViewFollowsTheFrameWhileACastIsQuickAndElseKeepsItsPictureTellingItsAge) {
    demoSceneOnce();
    reshapeCallback(kGlWindowWidth, kGlWindowHeight);
    refreshLabCasters();
    for (int f = 0; f < 30; ++f) moveCasters(kStepSeconds);
    labShadows().settings = familySettings{};
    labShadows().settings.lightSide = 1.5f;
    labShadows().settings.truthSamplesPerSide = 2;
    labShadows().settings.raySamples = 2;
    labPassTimer timer;
    timer.init(passTimingMode::off);
    labState state;
    state.paused = true;
    state.panelVisible = false;
    ASSERT_TRUE(findView("error", state.view));
    // The time a cast may take to follow the frame: any, or none (every cast is too slow).
    struct FollowCase {
        const char* method;
        double withinMs;
        bool follows;
    };
    const FollowCase cases[] = {
        {"demo", 1e9, true},
        {"ray-soft", 1e9, true},
        {"ray-soft", 0.0, false},
        {"demo", 0.0, false},
    };
    for (const FollowCase& c : cases) {
        SCOPED_TRACE(std::string(c.method) + (c.follows ? " following" : " kept"));
        ASSERT_TRUE(findMethod(c.method, state.method));
        state.followWithinMs = c.withinMs;
        state.castError = true;
        drawLabFrame(state, timer, nullptr);
        const std::vector<unsigned char> cast = state.error.rgb;
        EXPECT_FALSE(state.error.frameChanged);
        state.stepOnce = true;  // the casters move
        drawLabFrame(state, timer, nullptr);
        EXPECT_EQ(state.error.framesOld, c.follows ? 0 : 1);
        EXPECT_EQ(state.error.frameChanged, !c.follows);
        EXPECT_EQ(state.error.rgb == cast, !c.follows) << "a picture of the frame cast, or of this one";
        state.castError = true;  // the panel's "cast again"
        drawLabFrame(state, timer, nullptr);
        EXPECT_EQ(state.error.framesOld, 0);
        EXPECT_FALSE(state.error.frameChanged);
        EXPECT_NE(state.error.rgb, cast);
        // A setting of the methods changes the frame as the motion does, also while paused.
        labShadows().settings.lightSide = 2.0f;
        drawLabFrame(state, timer, nullptr);
        EXPECT_EQ(state.error.frameChanged, !c.follows) << "a light of another size";
        labShadows().settings.lightSide = 1.5f;
    }
    labShadows().settings = familySettings{};
}
