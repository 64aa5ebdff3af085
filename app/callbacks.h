#pragma once
// The GLUT callbacks and the one-time initialisation that main wires together. Everything runs on
// the thread that calls glutMainLoop.

extern int windowId;

void initScene();
void displayCallback();
void reshapeCallback(int width, int height);
void idleCallback();
