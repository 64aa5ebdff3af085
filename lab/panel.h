#pragma once
// The lab's panel, drawn with Dear ImGui in a strip of its own right of the scene: the window is
// the scene's size plus kPanelWidth, and the scene keeps its viewport at the window's left, so no
// pixel of it is ever under the panel. Method, view, draw path, light, pause and step in one
// column; the counts, the per-pass times, the soft shadows' settings and the comparison of every
// method in the other; a line for each key across the bottom.

#include "lab/labFrame.h"
#include "lab/passTimer.h"

// The strip the panel takes, in window pixels: every line fits it at 600 pixels high.
constexpr int kPanelWidth = 600;

// Once, with the window's context current: ImGui's context and its GLUT and OpenGL 2 backends.
// No imgui.ini is read or written: the lab keeps no state between runs.
void panelInit(int width, int height);
void panelShutdown();

// Builds and draws the panel for `state` (which it may change: the method, the view, pausing) in
// the strip from state.width to state.width + kPanelWidth, as high as the window.
void panelDraw(labState& state, const labPassTimer& timer);

// Input for ImGui, in window pixels. panelMouse returns true when the event is the panel's: a press
// in its strip, or while ImGui wants the mouse (a list of a combo open, a slider held).
// panelKeyboard returns true only while a text field of the panel has the keyboard: every other key
// is the lab's, wherever the pointer is.
bool panelMouse(int button, int buttonState, int x, int y);
void panelMotion(int x, int y);
bool panelKeyboard(unsigned char key, int x, int y, bool down);
void panelSpecial(int key, int x, int y, bool down);
void panelReshape(int width, int height);

// The help lines of the keys, one a key, as the panel shows them.
extern const char* const kLabKeyHelp[];

// What the latest panelDraw laid out, in window pixels, for the tests that hold every line in view.
struct panelLayout {
    float left = 0.0f;            // the panel's window's left edge
    float scrollMaxY = 0.0f;      // more than 0: some line lies below the window, behind a scroll bar
    float countsBottom = 0.0f;    // the bottom of the counts' last row (the cap triangles)
    float columnBottoms[2] = {};  // the bottom of what each of the two columns holds
    float keysBottom = 0.0f;      // the bottom of the key list
    float tabCentres[3][2] = {};  // where a click picks each tab of the figures column
};
const panelLayout& lastPanelLayout();
