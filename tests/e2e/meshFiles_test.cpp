// The real program and its files: a broken mesh is named on standard output with its line and the
// scene goes on without it; the error log is emptied at every start; without logs/ nothing is
// written anywhere.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/demoRun.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

constexpr double kWindowSeconds = 60.0;
constexpr double kCloseSeconds = 30.0;

// Leaks are the memory test's business; here a sanitizer build must end with the program's own
// status (the setting means nothing to a program built without the sanitizers).
const std::vector<std::string> kEnvironment = {"ASAN_OPTIONS=detect_leaks=0:detect_odr_violation=0"};

// Starts the program in `dir`, sees it draw a few frames and closes its window; false with the
// reason when any of that fails.
testing::AssertionResult runAndClose(DemoRun& run) {
    if (!run.serverOk()) return testing::AssertionFailure() << "no private X server";
    if (run.waitForWindow(kWindowSeconds) == 0)
        return testing::AssertionFailure() << "no window; stderr: " << run.standardError();
    std::string why;
    if (!run.keepsDrawing(3, 0.5, why)) return testing::AssertionFailure() << "stopped drawing: " << why;
    if (!run.closeWindow(kCloseSeconds)) return testing::AssertionFailure() << "did not end after the close";
    if (run.process().exitCode() != 0)
        return testing::AssertionFailure() << "exit status " << run.process().exitCode();
    return testing::AssertionSuccess();
}

int wordCount(const std::string& text, const std::string& word) {
    std::istringstream in(text);
    int count = 0;
    for (std::string w; in >> w;) count += w == word;
    return count;
}

}  // namespace

TEST(MeshFiles, ABrokenMeshIsNamedWithItsLineAndTheSceneRunsOn) {
    DemoSandbox sandbox;
    // The first face of the pyramid refers to a vertex the file does not have.
    std::string text = readFile(sandbox.data("scene_pyramid.obj"));
    const std::size_t face = text.find("\nf ");
    ASSERT_NE(face, std::string::npos);
    const std::size_t firstNumber = face + 3;
    text.replace(firstNumber, text.find('/', firstNumber) - firstNumber, "999");
    writeFile(sandbox.data("scene_pyramid.obj"), text);
    const int line =
        2 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(face), '\n'));
    const std::string expected = "Error : ./data/scene_pyramid.obj line " + std::to_string(line) +
                                 ": face corner 1 refers to vertex 999, but there are only " +
                                 std::to_string(wordCount(text, "v")) + "\n";

    DemoRun run(sandbox.path(), {}, kEnvironment);
    ASSERT_TRUE(runAndClose(run));
    // Both pyramids read the file, each says so once; the log is for textures, not meshes.
    EXPECT_EQ(run.standardOutput(), expected + expected);
    EXPECT_EQ(sandbox.logText(), "");
}

TEST(MeshFiles, ARunWithoutErrorsLeavesTheLogPresentAndEmpty) {
    DemoSandbox sandbox;
    const std::string log = sandbox.file("logs/runtime_error_log.txt");
    writeFile(log, "Error Message : Texture File Not Found :  ./data/cube.tga\n");

    DemoRun run(sandbox.path(), {}, kEnvironment);
    ASSERT_TRUE(run.serverOk());
    ASSERT_NE(run.waitForWindow(kWindowSeconds), 0u) << run.standardError();
    // Emptied when the program starts, not when it ends.
    EXPECT_TRUE(fileExists(log));
    EXPECT_EQ(readFile(log), "");
    std::string why;
    EXPECT_TRUE(run.keepsDrawing(3, 0.5, why)) << why;
    ASSERT_TRUE(run.closeWindow(kCloseSeconds));
    EXPECT_EQ(run.process().exitCode(), 0);
    EXPECT_TRUE(fileExists(log));
    EXPECT_EQ(readFile(log), "");
    EXPECT_EQ(run.standardOutput(), "");
}

TEST(MeshFiles, WithoutALogsDirectoryItRunsAndWritesNothing) {
    DemoSandbox sandbox;
    fs::remove_all(sandbox.file("logs"));
    const std::set<std::string> before = listTree(sandbox.path());

    DemoRun run(sandbox.path(), {}, kEnvironment);
    ASSERT_TRUE(runAndClose(run));
    EXPECT_EQ(listTree(sandbox.path()), before);
    EXPECT_EQ(run.standardOutput(), "");
}
