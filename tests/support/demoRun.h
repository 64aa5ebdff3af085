#pragma once
// The real program on its own private X server, run from a sandbox directory: wait for its window,
// check that it keeps drawing, drive it with xdotool, close it the way a window manager does, and
// read what it printed. Standard output and error go to a directory of their own, so they never
// count as files the program made in its sandbox.

#include <X11/Xlib.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/x11.h"
#include "tests/support/xvfb.h"

extern const char* const kLumivaneTitle;

class DemoRun {
public:
    // `wrapper` comes before the program on its command line (valgrind, setpriv, strace...).
    explicit DemoRun(const std::string& workingDir, const std::vector<std::string>& wrapper = {},
                     const std::vector<std::string>& extraEnv = {});
    DemoRun(const DemoRun&) = delete;
    DemoRun& operator=(const DemoRun&) = delete;

    bool serverOk() const { return xvfb_.ok() && x_ && x_->ok(); }
    const std::string& display() const { return xvfb_.display(); }
    XConnection& x() { return *x_; }
    ChildProcess& process() { return *program_; }

    // The program's window, waiting up to `seconds` for it; 0 when it never showed.
    Window waitForWindow(double seconds);
    Window window() const { return window_; }

    // True when the picture changes `changes` times in a row, at least `intervalSeconds` apart,
    // and the process is still running; otherwise `why` says what went wrong. A change that has
    // not come after `patienceSeconds` means the program stopped drawing.
    bool keepsDrawing(int changes, double intervalSeconds, std::string& why, double patienceSeconds = 30.0);

    // WM_DELETE_WINDOW, then waits up to `seconds` for the process to end (exit code in process()).
    bool closeWindow(double seconds);

    // Presses `button` with ALT held at (x0, y0) of the window, drags to (x1, y1) in `steps` moves
    // and lets go.
    bool altDrag(int button, int x0, int y0, int x1, int y1, int steps = 8);
    bool resize(int width, int height);

    std::string standardOutput() const { return readFile(outputs_.file("stdout.txt")); }
    std::string standardError() const { return readFile(outputs_.file("stderr.txt")); }
    std::string outputFile(const std::string& name) const { return outputs_.file(name); }

private:
    TempDir outputs_;
    PrivateXvfb xvfb_;
    std::unique_ptr<XConnection> x_;
    std::unique_ptr<ChildProcess> program_;
    Window window_ = 0;
};

// Every path under `root`, relative to it, directories with a trailing '/': compare a tree
// before and after a run to see what a program created or removed.
std::set<std::string> listTree(const std::string& root);

// The environment that keeps Mesa's GL driver loaded until a child program exits, under
// AddressSanitizer (so its leak report can name the driver); empty otherwise.
std::vector<std::string> keepGlDriverLoaded();

// Seconds on a clock that only goes forward, for polling loops.
double monotonicSeconds();
