/*
 * Starts the program on a private X server, finds its window, drives it with xdotool and watches
 * its picture by grabbing the window again and again. The constructor builds the X connection and
 * the child process only once the server is up, so serverOk() has to hold before the other calls.
 * waitForWindow() then stores the window id that the drawing check, the drags, the resizes and the
 * close request all use.
 */
#include "tests/support/demoRun.h"
#include "tests/support/sanitizer.h"

#include <glob.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

const char* const kLumivaneTitle =
    "Lumivane - LMB controls cube, RMB/MMB controls floor, hold ALT to move around view";

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// LeakSanitizer reports when the process exits, after Mesa has unloaded its GL driver: the
// driver's blocks then come from an unknown module that no suppression can name. Loaded before
// the program starts, the driver stays mapped to the end.
std::vector<std::string> keepGlDriverLoaded() {
#ifdef LUMIVANE_UNDER_ASAN
    for (const char* pattern :
         {"/usr/lib/*/dri/swrast_dri.so", "/usr/lib64/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so"}) {
        // The path is copied out before globfree releases the match list it points into. The first
        // pattern with a match wins.
        glob_t found{};
        const bool any = glob(pattern, 0, nullptr, &found) == 0 && found.gl_pathc > 0;
        const std::string path = any ? found.gl_pathv[0] : "";
        globfree(&found);
        if (any) return {"LD_PRELOAD=" + path};
    }
#endif
    return {};
}

DemoRun::DemoRun(const std::string& workingDir, const std::vector<std::string>& wrapper,
                 const std::vector<std::string>& extraEnv) {
    // Without a server both x_ and program_ stay null, which serverOk() reports through x_.
    if (!xvfb_.ok()) return;
    x_ = std::make_unique<XConnection>(xvfb_.display());
    std::vector<std::string> argv = wrapper;
    argv.push_back(lumivaneBinary());
    std::vector<std::string> env = keepGlDriverLoaded();
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    env.push_back("DISPLAY=" + xvfb_.display());
    program_ = std::make_unique<ChildProcess>(argv, workingDir, env, outputs_.file("stdout.txt"),
                                              outputs_.file("stderr.txt"));
}

Window DemoRun::waitForWindow(double seconds) {
    if (!serverOk()) return 0;
    // A window found earlier is kept in window_, so a second call returns it without waiting.
    const double deadline = monotonicSeconds() + seconds;
    // Poll in short steps so a program that dies early is noticed at once.
    while (window_ == 0 && program_->running() && monotonicSeconds() < deadline)
        window_ = x_->waitForWindow(kLumivaneTitle, 0.2);
    return window_;
}

bool DemoRun::keepsDrawing(int changes, double intervalSeconds, std::string& why, double patienceSeconds) {
    if (window_ == 0) {
        why = "no window";
        return false;
    }
    // Each picture is compared with the last one that counted as a change, not with the last one
    // grabbed. The patience starts afresh for every change, after the interval: 3 changes at 0.5 s
    // with 30 s of patience can take a little over 91 s before failing.
    RgbImage previous = x_->grab(window_);
    for (int i = 0; i < changes; ++i) {
        std::this_thread::sleep_for(std::chrono::duration<double>(intervalSeconds));
        // A loaded machine may take a while for a frame (the first one compiles shaders): wait
        // for a change up to the patience, which only a program that stopped drawing exhausts.
        const double deadline = monotonicSeconds() + patienceSeconds;
        for (;;) {
            if (!program_->running()) {
                why = "the process ended with status " + std::to_string(program_->exitCode());
                return false;
            }
            RgbImage current = x_->grab(window_);
            // Tested before the comparison, since an empty picture would differ from the previous
            // one and count as a change.
            if (current.rgb.empty()) {
                why = "the window could not be read";
                return false;
            }
            if (current.width != previous.width || current.height != previous.height ||
                current.rgb != previous.rgb) {
                previous = std::move(current);
                break;
            }
            if (monotonicSeconds() > deadline) {
                why = "the picture stopped changing after " + std::to_string(i) + " changes";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    return true;
}

bool DemoRun::closeWindow(double seconds) {
    // With no window nothing is requested, and the call just waits for the process to end by
    // itself.
    if (window_ != 0 && program_->running()) x_->requestClose(window_);
    return program_->waitFor(seconds);
}

bool DemoRun::altDrag(int button, int x0, int y0, int x1, int y1, int steps) {
    const std::string w = std::to_string(window_);
    // The whole drag goes into one xdotool command, so ALT and the button stay down across all the
    // moves.
    std::string command = "mousemove --window " + w + " " + std::to_string(x0) + " " + std::to_string(y0) +
                          " keydown alt mousedown " + std::to_string(button);
    for (int s = 1; s <= steps; ++s) {
        // Multiplying before dividing keeps the integer steps even and lands the last one exactly
        // on the end point: from 200 to 350 in 8 steps, the first x is 200 + 150 * 1 / 8 = 218 and
        // the last is 350.
        const int x = x0 + (x1 - x0) * s / steps;
        const int y = y0 + (y1 - y0) * s / steps;
        command +=
            " mousemove --window " + w + " " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.02";
    }
    command += " mouseup " + std::to_string(button) + " keyup alt";
    return xdotool(display(), command);
}

bool DemoRun::resize(int width, int height) {
    return xdotool(display(), "windowsize " + std::to_string(window_) + " " + std::to_string(width) + " " +
                                  std::to_string(height));
}

std::set<std::string> listTree(const std::string& root) {
    std::set<std::string> paths;
    std::error_code ignored;
    // Errors go to `ignored` instead of throwing, so a root that can't be opened gives an empty
    // set.
    for (auto it =
             fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        std::string relative = fs::relative(it->path(), root, ignored).string();
        if (it->is_directory(ignored)) relative += "/";
        paths.insert(relative);
    }
    return paths;
}
