#pragma once
// A child process for tests that run a real program: its own working directory, extra environment
// variables ("NAME=value" sets one, a bare "NAME" removes it), standard output and error into
// files. Killed (and reaped) by the destructor.

#include <sys/types.h>

#include <string>
#include <vector>

class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const std::string& workingDir,
                 const std::vector<std::string>& extraEnv = {}, const std::string& stdoutPath = "/dev/null",
                 const std::string& stderrPath = "/dev/null");
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // Waits at most `seconds` for the process to end; true when it has.
    bool waitFor(double seconds);
    // Exit status once ended: the exit code, or 128 + signal number for a killed process.
    int exitCode() const { return exitCode_; }
    void terminate();  // SIGTERM, then SIGKILL after a grace period

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int exitCode_ = -1;
    void reap(int status);
};

// The lumivane program built with these tests.
std::string lumivaneBinary();
