// The real program with a hostile mesh file in place of the cube's: tens of megabytes of records
// that can never make a mesh, a terabyte with nothing written, a file that grows or shrinks while
// the program reads it. Each must be refused with its one line per load (the two cubes read the
// file, so two lines) while the scene draws on, and the program's peak resident memory may exceed
// that of a run with the shipped files by no more than the file's bytes and a few megabytes.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/demoRun.h"
#include "tests/support/files.h"
#include "tests/support/sanitizer.h"

namespace {

constexpr double kWindowSeconds = 60.0;
constexpr double kCloseSeconds = 30.0;
constexpr std::size_t kMegabyte = 1u << 20;
// What a refused file may cost beyond its own bytes: a message, a page table, the allocator's noise.
[[maybe_unused]] constexpr std::size_t kSlackBytes = 8 * kMegabyte;
const std::vector<std::string> kEnvironment = {"ASAN_OPTIONS=detect_leaks=0:detect_odr_violation=0"};

// `line` repeated to at least `bytes` bytes.
std::string repeated(const std::string& line, std::size_t bytes) {
    std::string text;
    text.reserve(bytes + line.size());
    while (text.size() < bytes) text += line;
    return text;
}

// Peak resident memory of a running process, from /proc; 0 when it cannot be read.
std::size_t peakResidentBytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    return 0;
}

struct RunResult {
    bool ran = false;
    std::string why;  // when it did not
    std::size_t peakBytes = 0;
    std::string out, err;
};

// Runs the program in `sandbox`, sees it draw, reads its peak memory, closes it. `whileStarting`,
// when given, runs beside the program until the program has said `lines` lines or shown frames.
RunResult runProgram(const DemoSandbox& sandbox, int lines = 0,
                     const std::function<void(const std::atomic<bool>& stop)>& whileStarting = {}) {
    RunResult result;
    DemoRun run(sandbox.path(), {}, kEnvironment);
    std::atomic<bool> stop{false};
    std::thread beside;
    if (whileStarting) beside = std::thread([&] { whileStarting(stop); });
    const auto finish = [&](const std::string& why) {
        stop = true;
        if (beside.joinable()) beside.join();
        result.why = why;
        return result;
    };
    if (!run.serverOk()) return finish("no private X server");
    if (run.waitForWindow(kWindowSeconds) == 0) return finish("no window; stderr: " + run.standardError());
    // The loads are over once the program has said what it had to, or drawn.
    const double deadline = monotonicSeconds() + kWindowSeconds;
    const auto linesSaid = [&] {
        const std::string said = run.standardOutput();
        return std::count(said.begin(), said.end(), '\n');
    };
    while (whileStarting && monotonicSeconds() < deadline && linesSaid() < lines)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::string why;
    if (!run.keepsDrawing(3, 0.5, why)) return finish("stopped drawing: " + why);
    stop = true;
    if (beside.joinable()) beside.join();
    result.peakBytes = peakResidentBytes(run.process().pid());
    if (!run.closeWindow(kCloseSeconds)) return finish("did not end after the close");
    if (run.process().exitCode() != 0)
        return finish("exit status " + std::to_string(run.process().exitCode()));
    result.ran = true;
    result.out = run.standardOutput();
    result.err = run.standardError();
    return result;
}

// The peak of a run with the shipped files, measured once (not under the sanitizer: see below).
[[maybe_unused]] std::size_t shippedPeakBytes() {
    static const std::size_t peak = [] {
        DemoSandbox sandbox;
        const RunResult result = runProgram(sandbox);
        return result.ran ? result.peakBytes : 0;
    }();
    return peak;
}

struct HostileCase {
    const char* name;
    // Writes the file before the run (`path`), or leaves it to `beside`.
    std::function<bool(const std::string& path)> write;
    std::function<void(const std::string& path, const std::atomic<bool>& stop)> beside;
    std::size_t fileBytes;  // the most the file ever holds
    int line;               // the line both refusals name; 0 for any
    const char* says;       // part of the message; null for any
};

const std::string kFaceLine = "f 1/1/1 2/2/2 3/3/3\n";

bool writeBytes(const std::string& path, const std::string& bytes) {
    writeFile(path, bytes);
    return true;
}

std::vector<HostileCase> hostileCases() {
    const std::size_t twenty = 20 * kMegabyte;
    return {
        {"TwentyMegabytesOfFaces",
         [=](const std::string& p) { return writeBytes(p, repeated(kFaceLine, twenty)); }, nullptr, twenty, 1,
         "face corner 1 refers to vertex 1, but there are only 0"},
        {"TwentyMegabytesOfVertices",
         [=](const std::string& p) { return writeBytes(p, repeated("v 1.5 -2.25 3\n", twenty)); }, nullptr,
         twenty, 0, "no face in the file"},
        {"TwentyMegabytesOfTextureCoordinates",
         [=](const std::string& p) { return writeBytes(p, repeated("vt 0.25 0.75\n", twenty)); }, nullptr,
         twenty, 0, "no face in the file"},
        // Every record sound up to a fault on the last line: the arrays it would fill are four
        // times the file, and are never allocated.
        {"SoundToItsLastLine",
         [=](const std::string& p) {
             return writeBytes(p, "v 1 2 3\nvt 0 0\nvn 0 0 1\n" + repeated("f 1/1/1 1/1/1 1/1/1\n", twenty) +
                                      "f 1/1/1 1/1/1 1/1/2\n");
         },
         nullptr, twenty, 0, "face corner 3 refers to normal 2, but there are only 1"},
        {"ATerabyteWithNothingWritten",
         [](const std::string& p) {
             const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
             const bool sparse = fd >= 0 && ftruncate(fd, off_t{1} << 40) == 0;
             if (fd >= 0) close(fd);
             return sparse;
         },
         nullptr, 0, 1, "a zero byte: this is not a text file"},
        // Faces the whole way, so that whatever part of the file a load sees is refused.
        {"GrowsWhileItIsRead", [](const std::string& p) { return writeBytes(p, ""); },
         [=](const std::string& p, const std::atomic<bool>& stop) {
             const std::string chunk = repeated(kFaceLine, 256 * 1024);
             std::FILE* out = std::fopen(p.c_str(), "wb");
             std::size_t written = 0;
             while (out != nullptr && !stop) {
                 if (written + chunk.size() > twenty) {
                     out = std::freopen(p.c_str(), "wb", out);  // start again from nothing
                     written = 0;
                     if (out == nullptr) break;
                 }
                 std::fwrite(chunk.data(), 1, chunk.size(), out);
                 std::fflush(out);
                 written += chunk.size();
             }
             if (out != nullptr) std::fclose(out);
         },
         twenty, 0, nullptr},
        {"ShrinksWhileItIsRead",
         [=](const std::string& p) { return writeBytes(p, repeated(kFaceLine, twenty)); },
         [=](const std::string& p, const std::atomic<bool>& stop) {
             const std::string whole = repeated(kFaceLine, twenty);
             while (!stop) {
                 if (truncate(p.c_str(), 4096) != 0) return;
                 std::this_thread::sleep_for(std::chrono::milliseconds(2));
                 writeFile(p, whole);
             }
         },
         twenty, 0, nullptr},
    };
}

// Names, not bytes, in failure messages.
void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

class HostileMesh : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileMesh, IsRefusedWithItsLineWhileTheSceneDrawsOnInBoundedMemory) {
    const HostileCase& c = GetParam();
    DemoSandbox sandbox;
    const std::string target = sandbox.data("scene_cube.obj");
    if (!c.write(target)) GTEST_SKIP() << "this file system holds no sparse terabyte";

    const RunResult result =
        runProgram(sandbox, 2,
                   c.beside ? [&](const std::atomic<bool>& stop) { c.beside(target, stop); }
                            : std::function<void(const std::atomic<bool>&)>{});
    ASSERT_TRUE(result.ran) << result.why;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(sandbox.logText(), "");

    // One line for each cube.
    const std::string prefix = "Error : ./data/scene_cube.obj line ";
    std::istringstream out(result.out);
    int lines = 0;
    for (std::string line; std::getline(out, line); ++lines) {
        SCOPED_TRACE(line);
        EXPECT_EQ(line.rfind(prefix, 0), 0u);
        EXPECT_TRUE(std::regex_match(line.substr(prefix.size()), std::regex("[0-9]+: .+")));
        if (c.line != 0) {
            EXPECT_EQ(line.rfind(prefix + std::to_string(c.line) + ": ", 0), 0u);
        }
        if (c.says != nullptr) {
            EXPECT_NE(line.find(c.says), std::string::npos);
        }
    }
    EXPECT_EQ(lines, 2) << result.out;

#ifndef LUMIVANE_UNDER_ASAN  // the sanitizer's shadow memory says nothing about the program's
    const std::size_t shipped = shippedPeakBytes();
    ASSERT_GT(shipped, 0u) << "no run with the shipped files to compare with";
    std::printf("peak resident memory %.1f MB, with the shipped files %.1f MB\n",
                static_cast<double>(result.peakBytes) / kMegabyte, static_cast<double>(shipped) / kMegabyte);
    EXPECT_LE(result.peakBytes, shipped + c.fileBytes + kSlackBytes)
        << "peak " << result.peakBytes / kMegabyte << " MB against " << shipped / kMegabyte
        << " MB with the shipped files and a file of " << c.fileBytes / kMegabyte << " MB";
#endif
}

INSTANTIATE_TEST_SUITE_P(Files, HostileMesh, testing::ValuesIn(hostileCases()),
                         [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

}  // namespace
