#pragma once
// The real lumivane-assets run as a user runs it, in a test's own folder: its exit status and what
// it wrote to stdout and stderr (kept in files there).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"

struct ToolRun {
    int exitCode;
    std::string out, err;
};

// Any command line, started in `dir`; a run that outlives the timeout fails the test.
inline ToolRun runInFolder(const TempDir& dir, const std::vector<std::string>& argv, double timeoutSeconds) {
    const std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
    ChildProcess tool(argv, dir.path(), {}, out, err);
    EXPECT_TRUE(tool.waitFor(timeoutSeconds));
    return {tool.exitCode(), readFile(out), readFile(err)};
}

inline ToolRun runTool(const TempDir& dir, const std::vector<std::string>& args,
                       double timeoutSeconds = 60.0) {
    std::vector<std::string> argv = {LUMIVANE_ASSETS_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return runInFolder(dir, argv, timeoutSeconds);
}
