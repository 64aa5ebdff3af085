#pragma once
// The lab's panel, drawn with Dear ImGui over the finished frame: method, view, draw path, light
// position, pause and step, the per-pass times, the counts, and a line for each key.

#include "lab/labFrame.h"
#include "lab/passTimer.h"

// Once, with the window's context current: ImGui's context and its GLUT and OpenGL 2 backends.
// No imgui.ini is read or written: the lab keeps no state between runs.
void panelInit(int width, int height);
void panelShutdown();

// Builds and draws the panel for `state` (which it may change: the method, the view, pausing).
void panelDraw(labState& state, const labPassTimer& timer);

// Input for ImGui. The mouse and keyboard functions return true when ImGui wants the event for
// itself (the pointer is over the panel, or a field of it takes text): the view and the lab's keys
// then leave it alone.
bool panelMouse(int button, int buttonState, int x, int y);
void panelMotion(int x, int y);
bool panelKeyboard(unsigned char key, int x, int y, bool down);
void panelSpecial(int key, int x, int y, bool down);
void panelReshape(int width, int height);

// The help lines of the keys, one a key, as the panel shows them.
extern const char* const kLabKeyHelp[];
