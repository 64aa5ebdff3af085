// The lab's default mode against the demo's own frame, on the shipped scene and on a dense mesh. "Same
// clock": both read a counter that advances by one fixed step per reading (lab/fixedClock.h), from the same
// start, and both read it in the same order (timerInit in initScene, the reshape, then per frame the idle
// call and the end of the frame), so every statistic the overlay prints and every time step the casters move
// by is the same in both. The lab is the real program under this process's X server, saving its 40th frame
// with --screenshot; the demo's frame is displayCallback itself, run here 40 times after a reshape, each
// after an idle call, as the demo's loop runs it.

#include <gtest/gtest.h>

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/frame.h"
#include "app/scene.h"
#include "app/timing.h"
#include "lab/fixedClock.h"
#include "lab/labFrame.h"
#include "lab/passTimer.h"
#include "tests/lab/labPicture.h"
#include "tests/support/demoRun.h"
#include "tests/support/demoScene.h"
#include "tests/support/files.h"
#include "tests/support/glWindow.h"
#include "tests/support/meshFixture.h"
#include "tests/support/process.h"

namespace {

constexpr int kFrames = 40;
constexpr double kStepSeconds = 0.0125;

LabPicture backBuffer() {
    LabPicture picture;
    picture.width = kGlWindowWidth;
    picture.height = kGlWindowHeight;
    picture.rgb.resize(3 * static_cast<std::size_t>(kGlWindowWidth) * kGlWindowHeight);
    std::vector<std::uint8_t> bottomUp(picture.rgb.size());
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kGlWindowWidth, kGlWindowHeight, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    const std::size_t row = 3 * static_cast<std::size_t>(kGlWindowWidth);
    for (int y = 0; y < kGlWindowHeight; ++y)
        std::copy_n(&bottomUp[row * (kGlWindowHeight - 1 - y)], row, &picture.rgb[row * y]);
    return picture;
}

}  // namespace

// With the panel shown the window is wider, and the scene beside the panel is still the demo's: the
// screenshot is read after the panel is drawn, so a panel over the scene would be in it.
TEST(LabFrame, DefaultModeDrawsTheDemosFramePixelForPixelWithThePanelHiddenOrShown) {
    DemoSandbox sandbox;
    TempDir outputs;
    LabPicture labFrames[2];
    for (const bool hidden : {true, false}) {
        const std::string picturePath = outputs.file(hidden ? "hidden.png" : "shown.png");
        std::vector<std::string> argv = {labBinary(), "--fixed-clock",         std::to_string(kStepSeconds),
                                         "--frames",  std::to_string(kFrames), "--screenshot",
                                         picturePath};
        if (hidden) argv.push_back("--hide-panel");
        ChildProcess lab(argv, sandbox.path(), keepGlDriverLoaded(), outputs.file("stdout.txt"),
                         outputs.file("stderr.txt"));
        ASSERT_TRUE(lab.waitFor(120.0)) << "the lab did not finish";
        ASSERT_EQ(lab.exitCode(), 0) << readFile(outputs.file("stderr.txt"));
        labFrames[hidden ? 0 : 1] = readPicture(picturePath);
        ASSERT_TRUE(labFrames[hidden ? 0 : 1].ok());
    }

    // The demo, from a fresh process state: this is the only test here that starts the timer.
    ASSERT_EQ(chdir(sandbox.path().c_str()), 0);
    useGlWindow();
    windowId = glutGetWindow();
    useFixedClock(kStepSeconds);
    initScene();
    reshapeCallback(kGlWindowWidth, kGlWindowHeight);
    LabPicture previousFrame;
    for (int frame = 1; frame <= kFrames; ++frame) {
        idleCallback();
        displayCallback();
        if (frame == kFrames - 1) previousFrame = backBuffer();
    }
    const LabPicture demoFrame = backBuffer();

    EXPECT_EQ(differingPixels(labFrames[0], demoFrame), 0) << "panel hidden";
    EXPECT_EQ(differingPixels(labFrames[1], demoFrame), 0) << "panel shown";
    // One frame of motion and statistics is visible, so agreeing on the frame means something.
    EXPECT_GT(differingPixels(labFrames[0], previousFrame), 1000);
}

// Behind a dense closed mesh a view ray crosses hundreds of walls, so the stencil operations decide
// the shadow: the lab's default frame must count with the ones the demo chose (wrapping, on this
// GL), and the clamping option must show something else. Both programs' frames are drawn here, in
// this process, from the same poses and freshly reset statistics.
TEST(LabFrame, DefaultFrameIsTheDemosPixelForPixelOnADenseClosedMesh) {
    demoSceneOnce();
    meshfixture::OwnedMesh<objFile> first, second;
    meshfixture::buildSphere(first.mesh, 250, 131, 2.6f);  // 65 000 triangles each
    meshfixture::buildSphere(second.mesh, 250, 131, 2.6f);
    swapRecords(cube1, first.mesh);
    swapRecords(cube2, second.mesh);
    refreshLabCasters();
    labPassTimer timer;
    timer.init(passTimingMode::off);

    // Far back and looking down, so the whole floor and every volume lie inside the view: llvmpipe
    // clips per batch of vertices, and where a batch ends follows the vertices drawn before, so with
    // triangles cut by the near plane even the demo does not repeat its own frame of a dense mesh.
    viewControl.zoom = -90.0f;
    viewControl.pitch = 30.0f;
    // One frame first: the first draws its base pass with culling and the stencil test still off.
    reshapeCallback(kGlWindowWidth, kGlWindowHeight);
    displayCallback();
    struct Pose {
        double clock, orbitAngle;
        cDouble3 spin;
        cFloat3 spinStep;
    } poses[4];
    cDynamicObject* const casters[4] = {&cube1, &cube2, &pyramid1, &pyramid2};
    for (int i = 0; i < 4; ++i)
        poses[i] = {casters[i]->clock, casters[i]->orbitAngle, casters[i]->spin, casters[i]->spinStep};
    const auto fromThePose = [&] {
        for (int i = 0; i < 4; ++i) {
            casters[i]->clock = poses[i].clock, casters[i]->orbitAngle = poses[i].orbitAngle;
            casters[i]->spin = poses[i].spin, casters[i]->spinStep = poses[i].spinStep;
        }
        reshapeCallback(kGlWindowWidth, kGlWindowHeight);  // the same statistics in both overlays
    };

    fromThePose();
    displayCallback();
    const LabPicture demoFrame = backBuffer();
    fromThePose();
    displayCallback();
    const LabPicture demoAgain = backBuffer();
    fromThePose();
    labState state;
    state.panelVisible = false;
    drawLabFrame(state, timer, nullptr);
    const LabPicture labFrame = backBuffer();
    fromThePose();
    state.clamping = true;
    drawLabFrame(state, timer, nullptr);
    const LabPicture clampedFrame = backBuffer();
    swapRecords(cube1, first.mesh);
    swapRecords(cube2, second.mesh);

    ASSERT_EQ(differingPixels(demoAgain, demoFrame), 0) << "the demo's frame should repeat itself";
    EXPECT_EQ(differingPixels(labFrame, demoFrame), 0);
    EXPECT_GT(differingPixels(clampedFrame, demoFrame), 1000) << "the mesh should be dense enough to tell";
}
