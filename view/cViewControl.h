#pragma once
// cViewControl: mouse buttons, drags and the ALT key turned into a view of the scene. The camera is
// fixed at (0, 1, 50) looking at the origin; the controller moves the scene in front of it. Every
// movement needs exactly ALT (no other modifier), sampled at the last button event.

#include <cstdint>

class cViewControl {
public:
    constexpr cViewControl() = default;

    void mouse(int button, int state, int x, int y);
    void motion(int x, int y);
    // Multiplies the view onto the current modelview matrix and rewrites eyePosition.
    void apply();

    // Modifier bits glutGetModifiers() returned at the last mouse button event.
    static int modifiers;

    bool leftDown = false;
    bool rightDown = false;  // right or middle: one flag serves both
    std::int32_t lastX = 0, lastY = 0;
    std::int32_t deltaX = 0, deltaY = 0;
    float zoom = 0.0f;
    float panX = 0.0f;
    float panY = 0.0f;
    float pitch = 0.001f;  // degrees
    float yaw = 0.001f;    // degrees
};

extern cViewControl viewControl;

// GLUT callbacks: forward unchanged to viewControl, then request a redisplay.
void mouseCallback(int button, int state, int x, int y);
void motionCallback(int x, int y);
