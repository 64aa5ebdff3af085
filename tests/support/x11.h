#pragma once
// Looking at and talking to a real program's window on a (private) X display: find it by title,
// read its geometry and pixels, drive the pointer with xdotool, close it as a window manager would.

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

struct WindowGeometry {
    int x = 0, y = 0, width = 0, height = 0;  // client area, root-relative
};

struct RgbImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // rows top to bottom, 3 bytes a pixel
    const std::uint8_t* at(int x, int y) const { return &rgb[3 * (static_cast<size_t>(y) * width + x)]; }
};

class XConnection {
public:
    explicit XConnection(const std::string& display);
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    Display* get() const { return display_; }
    bool ok() const { return display_ != nullptr; }

    // The first window whose name is `title`, waiting up to `seconds` for it to be mapped; 0 if none.
    Window waitForWindow(const std::string& title, double seconds) const;
    std::string windowName(Window window) const;
    WindowGeometry geometry(Window window) const;
    RgbImage grab(Window window) const;
    // WM_DELETE_WINDOW, the way a window manager asks a program to close its window.
    void requestClose(Window window) const;

private:
    Display* display_ = nullptr;
};

// Runs xdotool with `arguments` against `display`; true when it exits 0.
bool xdotool(const std::string& display, const std::string& arguments);
