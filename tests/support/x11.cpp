/*
 * Holds one X display connection, opened by the constructor and closed by the destructor, and uses
 * it to find, read and close a program's window. The window handle comes from waitForWindow, which
 * polls the window tree through findByName; the other calls take that handle. A failed lookup
 * comes back as 0, an empty string or an all-zero struct, so callers test the result. xdotool
 * stands apart: it runs as its own process and needs just the display's name.
 */
#include "tests/support/x11.h"

#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

// A failed open leaves display_ null, so ok() has to be checked before the calls that hand it to
// Xlib.
XConnection::XConnection(const std::string& display) { display_ = XOpenDisplay(display.c_str()); }

XConnection::~XConnection() {
    if (display_ != nullptr) XCloseDisplay(display_);
}

std::string XConnection::windowName(Window window) const {
    char* name = nullptr;
    std::string result;
    if (XFetchName(display_, window, &name) != 0 && name != nullptr) {
        result = name;
        XFree(name);
    }
    return result;
}

namespace {

// Depth-first search below `parent`, which is not itself compared. A child with the right title
// that is not viewable yet is descended into like the others, so an unmapped window is not
// returned.
Window findByName(const XConnection& x, Window parent, const std::string& title) {
    Window root = 0, parentOut = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(x.get(), parent, &root, &parentOut, &children, &count) == 0) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        XWindowAttributes attributes;
        if (x.windowName(children[i]) == title &&
            XGetWindowAttributes(x.get(), children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable)
            found = children[i];
        else
            found = findByName(x, children[i], title);
    }
    if (children != nullptr) XFree(children);
    return found;
}

}  // namespace

Window XConnection::waitForWindow(const std::string& title, double seconds) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Searching before looking at the clock gives one attempt even when `seconds` is 0.
    do {
        const Window w = findByName(*this, DefaultRootWindow(display_), title);
        if (w != 0) return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return 0;
}

WindowGeometry XConnection::geometry(Window window) const {
    WindowGeometry g;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, window, &attributes) == 0) return g;
    Window child = 0;
    // The attributes' x and y count from the parent, which may be a window manager's frame, so the
    // window's origin is translated to the root instead.
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &g.x, &g.y, &child);
    g.width = attributes.width;
    g.height = attributes.height;
    return g;
}

RgbImage XConnection::grab(Window window) const {
    RgbImage image;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, window, &attributes) == 0) return image;
    XImage* x = XGetImage(display_, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (x == nullptr) return image;
    image.width = attributes.width;
    image.height = attributes.height;
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    for (int y = 0; y < image.height; ++y)
        for (int col = 0; col < image.width; ++col) {
            const unsigned long p = XGetPixel(x, col, y);
            std::uint8_t* out = &image.rgb[3 * (static_cast<size_t>(y) * image.width + col)];
            // The fixed shifts expect 8-bit channels at bits 16, 8 and 0: pixel 0xFF8040 gives
            // 255, 128, 64.
            out[0] = static_cast<std::uint8_t>((p & x->red_mask) >> 16);
            out[1] = static_cast<std::uint8_t>((p & x->green_mask) >> 8);
            out[2] = static_cast<std::uint8_t>(p & x->blue_mask);
        }
    XDestroyImage(x);
    return image;
}

void XConnection::requestClose(Window window) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    // XSendEvent just queues the event; without the flush it could sit in the buffer while the
    // caller waits for the window to go.
    XFlush(display_);
}

bool xdotool(const std::string& display, const std::string& arguments) {
    const std::string command = "DISPLAY=" + display + " xdotool " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}
