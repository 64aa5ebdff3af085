// The asset tool has no error log of its own: run from a folder laid out like the repository root,
// as the README shows, it leaves the demo's logs/runtime_error_log.txt as it found it, whether what
// it reads is good or bad.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"

TEST(ToolErrorLog, CheckAndConvertImageLeaveTheDemosLogUntouched) {
    DemoSandbox sandbox;
    const std::string log = sandbox.file("logs/runtime_error_log.txt");
    const std::string lastRun = "Error Message : Texture File Not Found :  ./data/cube.tga\n";
    writeFile(log, lastRun);
    // A texture cut short, so check also meets a file the loader refuses.
    const std::string ceiling = readFile(sandbox.data("ceiling.tga"));
    writeFile(sandbox.data("ceiling.tga"), ceiling.substr(0, ceiling.size() - 1));

    struct ToolCase {
        const char* name;
        std::vector<std::string> args;
    };
    const ToolCase cases[] = {
        {"check of data/", {"check"}},
        {"check of a named folder", {"check", "data"}},
        {"convert-image of a good texture", {"convert-image", "data/cube.tga", "cube-copy.tga"}},
        {"convert-image of a cut texture", {"convert-image", "data/ceiling.tga", "ceiling-copy.tga"}},
        {"convert-image of a missing file", {"convert-image", "missing.png", "missing.tga"}},
    };
    for (const ToolCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv = {LUMIVANE_ASSETS_BINARY};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ChildProcess tool(argv, sandbox.path());
        ASSERT_TRUE(tool.waitFor(60.0));
        EXPECT_LT(tool.exitCode(), 128) << "ended by a signal";
        EXPECT_EQ(readFile(log), lastRun);
    }
}
