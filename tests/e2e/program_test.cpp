// The real program left running under a private X server: a minute of frames (some thousands at
// llvmpipe's pace) with Mesa reporting every GL error it sees on standard error, which the test
// reads; and a run without "./data/scene_env.tga", which logs its record and draws on.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/demoRun.h"
#include "tests/support/files.h"

namespace {

// Mesa writes "Mesa: User error: GL_INVALID_ENUM in glEnable(...)" for every GL error when
// MESA_DEBUG is set; the program itself never asks for errors.
const char* const kMesaReportsErrors = "MESA_DEBUG=1";

bool mentionsGlError(const std::string& text) {
    return text.find("Mesa: User error") != std::string::npos ||
           text.find("GL_INVALID") != std::string::npos ||
           text.find("GL_OUT_OF_MEMORY") != std::string::npos || text.find("GL_STACK_") != std::string::npos;
}

}  // namespace

TEST(Program, RunsAMinuteOfFramesWithoutAGlErrorOrACrash) {
    DemoSandbox sandbox;
    DemoRun run(sandbox.path(), {}, {kMesaReportsErrors});
    ASSERT_TRUE(run.serverOk());
    ASSERT_NE(run.waitForWindow(60.0), 0u) << "no window; stderr:\n" << run.standardError();

    // Twelve looks, five seconds apart: the picture changes every time and the process lives on.
    std::string why;
    EXPECT_TRUE(run.keepsDrawing(13, 5.0, why)) << why << "\nstderr:\n" << run.standardError();

    EXPECT_FALSE(mentionsGlError(run.standardError())) << run.standardError();
    EXPECT_EQ(run.standardOutput(), "");
    EXPECT_EQ(sandbox.logText(), "");
    EXPECT_TRUE(run.closeWindow(30.0));
    EXPECT_EQ(run.process().exitCode(), 0);
}

TEST(Program, MissingEnvTextureIsLoggedAndTheDemoDrawsOn) {
    DemoSandbox sandbox;
    std::remove(sandbox.data("scene_env.tga").c_str());
    DemoRun run(sandbox.path(), {}, {kMesaReportsErrors});
    ASSERT_TRUE(run.serverOk());
    ASSERT_NE(run.waitForWindow(60.0), 0u) << "no window; stderr:\n" << run.standardError();

    std::string why;
    EXPECT_TRUE(run.keepsDrawing(4, 1.0, why)) << why;
    // Two blanks before the path: one ends the message, one separates it from the detail.
    EXPECT_EQ(sandbox.logText(), "Error Message : Texture File Not Found :  ./data/scene_env.tga\n");
    EXPECT_EQ(run.standardOutput(), "");
    EXPECT_FALSE(mentionsGlError(run.standardError())) << run.standardError();
    EXPECT_TRUE(run.closeWindow(30.0));
    EXPECT_EQ(run.process().exitCode(), 0);
}
