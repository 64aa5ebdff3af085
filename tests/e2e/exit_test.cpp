// Closing the window ends the program the normal way: exit status 0, after the static objects
// have been destroyed. The error log is a static stream, so its file descriptor being closed, after
// the window was closed and before the process ends, shows that the destructors ran; a process
// that left through _exit, quick_exit or a signal never closes it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "tests/support/demoRun.h"
#include "tests/support/files.h"

namespace {

// One system call of the traced program, as strace -f -ttt prints it.
struct TracedCall {
    long pid = 0;
    double time = 0.0;
    std::string text;  // "close(3) = 0"
};

std::vector<TracedCall> readTrace(const std::string& path) {
    std::vector<TracedCall> calls;
    std::ifstream in(path);
    static const std::regex line(R"(^(\d+)\s+(\d+\.\d+)\s+(.*)$)");
    for (std::string text; std::getline(in, text);) {
        std::smatch m;
        if (std::regex_match(text, m, line)) calls.push_back({std::stol(m[1]), std::stod(m[2]), m[3]});
    }
    return calls;
}

double wallClockSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool strace_available() { return std::system("strace -V >/dev/null 2>&1") == 0; }

}  // namespace

TEST(Exit, ClosingTheWindowEndsWithStatusZeroAfterTheStaticDestructors) {
    if (!strace_available()) GTEST_SKIP() << "strace is not installed";
    DemoSandbox sandbox;
    // A record in the log, so there is something that must have reached the file at exit.
    std::filesystem::remove(sandbox.data("scene_env.tga"));
    TempDir traceDir;
    const std::string tracePath = traceDir.file("trace.txt");
    // LeakSanitizer stops the world with ptrace, which strace already holds: leave leaks to the
    // memory test (the setting means nothing to a program built without the sanitizers).
    DemoRun run(
        sandbox.path(),
        {"strace", "-f", "-ttt", "-qq", "-o", tracePath, "-e", "trace=openat,open,close,write,exit_group"},
        {"ASAN_OPTIONS=detect_leaks=0:detect_odr_violation=0"});
    ASSERT_TRUE(run.serverOk());
    ASSERT_NE(run.waitForWindow(60.0), 0u) << "no window; stderr:\n" << run.standardError();
    std::string why;
    ASSERT_TRUE(run.keepsDrawing(2, 0.5, why)) << why;

    const double closeRequested = wallClockSeconds();
    ASSERT_TRUE(run.closeWindow(30.0)) << "still running after its window was closed";
    EXPECT_EQ(run.process().exitCode(), 0);
    EXPECT_EQ(sandbox.logText(), "Error Message : Texture File Not Found :  ./data/scene_env.tga\n");

    const std::vector<TracedCall> calls = readTrace(tracePath);
    ASSERT_FALSE(calls.empty()) << "no trace in " << tracePath;
    const long mainPid = calls.front().pid;

    static const std::regex logOpen(R"re(^open(at)?\(.*"\./logs/runtime_error_log\.txt".*\) = (\d+)$)re");
    std::size_t openAt = calls.size();
    std::string fd;
    for (std::size_t i = 0; i < calls.size() && openAt == calls.size(); ++i) {
        std::smatch m;
        if (std::regex_match(calls[i].text, m, logOpen)) {
            openAt = i;
            fd = m[2];
        }
    }
    ASSERT_LT(openAt, calls.size()) << "the error log was never opened";

    std::size_t closedAt = calls.size();
    for (std::size_t i = openAt + 1; i < calls.size() && closedAt == calls.size(); ++i)
        if (calls[i].text.rfind("close(" + fd + ")", 0) == 0) closedAt = i;
    ASSERT_LT(closedAt, calls.size()) << "the error log (fd " << fd << ") was never closed";
    EXPECT_GE(calls[closedAt].time, closeRequested) << "the error log was closed before the window was";
    EXPECT_EQ(calls[closedAt].pid, mainPid) << "closed by another thread";

    std::size_t exitAt = calls.size();
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i].pid == mainPid && calls[i].text.rfind("exit_group(", 0) == 0) exitAt = i;
    ASSERT_LT(exitAt, calls.size()) << "the main thread never called exit_group";
    EXPECT_EQ(calls[exitAt].text.rfind("exit_group(0)", 0), 0u) << calls[exitAt].text;
    EXPECT_LT(closedAt, exitAt) << "the error log was closed after the process ended";
}
