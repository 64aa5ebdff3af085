#pragma once
// A private X server for tests that need a display: Xvfb picks a free display number itself
// (-displayfd), so parallel tests never collide. Stopped (and reaped) by the destructor.

#include <sys/types.h>

#include <string>
#include <vector>

class PrivateXvfb {
public:
    // extraArgs go after our own, so they can override them ("-extension", "GLX").
    explicit PrivateXvfb(int width = 1280, int height = 1024, const std::vector<std::string>& extraArgs = {});
    ~PrivateXvfb();
    PrivateXvfb(const PrivateXvfb&) = delete;
    PrivateXvfb& operator=(const PrivateXvfb&) = delete;

    bool ok() const { return !display_.empty(); }
    const std::string& display() const { return display_; }  // ":N"
    const std::string& error() const { return error_; }

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string error_;
};
