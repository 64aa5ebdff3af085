// The real program's window: its title, size and place on a private X server, and what happens when
// there is no window to be had.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/x11.h"
#include "tests/support/xvfb.h"

namespace {

const char* const kTitle =
    "Lumivane - LMB controls cube, RMB/MMB controls floor, hold ALT to move around view";

}  // namespace

TEST(Window, OpensAt800x600AtOneHundredOneHundredWithItsTitle) {
    PrivateXvfb xvfb;
    ASSERT_TRUE(xvfb.ok()) << xvfb.error();
    DemoSandbox sandbox;
    ChildProcess program({lumivaneBinary()}, sandbox.path(), {"DISPLAY=" + xvfb.display()},
                         sandbox.file("stdout.txt"), sandbox.file("stderr.txt"));
    XConnection x(xvfb.display());
    ASSERT_TRUE(x.ok());

    const Window window = x.waitForWindow(kTitle, 30.0);
    ASSERT_NE(window, 0u) << "no window titled exactly \"" << kTitle
                          << "\"; stderr: " << readFile(sandbox.file("stderr.txt"));
    EXPECT_EQ(x.windowName(window), kTitle);
    const WindowGeometry g = x.geometry(window);
    EXPECT_EQ(g.width, 800);
    EXPECT_EQ(g.height, 600);
    EXPECT_EQ(g.x, 100);
    EXPECT_EQ(g.y, 100);
    EXPECT_TRUE(program.running());
}

// Without a display, or on a display that cannot give us an OpenGL visual, the program says so in
// one line on standard error and fails at once: no hang, no crash.
TEST(Window, WithoutAUsableDisplayExitsNonZeroWithOneLine) {
    struct Case {
        const char* name;
        bool serverWithoutGlx;
        std::vector<std::string> env;
    };
    const Case cases[] = {
        {"DISPLAY unset", false, {"DISPLAY"}},
        {"DISPLAY names no server", false, {"DISPLAY=:4999"}},
        {"server without OpenGL", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<PrivateXvfb> xvfb;
        std::vector<std::string> env = c.env;
        if (c.serverWithoutGlx) {
            xvfb = std::make_unique<PrivateXvfb>(1024, 768, std::vector<std::string>{"-extension", "GLX"});
            ASSERT_TRUE(xvfb->ok()) << xvfb->error();
            env.push_back("DISPLAY=" + xvfb->display());
        }
        DemoSandbox sandbox;
        ChildProcess program({lumivaneBinary()}, sandbox.path(), env, sandbox.file("stdout.txt"),
                             sandbox.file("stderr.txt"));
        ASSERT_TRUE(program.waitFor(30.0)) << "still running";
        EXPECT_EQ(program.exitCode(), 1);
        const std::string err = readFile(sandbox.file("stderr.txt"));
        EXPECT_EQ(err.rfind("lumivane: cannot open the window (", 0), 0u) << err;
        EXPECT_NE(err.find("; it needs an X server (without a screen, a virtual one such as Xvfb) with a "
                           "double-buffered RGBA visual with depth and stencil buffers\n"),
                  std::string::npos)
            << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "more than one line: " << err;
        EXPECT_EQ(readFile(sandbox.file("stdout.txt")), "");
    }
}

// Any other fatal error of freeglut's (here a malformed option of its own, which it finds before it
// looks for a display) is told in freeglut's words, not as a missing display.
TEST(Window, AnyOtherFreeglutErrorGivesItsOwnReasonInOneLine) {
    struct Case {
        const char* option;
        const char* reason;  // what freeglut's words must mention
    };
    const Case cases[] = {{"-display", "-display"}, {"-geometry", "-geometry"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        DemoSandbox sandbox;
        ChildProcess program({lumivaneBinary(), c.option}, sandbox.path(), {"DISPLAY"},
                             sandbox.file("stdout.txt"), sandbox.file("stderr.txt"));
        ASSERT_TRUE(program.waitFor(30.0)) << "still running";
        EXPECT_EQ(program.exitCode(), 1);
        const std::string err = readFile(sandbox.file("stderr.txt"));
        EXPECT_EQ(err.rfind("lumivane: ", 0), 0u) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        EXPECT_EQ(err.find("cannot open the window"), std::string::npos) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "not one line: " << err;
        EXPECT_EQ(readFile(sandbox.file("stdout.txt")), "");
    }
}
