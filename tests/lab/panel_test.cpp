// The panel's layout as ImGui makes it, at the scene sizes people run the lab at: with the most it
// ever shows (the longest method text, each view's own lines, a light warning, a truth check's
// lines, every method's row in the comparison) every line, the counts and the keys among them, lies inside
// the window, and no scroll bar is needed. A window too low for it must be found out, or the check shows
// nothing.

#include <gtest/gtest.h>

#include <GL/freeglut.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/frame.h"
#include "app/scene.h"
#include "lab/compare.h"
#include "lab/labFrame.h"
#include "lab/labModes.h"
#include "lab/panel.h"
#include "lab/panelLight.h"
#include "lab/passTimer.h"
#include "light/cLight.h"
#include "tests/support/demoScene.h"
#include "tests/support/glWindow.h"

namespace {

// The method whose text takes the most lines.
std::size_t wordiestMethod() {
    std::size_t count = 0, wordiest = 0;
    const labMethod* methods = labMethods(count);
    for (std::size_t i = 1; i < count; ++i)
        if (std::strlen(methods[i].teaches) > std::strlen(methods[wordiest].teaches)) wordiest = i;
    return wordiest;
}

// A click as GLUT hands it over: the pointer arrives, then each half of the click comes in a frame
// of its own, as a person's click lasts.
void click(labState& state, const labPassTimer& timer, const float (&at)[2]) {
    panelMotion(static_cast<int>(at[0]), static_cast<int>(at[1]));
    panelDraw(state, timer);
    panelMouse(GLUT_LEFT_BUTTON, GLUT_DOWN, static_cast<int>(at[0]), static_cast<int>(at[1]));
    panelDraw(state, timer);
    panelMouse(GLUT_LEFT_BUTTON, GLUT_UP, static_cast<int>(at[0]), static_cast<int>(at[1]));
    panelDraw(state, timer);
}

}  // namespace

TEST(LabPanel, EveryLineFitsWithoutAScrollBarAt800x600And1280x720) {
    demoSceneOnce();
    refreshLabCasters();
    moveCasters(1.0f / 60.0f);
    labPassTimer timer;
    timer.init(passTimingMode::off);
    labState state;
    state.method = wordiestMethod();
    // Every method's row, from a comparison made small: the rows' names and figures are real ones.
    reshapeCallback(160, 120);
    compareRequest request;
    request.settings.truthSamplesPerSide = 2;
    request.settings.jitterCount = 2;
    request.settings.raySamples = 2;
    std::string error;
    state.compared = compareFamilies(request, error);
    ASSERT_TRUE(error.empty()) << error;
    state.truthShown = true;
    state.truth.judged = 480000;
    state.softTruthError.pixels = 480000;
    state.error.rgb.assign(3, 0);  // an error view's lines, the soft method's (the longer)
    state.error.soft = true;
    state.error.frameChanged = true;                  // its longest line: the frame has changed since
    state.error.castMs = 2.0 * state.followWithinMs;  // and the lines of a cast too slow to follow
    const cPointLight shippedLight = sceneLight;
    sceneLight.y = 0.5f;  // below the casters' tops: the warning line shows
    const namedCaster casters[] = {{"cube 1", &cube1}, {"pyramid 1", &pyramid1}};
    ASSERT_FALSE(
        lightPlacementWarning({sceneLight.x, sceneLight.y, sceneLight.z}, casters, 2, floorPlane).empty());

    panelInit(kGlWindowWidth, kGlWindowHeight);
    struct SceneSize {
        int width, height;
        bool fits;
    };
    const SceneSize sizes[] = {{800, 600, true}, {1280, 720, true}, {800, 420, false}};
    for (const SceneSize& s : sizes) {
        state.width = s.width;
        state.height = s.height;
        panelReshape(s.width + kPanelWidth, s.height);
        for (std::size_t view = 0; view < kLabViewCount; ++view) {
            state.view = view;
            float figuresBottom[3] = {};
            for (int tab = 0; tab < 3; ++tab) {
                panelDraw(state, timer);  // where the tabs are at this size
                click(state, timer, lastPanelLayout().tabCentres[tab]);
                panelDraw(state, timer);  // the scroll range of a frame is the frame before's
                const panelLayout& layout = lastPanelLayout();
                const std::string where = std::to_string(s.width) + "x" + std::to_string(s.height) +
                                          ", view " + kLabViews[view].name + ", tab " + std::to_string(tab);
                EXPECT_FLOAT_EQ(layout.left, static_cast<float>(s.width)) << where;
                figuresBottom[tab] = layout.columnBottoms[1];
                if (s.fits) {
                    EXPECT_EQ(layout.scrollMaxY, 0.0f) << where;
                    EXPECT_LE(layout.countsBottom, static_cast<float>(s.height)) << where;
                    EXPECT_LE(layout.keysBottom, static_cast<float>(s.height)) << where;
                } else if (tab == 2) {  // the comparison's tab, the tallest
                    EXPECT_GT(layout.scrollMaxY, 0.0f) << where;
                    EXPECT_GT(layout.keysBottom, static_cast<float>(s.height)) << where;
                }
            }
            // The clicks picked the tabs, so each tab's lines were the ones measured.
            EXPECT_GT(figuresBottom[2], figuresBottom[0]) << kLabViews[view].name;
        }
    }
    panelShutdown();
    sceneLight = shippedLight;
}
