/*
 * Starts a program with fork and exec and keeps its exit status. waitpid hands a status out once,
 * so reap() stores it and sets ended_; running() polls for it, waitFor() repeats that poll, and
 * terminate() builds on both.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& workingDir,
                           const std::vector<std::string>& extraEnv, const std::string& stdoutPath,
                           const std::string& stderrPath) {
    pid_ = fork();
    if (pid_ != 0) return;
    // The kernel kills the child if the parent dies first, when no destructor would run.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (chdir(workingDir.c_str()) != 0) _exit(126);
    // Opened after chdir, so relative output paths start at workingDir.
    const int out = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0) _exit(126);
    dup2(out, 1);
    dup2(err, 2);
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    // "NAME=value" sets a variable; a bare "NAME" removes it.
    for (const std::string& assignment : extraEnv) {
        // putenv keeps the pointer itself; extraEnv stays alive until exec replaces the process.
        if (assignment.find('=') == std::string::npos)
            unsetenv(assignment.c_str());
        else
            putenv(const_cast<char*>(assignment.c_str()));
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Returns only on failure; 127 is also the shell's code for a command not found.
    execvp(args[0], args.data());
    _exit(127);
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !ended_) terminate();
}

void ChildProcess::reap(int status) {
    ended_ = true;
    // exit(3) gives 3, death by SIGKILL (9) gives 137.
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool ChildProcess::running() {
    if (pid_ <= 0 || ended_) return false;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs.
    if (waitpid(pid_, &status, WNOHANG) == pid_) reap(status);
    return !ended_;
}

bool ChildProcess::waitFor(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void ChildProcess::terminate() {
    if (!running()) return;
    kill(pid_, SIGTERM);
    if (waitFor(5.0)) return;
    kill(pid_, SIGKILL);
    int status = 0;
    // Blocks without a deadline, as SIGKILL can't be caught or ignored.
    if (waitpid(pid_, &status, 0) == pid_) reap(status);
}

std::string lumivaneBinary() { return LUMIVANE_BINARY; }
