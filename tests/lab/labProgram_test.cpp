// The real lab under a private X server: headless capture, pausing, keys, and the user's own
// models, good and bad. Captures run on the fixed clock, so two runs that should draw the same
// picture draw it pixel for pixel.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <stb_image_write.h>
#include <sys/stat.h>

#include "lab/labModes.h"
#include "lab/labViews.h"
#include "lab/panel.h"
#include "tests/lab/labPicture.h"
#include "tests/support/demoRun.h"
#include "tests/support/files.h"
#include "tools/convert.h"
#include "tools/import.h"
#include "tests/support/process.h"
#include "tests/support/x11.h"
#include "tests/support/xvfb.h"

namespace {

const char* const kLabTitle = "Lumivane lab";

// DISPLAY is added last and points the lab at the test's private server.
std::vector<std::string> labEnvironment(const std::string& display) {
    std::vector<std::string> env = keepGlDriverLoaded();
    env.push_back("DISPLAY=" + display);
    return env;
}

// An exitCode of -1 means the lab never ran to its end, because there was no X server or it took
// too long. The texts are then empty and the picture is not ok().
struct Capture {
    int exitCode = -1;
    std::string out, err;
    LabPicture picture;
};

// The lab with `args` plus a fixed clock and a screenshot of frame `frames`, run to its end.
Capture capture(const DemoSandbox& sandbox, std::vector<std::string> args, int frames = 6,
                const std::vector<std::string>& extraEnv = {}) {
    // Every capture has its own server and output directory. Both are declared before the process,
    // so they outlive it, and all output is copied into the result before they go.
    PrivateXvfb xvfb;
    TempDir outputs;
    Capture result;
    if (!xvfb.ok()) return result;
    std::vector<std::string> argv = {
        labBinary(),    "--fixed-clock",         "0.02", "--frames", std::to_string(frames),
        "--screenshot", outputs.file("shot.png")};
    // The caller's words come after the defaults, so a test can give an option again: the
    // unwritable screenshot test passes a second --screenshot that takes the place of this one.
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = labEnvironment(xvfb.display());
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    ChildProcess lab(argv, sandbox.path(), env, outputs.file("out"), outputs.file("err"));
    if (!lab.waitFor(120.0)) return result;
    result.exitCode = lab.exitCode();
    result.out = readFile(outputs.file("out"));
    result.err = readFile(outputs.file("err"));
    // A screenshot that was not written only leaves a picture that is not ok(), so tests check
    // that before comparing pixels.
    result.picture = readPicture(outputs.file("shot.png"));
    return result;
}

// The lab left running, for what only a live window shows.
class LiveLab {
public:
    LiveLab(const DemoSandbox& sandbox, const std::vector<std::string>& args) {
        if (!xvfb_.ok()) return;
        x_ = std::make_unique<XConnection>(xvfb_.display());
        std::vector<std::string> argv = {labBinary()};
        argv.insert(argv.end(), args.begin(), args.end());
        lab_ = std::make_unique<ChildProcess>(argv, sandbox.path(), labEnvironment(xvfb_.display()),
                                              outputs_.file("out"), outputs_.file("err"));
        window_ = x_->waitForWindow(kLabTitle, 60.0);
    }
    bool ok() const { return window_ != 0; }
    bool running() { return lab_->running(); }
    std::string err() const { return readFile(outputs_.file("err")); }
    RgbImage grab() const { return x_->grab(window_); }
    void requestClose() const { x_->requestClose(window_); }
    bool resize(int width, int height) {
        return xdotool(xvfb_.display(), "windowsize " + std::to_string(window_) + " " +
                                            std::to_string(width) + " " + std::to_string(height));
    }
    bool key(const std::string& name) {
        return xdotool(xvfb_.display(), "windowfocus --sync " + std::to_string(window_) + " key " + name);
    }
    bool altDrag(int button, int x0, int y0, int x1, int y1) {
        const std::string w = std::to_string(window_);
        std::string command = "mousemove --window " + w + " " + std::to_string(x0) + " " +
                              std::to_string(y0) + " keydown alt mousedown " + std::to_string(button);
        for (int step = 1; step <= 8; ++step)
            command += " mousemove --window " + w + " " + std::to_string(x0 + (x1 - x0) * step / 8) + " " +
                       std::to_string(y0 + (y1 - y0) * step / 8) + " sleep 0.02";
        command += " mouseup " + std::to_string(button) + " keyup alt";
        return xdotool(xvfb_.display(), command);
    }
    // The picture after input has had time to be drawn: it has stayed the same for half a second.
    RgbImage settled() {
        RgbImage last = grab();
        for (int tries = 0; tries < 40; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            RgbImage now = grab();
            if (now.rgb == last.rgb) return now;
            last = std::move(now);
        }
        return last;
    }
    // Paused in motion, not from the start: the demo's very first frame is drawn with culling
    // still off, which moves a few edge pixels, and a redraw would not match it.
    RgbImage pausedPicture() {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        key("space");
        return settled();
    }
    // True when the picture on screen comes to be `expected` within `seconds`: input is handled
    // at the program's pace (slow under the sanitizers), so a settled picture may not be the last.
    bool becomes(const RgbImage& expected, double seconds) {
        return waitFor([&](const RgbImage& now) { return now.rgb == expected.rgb; }, seconds);
    }
    template <typename Test>
    bool waitFor(Test test, double seconds) {
        for (double waited = 0.0; waited < seconds; waited += 0.2) {
            if (test(grab())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return test(grab());
    }
    WindowGeometry geometry() const { return x_->geometry(window_); }
    // True when the window comes to be `width` wide within `seconds` (a resize is asynchronous).
    bool becomesWide(int width, double seconds) {
        for (double waited = 0.0; waited < seconds; waited += 0.1) {
            if (geometry().width == width) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return geometry().width == width;
    }
    // The pointer to (x, y) of the window and a click there, held as long as a person holds it.
    bool click(int x, int y) {
        return xdotool(xvfb_.display(), "mousemove --window " + std::to_string(window_) + " " +
                                            std::to_string(x) + " " + std::to_string(y) +
                                            " mousedown 1 sleep 0.2 mouseup 1");
    }
    ChildProcess& process() { return *lab_; }

private:
    // Wide enough for the widest window here, a 1280-pixel scene and the panel beside it: the parts
    // of a window off the screen cannot be read back.
    PrivateXvfb xvfb_{2400, 1024};
    TempDir outputs_;
    std::unique_ptr<XConnection> x_;
    std::unique_ptr<ChildProcess> lab_;
    Window window_ = 0;
};

// A closed box, 4 units on a side, written with quads and bare vertex indices as a modeller
// exports it: the tool triangulates it and makes its normals and texture coordinates.
const char* const kQuadBox =
    "v -2 -2 -2\nv 2 -2 -2\nv 2 2 -2\nv -2 2 -2\nv -2 -2 2\nv 2 -2 2\nv 2 2 2\nv -2 2 2\n"
    "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";

// A tetrahedron two units on a side as an ASCII STL, triangles without shared vertices or texture
// coordinates: the tool welds, makes normals and texture coordinates, and turns it outward.
const char* const kTetrahedronStl =
    "solid t\n"
    "facet normal 0 0 -1\nouter loop\nvertex 0 0 0\nvertex 0 2 0\nvertex 2 0 0\nendloop\nendfacet\n"
    "facet normal 0 -1 0\nouter loop\nvertex 0 0 0\nvertex 2 0 0\nvertex 0 0 2\nendloop\nendfacet\n"
    "facet normal -1 0 0\nouter loop\nvertex 0 0 0\nvertex 0 0 2\nvertex 0 2 0\nendloop\nendfacet\n"
    "facet normal 1 1 1\nouter loop\nvertex 2 0 0\nvertex 0 2 0\nvertex 0 0 2\nendloop\nendfacet\n"
    "endsolid t\n";

}  // namespace

// A size other than the default shows that --size reaches the saved picture and not just the
// window.
TEST(LabProgram, ScreenshotWritesTheFramesPictureAtTheAskedSizeAndExitsZero) {
    DemoSandbox sandbox;
    const Capture run = capture(sandbox, {"--size", "640x360"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_TRUE(run.picture.ok());
    EXPECT_EQ(run.picture.width, 640);
    EXPECT_EQ(run.picture.height, 360);
    // The overlay's first line is at the top left in the demo's yellow, the floor lower down is lit.
    long yellow = 0;
    // Counts the overlay's exact colour in the top 14 rows and first 200 columns. The threshold of
    // 50 asks for a line of text there without fixing what it says.
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 200; ++x) {
            const std::uint8_t* p = run.picture.at(x, y);
            if (p[0] == 255 && p[1] == 255 && p[2] == 102) ++yellow;
        }
    EXPECT_GT(yellow, 50);
    // Standard output stays empty when neither a truth check nor a model was asked for.
    EXPECT_EQ(run.out, "");
}

TEST(LabProgram, EveryViewWithThePanelAndATruthCheckDrawsWithoutAGlError) {
    const char* const views[] = {"frame", "volumes", "stencil", "base", "lit", "specular", "split", "error"};
    const char* const methods[] = {"demo",       "silhouette", "depth-fail", "shadow-map",
                                   "ray-traced", "pcss",       "jittered",   "depth-fail"};
    DemoSandbox sandbox;
    for (int i = 0; i < 8; ++i) {
        // Mesa reports every GL error on standard error when MESA_DEBUG is set.
        const Capture run = capture(sandbox,
                                    {"--view", views[i], "--method", methods[i], "--light-size", "1",
                                     "--path", i % 2 == 0 ? "immediate" : "vertex-arrays", "--truth"},
                                    3, {"MESA_DEBUG=1"});
        EXPECT_EQ(run.exitCode, 0) << views[i];
        EXPECT_EQ(run.err.find("Mesa: User error"), std::string::npos) << views[i] << "\n" << run.err;
        EXPECT_EQ(run.err.find("GL_INVALID"), std::string::npos) << views[i] << "\n" << run.err;
    }
}

// The fixed clock gives both runs the same moment of the motion, so any pixel that differs comes
// from the way of drawing.
TEST(LabProgram, EveryMethodDrawsTheSamePictureFromVertexArraysAsInImmediateMode) {
    DemoSandbox sandbox;
    for (const char* method : {"demo", "silhouette", "depth-fail"}) {
        const Capture immediate = capture(sandbox, {"--hide-panel", "--method", method});
        const Capture arrays =
            capture(sandbox, {"--hide-panel", "--method", method, "--path", "vertex-arrays"});
        ASSERT_EQ(arrays.exitCode, 0) << method << "\n" << arrays.err;
        // Two empty pictures would count as equal, so both have to be real before the zero below
        // means anything.
        ASSERT_TRUE(immediate.picture.ok() && arrays.picture.ok()) << method;
        EXPECT_EQ(differingPixels(arrays.picture, immediate.picture), 0) << method;
    }
}

TEST(LabProgram, TheSplitViewsHalvesAreEachMethodsOwnFullFrame) {
    // Pairs whose halves differ in what they leave behind: a projection with the far plane at
    // infinity, a cube map drawn into its own framebuffer, a program, the soft methods' read-backs.
    struct SplitCase {
        const char* left;
        const char* right;
        const char* lightSize;
    };
    const SplitCase cases[] = {
        {"depth-fail", "shadow-map", "0"},
        {"shadow-map", "demo", "0"},
        {"ray-traced", "depth-fail", "0"},
        {"jittered", "pcss", "1.5"},
    };
    DemoSandbox sandbox;
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " | " + c.right);
        const std::vector<std::string> common = {"--hide-panel", "--light-size", c.lightSize};
        std::vector<std::string> args = common;
        args.insert(args.end(), {"--method", c.left});
        const Capture left = capture(sandbox, args);
        args = common;
        args.insert(args.end(), {"--method", c.right});
        const Capture right = capture(sandbox, args);
        args = common;
        args.insert(args.end(), {"--method", c.left, "--view", "split", "--split-with", c.right});
        const Capture split = capture(sandbox, args);
        ASSERT_EQ(split.exitCode, 0) << split.err;
        ASSERT_TRUE(left.picture.ok() && right.picture.ok() && split.picture.ok());
        const int width = split.picture.width, height = split.picture.height;
        const int middle = width / 2, labelsFrom = height - kSplitLabelBand;  // rows from the top
        long leftWrong = 0, rightWrong = 0, halvesApart = 0, labelled[2] = {0, 0};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (x == middle) continue;  // the line
                const std::uint8_t* got = split.picture.at(x, y);
                const LabPicture& own = x < middle ? left.picture : right.picture;
                const bool same = std::equal(got, got + 3, own.at(x, y));
                if (y >= labelsFrom) {
                    labelled[x < middle ? 0 : 1] += !same;
                    continue;
                }
                (x < middle ? leftWrong : rightWrong) += !same;
                halvesApart +=
                    !std::equal(left.picture.at(x, y), left.picture.at(x, y) + 3, right.picture.at(x, y));
            }
        EXPECT_EQ(leftWrong, 0);
        EXPECT_EQ(rightWrong, 0);
        EXPECT_GT(halvesApart, 100) << "the two methods should differ, or the test shows nothing";
        EXPECT_GT(labelled[0], 20) << "the left half's name";
        EXPECT_GT(labelled[1], 20) << "the right half's name";
    }
}

// The agreement the lab prints for --truth, in per cent; -1 when it printed none.
double printedAgreement(const std::string& out) {
    const std::size_t at = out.find("truth check: ");
    // 13 is the length of "truth check: ". atof stops at the first character that does not belong
    // to the number, so text after it does no harm.
    return at == std::string::npos ? -1.0 : std::atof(out.c_str() + at + 13);
}

TEST(LabProgram, ATruthCheckWithNothingToJudgeSaysSoAndGivesNoFigure) {
    DemoSandbox sandbox;
    const Capture run = capture(sandbox, {"--hide-panel", "--truth", "--size", "1x1"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("truth check: nothing judged"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("%"), std::string::npos) << run.out;
}

// Compares the stencil's shadows with the lab's ray cast, for each method with the eye outside the
// volumes and for two with it inside.
TEST(LabProgram, TruthCheckAgreesWithTheRightMethodsAndCatchesZPassWithTheEyeInsideAVolume) {
    struct TruthCase {
        const char* method;
        bool eyeInside;
        bool agrees;
    };
    // Z-pass counts the walls between the eye and the surface, so an eye that starts inside a
    // volume gets the count wrong. Depth-fail counts the walls behind the surface and does not
    // depend on where the eye is.
    const TruthCase cases[] = {
        {"demo", false, true},       {"silhouette", false, true}, {"depth-fail", false, true},
        {"silhouette", true, false}, {"depth-fail", true, true},
    };
    DemoSandbox sandbox;
    for (const TruthCase& c : cases) {
        std::vector<std::string> args = {"--hide-panel", "--truth", "--method", c.method};
        if (c.eyeInside) args.push_back("--eye-inside");
        const Capture run = capture(sandbox, args);
        ASSERT_EQ(run.exitCode, 0) << c.method << "\n" << run.err;
        const double agreement = printedAgreement(run.out);
        // A missing report reads as -1, which would otherwise satisfy the "below 50" branch.
        ASSERT_GE(agreement, 0.0) << run.out;
        if (c.agrees)
            EXPECT_GE(agreement, 99.9) << c.method << (c.eyeInside ? " eye inside" : "");
        else
            EXPECT_LT(agreement, 50.0) << c.method << (c.eyeInside ? " eye inside" : "");
    }
}

// Replaces the floor with a single quad, 60 units on a side at height 0, and checks that the
// shadows are still right on it.
TEST(LabProgram, AFloorOfOneQuadTakesTheShadowsRight) {
    DemoSandbox sandbox;
    // The lab runs in the sandbox directory, so the bare name floor.obj on its command line finds
    // this file.
    writeFile(sandbox.file("floor.obj"), "v -30 0 -30\nv 30 0 -30\nv 30 0 30\nv -30 0 30\nf 1 2 3 4\n");
    const Capture shipped = capture(sandbox, {"--hide-panel"});
    const Capture floor = capture(sandbox, {"--hide-panel", "--floor", "floor.obj", "--truth"});
    ASSERT_EQ(floor.exitCode, 0) << floor.err;
    EXPECT_EQ(floor.err, "");
    ASSERT_TRUE(shipped.picture.ok() && floor.picture.ok());
    // Makes sure the new floor was really drawn. With the shipped one still in place the truth
    // check below would prove nothing about the quad.
    EXPECT_GT(differingPixels(floor.picture, shipped.picture), 10000);
    // The volumes end on the new floor's plane: the stencil agrees with the ray cast there.
    EXPECT_GE(printedAgreement(floor.out), 99.9) << floor.out;
}

TEST(LabProgram, APictureReplacesATextureAndABadOneLeavesTheShippedOne) {
    DemoSandbox sandbox;
    // 4 x 4 pure red as a PNG, for the pyramids' slot.
    const std::vector<unsigned char> red = [] {
        std::vector<unsigned char> rgb(4 * 4 * 3, 0);
        for (std::size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 255;
        return rgb;
    }();
    ASSERT_NE(stbi_write_png(sandbox.file("red.png").c_str(), 4, 4, 3, red.data(), 12), 0);
    writeFile(sandbox.file("bad.png"), "this is no picture");

    const Capture shipped = capture(sandbox, {"--hide-panel"});
    const Capture redPyramids = capture(sandbox, {"--hide-panel", "--texture", "cube=red.png"});
    const Capture bad = capture(sandbox, {"--hide-panel", "--texture", "cube=bad.png"});
    ASSERT_EQ(redPyramids.exitCode, 0) << redPyramids.err;
    ASSERT_EQ(bad.exitCode, 1) << bad.err;  // a file given and not used: a script can tell
    ASSERT_TRUE(shipped.picture.ok() && redPyramids.picture.ok() && bad.picture.ok());
    EXPECT_EQ(redPyramids.err, "");
    EXPECT_GT(differingPixels(redPyramids.picture, shipped.picture), 100);
    EXPECT_EQ(bad.err.find("lumivane-lab: bad.png: "), 0u) << bad.err;
    EXPECT_EQ(bad.err.find('\n'), bad.err.size() - 1) << "not one line:\n" << bad.err;
    EXPECT_EQ(differingPixels(bad.picture, shipped.picture), 0);
}

TEST(LabProgram, NoDisplayOrAnUnwritableScreenshotEndsWithStatusOneAndOneLine) {
    DemoSandbox sandbox;
    TempDir outputs;
    // One frame is asked for so that a lab that did open a window would end by itself and fail on
    // the exit code, not on the wait.
    ChildProcess noDisplay({labBinary(), "--frames", "1"}, sandbox.path(), {"DISPLAY"}, outputs.file("out"),
                           outputs.file("err"));
    ASSERT_TRUE(noDisplay.waitFor(30.0));
    EXPECT_EQ(noDisplay.exitCode(), 1);
    const std::string err = readFile(outputs.file("err"));
    EXPECT_EQ(err.find("lumivane-lab: cannot open the window ("), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;

    // The path is relative to the sandbox, where no/such/dir does not exist. Being the later
    // --screenshot, it replaces the one capture() supplies.
    const Capture unwritable = capture(sandbox, {"--hide-panel", "--screenshot", "no/such/dir/shot.png"});
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_EQ(unwritable.err.find("lumivane-lab: no/such/dir/shot.png: cannot be written"), 0u)
        << unwritable.err;
    EXPECT_EQ(unwritable.err.find('\n'), unwritable.err.size() - 1) << unwritable.err;
}

// Pictures that are no files (a device that never ends, a pipe that never starts) are refused by
// convert-image's checks before anything is read; a screenshot that cannot be written whole (a full
// device) is an error, not a cut picture. Each: one line, the run ends with status 1.
TEST(LabProgram, APictureThatIsNoFileOrAScreenshotThatCannotBeWrittenIsOneLineAndStatusOne) {
    struct FileCase {
        const char* name;
        std::vector<std::string> args;
        const char* expected;  // the start of the one line on standard error
    };
    DemoSandbox sandbox;
    ASSERT_EQ(mkfifo(sandbox.file("pipe.png").c_str(), 0600), 0);
    const FileCase cases[] = {
        {"an endless device as a texture",
         {"--texture", "cube=/dev/zero"},
         "lumivane-lab: /dev/zero: is not a regular file; the shipped cube texture stays"},
        {"a pipe as a texture",
         {"--texture", "env=pipe.png"},
         "lumivane-lab: pipe.png: is not a regular file; the shipped env texture stays"},
        {"a full device as the screenshot",
         {"--screenshot", "/dev/full"},
         "lumivane-lab: /dev/full: cannot be written: No space left on device"},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--hide-panel"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Capture run = capture(sandbox, args, 2);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err.find(c.expected), 0u) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "not one line:\n" << run.err;
    }
}

TEST(LabProgram, SpaceStopsTheMotionPeriodStepsOneFrameAndSpaceAgainGoesOn) {
    DemoSandbox sandbox;
    LiveLab lab(sandbox, {"--hide-panel"});
    ASSERT_TRUE(lab.ok()) << lab.err();
    // The lab starts in motion, so this first press pauses it.
    ASSERT_TRUE(lab.key("space"));
    const RgbImage paused = lab.settled();
    // Looks again a second later, twice the interval settled() uses, to catch motion slow enough
    // to give two equal grabs.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(lab.grab().rgb, paused.rgb) << "the picture changed while paused";

    // A period moves the casters by one frame, and then they stand still again.
    ASSERT_TRUE(lab.key("period"));
    const RgbImage stepped = lab.settled();
    EXPECT_NE(stepped.rgb, paused.rgb) << "the step did not move the casters";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(lab.grab().rgb, stepped.rgb) << "the picture changed after the step";

    ASSERT_TRUE(lab.key("space"));
    // Half a second of running is enough to compare: any change from the stepped picture shows
    // that the motion resumed.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_NE(lab.grab().rgb, stepped.rgb) << "the motion did not go on";
    EXPECT_TRUE(lab.running());
}

TEST(LabProgram, KeyVChangesTheViewAndAPressForEachViewComesBackToTheFrame) {
    DemoSandbox sandbox;
    LiveLab lab(sandbox, {"--hide-panel"});
    ASSERT_TRUE(lab.ok()) << lab.err();
    const RgbImage frame = lab.pausedPicture();
    ASSERT_TRUE(lab.key("v"));
    const RgbImage volumes = lab.settled();
    EXPECT_NE(volumes.rgb, frame.rgb) << "V did not change the view";
    for (std::size_t press = 1; press < kLabViewCount; ++press) ASSERT_TRUE(lab.key("v"));
    EXPECT_TRUE(lab.becomes(frame, 30.0)) << "every view on, the frame is not the one it was";
}

TEST(LabProgram, AnAltDragTurnsTheSceneAndKeyRPutsTheViewBack) {
    DemoSandbox sandbox;
    LiveLab lab(sandbox, {"--hide-panel"});
    ASSERT_TRUE(lab.ok()) << lab.err();
    const RgbImage start = lab.pausedPicture();
    ASSERT_TRUE(lab.altDrag(1, 500, 300, 600, 340));
    EXPECT_TRUE(lab.waitFor([&](const RgbImage& now) { return now.rgb != start.rgb; }, 30.0))
        << "the ALT drag did not move the view";
    ASSERT_TRUE(lab.key("r"));
    EXPECT_TRUE(lab.becomes(start, 30.0)) << "R did not put the view back";
}

// The left `width` columns of a picture: the scene's part of a window.
RgbImage sceneOf(const RgbImage& window, int width) {
    RgbImage scene;
    scene.width = std::min(width, window.width);
    scene.height = window.height;
    for (int y = 0; y < window.height; ++y)
        scene.rgb.insert(scene.rgb.end(), window.at(0, y), window.at(0, y) + 3 * scene.width);
    return scene;
}

// Pixels that differ in the scene's part of two pictures of the window.
long sceneDifference(const RgbImage& a, const RgbImage& b, int sceneWidth) {
    const RgbImage sa = sceneOf(a, sceneWidth), sb = sceneOf(b, sceneWidth);
    if (sa.width != sb.width || sa.height != sb.height) return static_cast<long>(sa.width) * sa.height;
    long count = 0;
    for (int y = 0; y < sa.height; ++y)
        for (int x = 0; x < sa.width; ++x)
            if (std::memcmp(sa.at(x, y), sb.at(x, y), 3) != 0) ++count;
    return count;
}

TEST(LabProgram, KeyPSavesTheSceneAloneAndKeyHShrinksTheWindowToTheSceneAndBack) {
    DemoSandbox sandbox;
    LiveLab lab(sandbox, {"--paused"});
    ASSERT_TRUE(lab.ok()) << lab.err();
    EXPECT_EQ(lab.geometry().width, 800 + kPanelWidth);
    // The very first frame is drawn before culling is on; on a busy machine P could catch it and
    // save a picture the redraws never show again.
    lab.settled();
    ASSERT_TRUE(lab.key("p"));
    const RgbImage withPanel = lab.settled();
    ASSERT_TRUE(lab.key("h"));
    ASSERT_TRUE(lab.becomesWide(800, 30.0)) << "H did not shrink the window to the scene";
    ASSERT_TRUE(lab.key("p"));
    const RgbImage withoutPanel = lab.settled();

    // A picture is renamed into place once it is on the disk, which a busy machine may delay.
    for (int tries = 0; tries < 100 && !fileExists(sandbox.file("lumivane-lab-002.png")); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const LabPicture first = readPicture(sandbox.file("lumivane-lab-001.png"));
    const LabPicture second = readPicture(sandbox.file("lumivane-lab-002.png"));
    ASSERT_TRUE(first.ok() && second.ok()) << "the screenshots were not saved";
    EXPECT_EQ(first.rgb, sceneOf(withPanel, 800).rgb) << "the saved picture is not the scene on screen";
    // The scene, its statistics lines among it, stays as it was: only the window changed around it.
    EXPECT_EQ(second.rgb, first.rgb);
    EXPECT_EQ(withoutPanel.rgb, sceneOf(withPanel, 800).rgb);

    ASSERT_TRUE(lab.key("h"));
    ASSERT_TRUE(lab.becomesWide(800 + kPanelWidth, 30.0)) << "H did not bring the panel back";
    const RgbImage again = lab.settled();
    EXPECT_EQ(sceneDifference(again, withPanel, 800), 0);
    long drawn = 0;
    for (int y = 0; y < again.height; ++y)
        for (int x = 800; x < again.width; ++x)
            drawn += std::memcmp(again.at(x, y), withPanel.at(x, y), 3) == 0;
    EXPECT_GT(drawn, 600L * kPanelWidth * 9 / 10) << "the panel is not drawn again as it was";
}

TEST(LabProgram, AnAltDragOnThePanelIsThePanelsAndOffItMovesTheView) {
    DemoSandbox sandbox;
    LiveLab lab(sandbox, {});
    ASSERT_TRUE(lab.ok()) << lab.err();
    const RgbImage start = lab.pausedPicture();
    // On the panel's empty bottom, below the keys: nothing there changes a setting.
    ASSERT_TRUE(lab.altDrag(1, 800 + 150, 580, 800 + 250, 590));
    const RgbImage afterPanelDrag = lab.settled();
    EXPECT_EQ(sceneDifference(afterPanelDrag, start, 800), 0) << "a drag on the panel moved the view";
    // Starting on the scene and ending over the panel, the drag is the view's all the way.
    ASSERT_TRUE(lab.altDrag(1, 600, 300, 900, 340));
    // At the program's pace: a loaded machine may draw nothing for longer than settled() waits.
    EXPECT_TRUE(
        lab.waitFor([&](const RgbImage& now) { return sceneDifference(now, start, 800) > 1000; }, 30.0))
        << "a drag on the scene did not move the view";
}

TEST(LabProgram, AResizedWindowIsReadBackAndSavedAtItsNewSize) {
    DemoSandbox sandbox;
    // The stencil view reads the whole window back every frame: it must follow the new size.
    LiveLab lab(sandbox, {"--view", "stencil"});
    ASSERT_TRUE(lab.ok()) << lab.err();
    ASSERT_TRUE(lab.resize(520 + kPanelWidth, 390));  // the scene takes what the panel leaves
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(lab.key("p"));
    LabPicture saved;
    for (int tries = 0; tries < 100 && !saved.ok(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        saved = readPicture(sandbox.file("lumivane-lab-001.png"));
    }
    ASSERT_TRUE(saved.ok()) << lab.err();
    EXPECT_EQ(saved.width, 520);
    EXPECT_EQ(saved.height, 390);
    EXPECT_TRUE(lab.running());
}

// Counts pure magenta, the colour in which the lab marks pixels where the stencil and the ray cast
// disagree. Only an exact match counts, so blended or merely similar colours are left out.
long magentaPixels(const RgbImage& image) {
    long count = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.at(x, y)[0] == 255 && image.at(x, y)[1] == 0 && image.at(x, y)[2] == 255) ++count;
    return count;
}

TEST(LabProgram, KeysPutTheEyeInsideAVolumeCheckTheTruthAndSwitchMethods) {
    DemoSandbox sandbox;
    LiveLab lab(sandbox, {"--hide-panel", "--method", "silhouette"});
    ASSERT_TRUE(lab.ok()) << lab.err();
    // Called for the pause alone: the check must belong to a picture that stays still.
    lab.pausedPicture();
    ASSERT_TRUE(lab.key("e"));
    ASSERT_TRUE(lab.key("t"));
    // The ray cast takes its time (much more under the sanitizers): wait for its picture.
    long zPassWrong = 0;
    // The lambda also stores its count, so the message below can show the last value seen and the
    // depth-fail check can measure itself against it.
    EXPECT_TRUE(
        lab.waitFor([&](const RgbImage& now) { return (zPassWrong = magentaPixels(now)) > 100000; }, 60.0))
        << "z-pass with the eye inside a volume should disagree nearly everywhere: " << zPassWrong;

    ASSERT_TRUE(lab.key("m"));  // depth-fail: the old check no longer belongs to the picture
    // The marks must be gone before the next check starts, otherwise the old ones could be counted
    // as depth-fail's.
    EXPECT_TRUE(lab.waitFor([](const RgbImage& now) { return magentaPixels(now) == 0; }, 60.0))
        << "the check of another method is still shown";
    ASSERT_TRUE(lab.key("t"));
    // Allows one per cent of the z-pass count: 200000 wrong pixels there would allow fewer than
    // 2000 here.
    EXPECT_LT(magentaPixels(lab.settled()), zPassWrong / 100) << "depth-fail should agree with the ray cast";
}

// At the sizes people run it at, the scene is exactly the one drawn with the panel hidden, and the
// panel beside it needs no scroll bar: every line of it, the counts and the keys, is in view. A
// window too low for the panel shows the scroll bar, which the same look must find.
TEST(LabProgram, ThePanelLiesBesideTheSceneAndNeedsNoScrollBarAt800x600And1280x720) {
    struct LayoutCase {
        int width, height;
        bool fits;
    };
    const LayoutCase cases[] = {{800, 600, true}, {1280, 720, true}, {800, 300, false}};
    DemoSandbox sandbox;
    for (const LayoutCase& c : cases) {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        const Capture shown = capture(sandbox, {"--size", size});
        const Capture hidden = capture(sandbox, {"--size", size, "--hide-panel"});
        ASSERT_TRUE(shown.picture.ok() && hidden.picture.ok()) << size << "\n" << shown.err << hidden.err;
        EXPECT_EQ(shown.picture.width, c.width) << size;
        EXPECT_EQ(differingPixels(shown.picture, hidden.picture), 0)
            << size << ": the panel is over the scene";

        LiveLab lab(sandbox, {"--size", size, "--paused"});
        ASSERT_TRUE(lab.ok()) << lab.err();
        const WindowGeometry window = lab.geometry();
        EXPECT_EQ(window.width, c.width + kPanelWidth) << size;
        EXPECT_EQ(window.height, c.height) << size;
        const RgbImage picture = lab.settled();
        ASSERT_EQ(picture.width, c.width + kPanelWidth) << size;
        // The panel's opaque background, the strip's commonest colour, fills most of it, its text the rest.
        std::map<std::uint32_t, long> colours;
        for (int y = 0; y < c.height; ++y)
            for (int x = c.width; x < picture.width; ++x) {
                const std::uint8_t* p = picture.at(x, y);
                ++colours[std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]];
            }
        const auto commonest = std::max_element(
            colours.begin(), colours.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        const std::uint8_t background[3] = {std::uint8_t(commonest->first >> 16),
                                            std::uint8_t(commonest->first >> 8),
                                            std::uint8_t(commonest->first)};
        const long backgroundPixels = commonest->second;
        const long otherPixels = static_cast<long>(c.height) * kPanelWidth - backgroundPixels;
        EXPECT_NE(commonest->first, 0u) << size << ": the strip is the clear colour, no panel";
        EXPECT_GT(backgroundPixels, static_cast<long>(c.height) * kPanelWidth / 2) << size;
        EXPECT_GT(otherPixels, 10000) << size << ": the panel's lines are not drawn";
        // A scroll bar would run down the strip's right edge, inside its one-pixel border, where
        // only a separator line crosses otherwise.
        int run = 0, longestRun = 0;
        for (int y = 4; y < c.height - 4; ++y) {
            run = std::memcmp(picture.at(picture.width - 5, y), background, 3) != 0 ? run + 1 : 0;
            longestRun = std::max(longestRun, run);
        }
        if (c.fits)
            EXPECT_LT(longestRun, 4) << size << ": the panel scrolls";
        else
            EXPECT_GT(longestRun, c.height / 2) << size << ": no scroll bar where the panel cannot fit";
    }
}

// Keys are the lab's wherever the pointer is: over the panel, after a click on it, a key changes
// the view and Esc quits.
TEST(LabProgram, KeysWorkWithThePointerOverThePanelAndEscapeThereQuits) {
    DemoSandbox sandbox;
    LiveLab lab(sandbox, {});
    ASSERT_TRUE(lab.ok()) << lab.err();
    const RgbImage frame = lab.pausedPicture();
    ASSERT_TRUE(lab.click(800 + kPanelWidth / 2, 590));  // the panel's empty bottom
    ASSERT_TRUE(lab.key("v"));
    EXPECT_TRUE(
        lab.waitFor([&](const RgbImage& now) { return sceneDifference(now, frame, 800) > 1000; }, 30.0))
        << "V over the panel did not change the view";
    ASSERT_TRUE(lab.key("Escape"));
    ASSERT_TRUE(lab.process().waitFor(30.0)) << "Esc over the panel did not quit";
    EXPECT_EQ(lab.process().exitCode(), 0) << lab.err();
}

TEST(LabProgram, EscapeAndClosingTheWindowBothEndWithStatusZero) {
    // Each way of ending gets its own lab and sandbox, since the first one ends the process.
    for (const bool escape : {true, false}) {
        DemoSandbox sandbox;
        LiveLab lab(sandbox, {});
        ASSERT_TRUE(lab.ok()) << lab.err();
        // The gtest macros are written so that an if and else without braces pair up as they look.
        if (escape)
            ASSERT_TRUE(lab.key("Escape"));
        else
            lab.requestClose();
        ASSERT_TRUE(lab.process().waitFor(30.0)) << (escape ? "Escape" : "close");
        EXPECT_EQ(lab.process().exitCode(), 0) << (escape ? "Escape" : "close") << "\n" << lab.err();
    }
}

TEST(LabProgram, AMissingTextureIsLoggedAsTheDemoLogsItAndTheLabDrawsOn) {
    DemoSandbox sandbox;
    // Removed from the sandbox before the lab starts, so the file is already missing when the
    // textures are loaded.
    std::remove(sandbox.data("scene_env.tga").c_str());
    const Capture run = capture(sandbox, {"--hide-panel"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.picture.ok());
    // The log is compared whole, so this must be the only failure logged, with the path written as
    // the program itself gives it.
    EXPECT_EQ(sandbox.logText(), "Error Message : Texture File Not Found :  ./data/scene_env.tga\n");
}

// Refused by the tool's checks, or crashing the model library in its child: either way the lab
// draws every frame with the shipped cubes, saves the picture, and fails so a script can tell.
TEST(LabProgram, ABadCubeFileGivesOneLineTheShippedCubesAreDrawnAndTheRunFails) {
    struct BadCase {
        const char* file;
        const char* line;
    };
    const BadCase cases[] = {
        {"bad.obj",
         "lumivane-lab: bad.obj:3: face corner 3 refers to vertex 9, but the file has only 2 vertices; the "
         "shipped cubes stay\n"},
        {"segfault.mdl",
         "lumivane-lab: segfault.mdl: the model library crashed reading it (signal 11, segmentation fault); "
         "nothing was written; the shipped cubes stay\n"},
        {"abort.lwo",
         "lumivane-lab: abort.lwo: the model library crashed reading it (signal 6, aborted); "
         "nothing was written; the shipped cubes stay\n"},
        {"loop.lws",
         "lumivane-lab: loop.lws: gave up after 1 s of reading (--import-timeout SECS allows more); "
         "the shipped cubes stay\n"},
    };
    DemoSandbox sandbox;
    writeFile(sandbox.file("bad.obj"), "v 0 0 0\nv 1 0 0\nf 1 2 9\n");
    for (const char* damaged : {"segfault.mdl", "abort.lwo", "loop.lws"})
        writeFile(sandbox.file(damaged),
                  readFile(std::string(LUMIVANE_SOURCE_DIR) + "/tests/data/damaged/" + damaged));
    const Capture shipped = capture(sandbox, {"--hide-panel"});
    ASSERT_TRUE(shipped.picture.ok());
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.file);
        const Capture bad = capture(sandbox, {"--hide-panel", "--import-timeout", "1", "--cube", c.file});
        EXPECT_EQ(bad.exitCode, 1) << bad.err;
        EXPECT_EQ(bad.err.find(c.line), 0u) << bad.err;
        EXPECT_EQ(bad.err.find('\n'), bad.err.size() - 1) << "not one line:\n" << bad.err;
        ASSERT_TRUE(bad.picture.ok());
        EXPECT_EQ(differingPixels(bad.picture, shipped.picture), 0);
    }
}

TEST(LabProgram, AModelInAnyFormatTheToolReadsReplacesBothCubesWithTheToolsReport) {
    struct ModelCase {
        const char* file;
        const char* text;
    };
    const ModelCase cases[] = {{"box.obj", kQuadBox}, {"tetrahedron.stl", kTetrahedronStl}};
    DemoSandbox sandbox;
    const Capture shipped = capture(sandbox, {"--hide-panel"});
    ASSERT_TRUE(shipped.picture.ok());
    for (const ModelCase& c : cases) {
        writeFile(sandbox.file(c.file), c.text);
        const Capture model = capture(sandbox, {"--hide-panel", "--cube", c.file});
        ASSERT_EQ(model.exitCode, 0) << c.file << "\n" << model.err;
        EXPECT_EQ(model.err, "") << c.file;
        EXPECT_NE(model.out.find(std::string(c.file) + ": changed: "), std::string::npos) << model.out;
        ASSERT_TRUE(model.picture.ok()) << c.file;
        EXPECT_GT(differingPixels(model.picture, shipped.picture), 2000) << c.file;

        // What convert wrote, placed as the lab places a caster (--center --scale-to 2), the lab loads
        // as it is: nothing is changed about it, nothing drawn otherwise.
        setImportProgram(LUMIVANE_IMPORT_BINARY);
        convertOptions fitted;
        fitted.place.center = true;
        fitted.place.scaleTo = 2.0;
        convertResult converted;
        std::string error;
        ASSERT_TRUE(convertModelFile(sandbox.file(c.file), fitted, converted, error)) << error;
        writeFile(sandbox.file("converted.obj"), converted.objText);
        const Capture again = capture(sandbox, {"--hide-panel", "--cube", "converted.obj"});
        ASSERT_EQ(again.exitCode, 0) << again.err;
        EXPECT_EQ(again.out.find(": changed: "), std::string::npos) << again.out;
        ASSERT_TRUE(again.picture.ok());
        EXPECT_EQ(differingPixels(again.picture, model.picture), 0) << c.file;
    }
}

// A box of side `side` whose lowest corner is at (low, low, low), its faces quads wound outward.
std::string boxObj(double low, double side) {
    std::string text;
    for (int corner = 0; corner < 8; ++corner) {
        const double x = low + side * ((corner == 1 || corner == 2 || corner == 5 || corner == 6) ? 1 : 0);
        const double y = low + side * ((corner == 2 || corner == 3 || corner == 6 || corner == 7) ? 1 : 0);
        const double z = low + side * (corner >= 4 ? 1 : 0);
        text += "v " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + "\n";
    }
    return text + "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 4 8 7 3\nf 1 5 8 4\nf 2 3 7 6\n";
}

// A caster model is fitted to the orbit as convert --center --scale-to 2 fits it, and the lab says
// so: a box 20 across far from the origin draws exactly as a box 2 across about it. Kept as it is,
// it draws otherwise.
TEST(LabProgram, ACasterModelIsPlacedAsConvertCentersAndScalesItUnlessItKeepsItsPlacement) {
    DemoSandbox sandbox;
    writeFile(sandbox.file("far.obj"), boxObj(30.0, 20.0));
    writeFile(sandbox.file("fitted.obj"), boxObj(-1.0, 2.0));
    const Capture fitted = capture(sandbox, {"--hide-panel", "--cube", "fitted.obj"});
    const Capture far = capture(sandbox, {"--hide-panel", "--cube", "far.obj"});
    const Capture kept = capture(sandbox, {"--hide-panel", "--cube", "far.obj", "--keep-placement"});
    for (const Capture* run : {&fitted, &far, &kept}) {
        ASSERT_EQ(run->exitCode, 0) << run->err;
        ASSERT_TRUE(run->picture.ok());
    }
    EXPECT_NE(far.out.find("far.obj: placed as convert --center --scale-to 2 places it (--keep-placement "
                           "keeps its own place and size)\n"),
              std::string::npos)
        << far.out;
    EXPECT_NE(far.out.find("far.obj: changed: scaled by 0.1 so the largest side is 2 (it was 20)"),
              std::string::npos)
        << far.out;
    EXPECT_EQ(differingPixels(far.picture, fitted.picture), 0);

    EXPECT_EQ(kept.out.find("placed as"), std::string::npos) << kept.out;
    EXPECT_EQ(kept.out.find("scaled by"), std::string::npos) << kept.out;
    EXPECT_GT(differingPixels(kept.picture, fitted.picture), 2000);
}

// The line for a refused file names the shipped model that stays in its own number.
TEST(LabProgram, ARefusedModelSaysWhyAndWhichShippedOneStays) {
    struct SlotCase {
        const char* option;
        const char* stays;
    };
    const SlotCase cases[] = {
        {"--cube", "the shipped cubes stay"},
        {"--pyramid", "the shipped pyramids stay"},
        {"--floor", "the shipped floor stays"},
    };
    DemoSandbox sandbox;
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(c.option);
        const Capture run = capture(sandbox, {"--hide-panel", c.option, "absent.obj"}, 1);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err,
                  std::string("lumivane-lab: absent.obj: cannot be opened: No such file or directory; ") +
                      c.stays + "\n");
    }
}

TEST(LabProgram, ComparePrintsEveryMethodWritesTheCsvAndThePicturesOrOneLineWhenItCannot) {
    DemoSandbox sandbox;
    PrivateXvfb xvfb;
    ASSERT_TRUE(xvfb.ok());
    TempDir outputs;
    const std::vector<std::string> compare = {labBinary(), "--compare", "--frames",           "1",
                                              "--size",    "320x240",   "--compare-pictures", outputs.path()};
    std::vector<std::string> args = compare;
    args.insert(args.end(), {"--compare-csv", outputs.file("table.csv")});
    ChildProcess lab(args, sandbox.path(), labEnvironment(xvfb.display()), outputs.file("out"),
                     outputs.file("err"));
    ASSERT_TRUE(lab.waitFor(120.0));
    ASSERT_EQ(lab.exitCode(), 0) << readFile(outputs.file("err"));
    const std::string out = readFile(outputs.file("out"));
    const std::string csv = readFile(outputs.file("table.csv"));
    EXPECT_NE(out.find("| method | hard agreement % |"), std::string::npos) << out;
    EXPECT_EQ(csv.rfind("method,hard_agreement,", 0), 0u) << csv;
    for (const char* name : {"none", "demo", "silhouette", "depth-fail", "shadow-map", "ray-traced",
                             "jittered", "pcss", "ray-soft"}) {
        EXPECT_NE(out.find(std::string("| ") + name + " |"), std::string::npos) << name;
        EXPECT_NE(csv.find(std::string("\"") + name + "\","), std::string::npos) << name;
        for (const char* suffix : {".png", "-error.png"}) {
            const LabPicture picture = readPicture(outputs.file(std::string("compare-") + name + suffix));
            ASSERT_TRUE(picture.ok()) << name << suffix;
            EXPECT_EQ(picture.width, 320);
            EXPECT_EQ(picture.height, 240);
        }
    }

    args = compare;
    args.insert(args.end(), {"--compare-csv", "no/such/dir/table.csv"});
    ChildProcess unwritable(args, sandbox.path(), labEnvironment(xvfb.display()), outputs.file("out2"),
                            outputs.file("err2"));
    ASSERT_TRUE(unwritable.waitFor(120.0));
    EXPECT_EQ(unwritable.exitCode(), 1);
    const std::string err = readFile(outputs.file("err2"));
    EXPECT_EQ(err, "lumivane-lab: no/such/dir/table.csv: cannot be written\n");
}
