// The real program's memory over a few hundred frames of use: ALT drags with each button, plain
// clicks, resizes down to one pixel and back, then closing the window. In the ordinary build it
// runs under valgrind memcheck, whose suppressions (tests/valgrind.supp) cover only what the GL,
// X and GLUT libraries do on their own: any error in our code, or any block our code allocated and
// lost, fails. In the sanitizer build the program is itself instrumented, so it runs as it is;
// AddressSanitizer and LeakSanitizer end it with a non-zero status and a report on a finding.
//
// Frames are counted as the different pictures seen in the window, a lower bound on frames drawn.
// Under valgrind a frame takes about a second, so this test is slow on purpose; ctest's timeout
// is its only clock.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/demoRun.h"
#include "tests/support/files.h"
#include "tests/support/sanitizer.h"

namespace {

#ifndef LUMIVANE_UNDER_ASAN
constexpr int kValgrindErrorStatus = 99;
bool valgrindAvailable() { return std::system("valgrind --version >/dev/null 2>&1") == 0; }
#endif

// Grabs the window until `frames` different pictures have followed one another, or the process
// has ended. Returns how many were seen.
int watchFrames(DemoRun& run, int frames) {
    RgbImage previous = run.x().grab(run.window());
    int seen = 0;
    while (seen < frames && run.process().running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        RgbImage current = run.x().grab(run.window());
        if (current.width != previous.width || current.height != previous.height ||
            current.rgb != previous.rgb) {
            ++seen;
            previous = std::move(current);
        }
    }
    return seen;
}

void pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

}  // namespace

TEST(Memory, FramesDragsAndResizesLeaveNoErrorAndNoLeak) {
    DemoSandbox sandbox;
    TempDir reportDir;
    const std::string report = reportDir.file("memcheck.txt");
    std::vector<std::string> wrapper;
    std::vector<std::string> env;
#ifdef LUMIVANE_UNDER_ASAN
    // Instrumented already; the report goes to report.PID.
    env.push_back("ASAN_OPTIONS=detect_leaks=1:detect_odr_violation=0:log_path=" + report);
    env.push_back("LSAN_OPTIONS=suppressions=" + std::string(LUMIVANE_SOURCE_DIR) +
                  "/tests/lsan.supp:print_suppressions=0");
#else
    if (!valgrindAvailable()) GTEST_SKIP() << "valgrind is not installed";
    // --keep-debuginfo: Mesa unloads its driver before the leak check; without it the driver's
    // frames would be nameless and no suppression could tell them from ours.
    wrapper = {"valgrind",
               "--leak-check=full",
               "--errors-for-leak-kinds=definite",
               "--show-leak-kinds=definite",
               "--keep-debuginfo=yes",
               "--num-callers=40",
               "--error-exitcode=" + std::to_string(kValgrindErrorStatus),
               "--suppressions=" + std::string(LUMIVANE_SOURCE_DIR) + "/tests/valgrind.supp",
               "--log-file=" + report};
#endif
    DemoRun run(sandbox.path(), wrapper, env);
    ASSERT_TRUE(run.serverOk());
    ASSERT_NE(run.waitForWindow(600.0), 0u) << "no window; stderr:\n"
                                            << run.standardError() << readFile(report);

    // A few frames at the first size (the slowest under valgrind), then a smaller window for the
    // rest of the run.
    int frames = watchFrames(run, 10);
    EXPECT_TRUE(run.resize(400, 300));
    // Turn, pan and zoom with ALT held, then plain presses of each button, which move nothing.
    EXPECT_TRUE(run.altDrag(1, 200, 150, 350, 210));
    EXPECT_TRUE(run.altDrag(2, 200, 150, 100, 100));
    EXPECT_TRUE(run.altDrag(3, 200, 150, 220, 280));
    EXPECT_TRUE(xdotool(run.display(), "mousemove --window " + std::to_string(run.window()) +
                                           " 100 100 click 1 click 2 click 3"));
    frames += watchFrames(run, 60);
    // One pixel high, then one pixel in all (X has no empty windows): too small to watch, so a
    // few moments at each.
    EXPECT_TRUE(run.resize(800, 1));
    pause(3.0);
    EXPECT_TRUE(run.resize(1, 1));
    pause(3.0);
    EXPECT_TRUE(run.resize(320, 240));
    EXPECT_TRUE(run.altDrag(1, 20, 20, 300, 220, 12));
    frames += watchFrames(run, 130);
    ASSERT_TRUE(run.process().running()) << "ended early with status " << run.process().exitCode() << ":\n"
                                         << run.standardError() << readFile(report);
    EXPECT_GE(frames, 200);

    ASSERT_TRUE(run.closeWindow(600.0)) << "still running after its window was closed";
    const std::string findings =
        readFile(report) + readFile(report + "." + std::to_string(run.process().pid()));
    EXPECT_EQ(run.process().exitCode(), 0) << findings;
#ifdef LUMIVANE_UNDER_ASAN
    EXPECT_EQ(findings, "");
#else
    EXPECT_TRUE(std::regex_search(findings, std::regex(R"(ERROR SUMMARY: 0 errors)"))) << findings;
    EXPECT_FALSE(std::regex_search(findings, std::regex(R"(definitely lost: [1-9])"))) << findings;
#endif
    // The totals, for whoever reads the test log.
    static const std::regex totals(
        R"(==\d+== +(ERROR SUMMARY|definitely lost|indirectly lost|possibly lost|still reachable).*)");
    for (std::sregex_iterator it(findings.begin(), findings.end(), totals), end; it != end; ++it)
        std::cout << it->str() << "\n";
    std::cout << "frames seen: at least " << frames << "\n";
    EXPECT_EQ(run.standardOutput(), "");
    EXPECT_EQ(sandbox.logText(), "");
}
