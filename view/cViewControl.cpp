// The view controller: button flags and the ALT modifier sampled at button events, drags turned
// into turn, pan and zoom, and the view applied in front of the fixed camera.

#include "view/cViewControl.h"

#include <GL/freeglut.h>
#include <GL/glu.h>

#include "light/cLight.h"
#include "math/cMatrix4f.h"

int cViewControl::modifiers = 0;
cViewControl viewControl;

void cViewControl::mouse(int button, int state, int x, int y) {
    // Sampled on every button event, press or release; drags only read it.
    modifiers = glutGetModifiers();

    const bool pressed = state == GLUT_DOWN;
    if (pressed) {
        // The first drag after a press measures its step from here, whatever the button.
        lastX = x;
        lastY = y;
    }
    if (button == GLUT_LEFT_BUTTON) leftDown = pressed;
    // Right and middle share one flag: releasing either clears it, even with the other still held.
    if (button == GLUT_MIDDLE_BUTTON || button == GLUT_RIGHT_BUTTON) rightDown = pressed;

    int cursor = GLUT_CURSOR_INHERIT;
    if (leftDown && rightDown)
        cursor = GLUT_CURSOR_LEFT_RIGHT;
    else if (leftDown)
        cursor = GLUT_CURSOR_CROSSHAIR;
    else if (rightDown)
        cursor = GLUT_CURSOR_SPRAY;
    glutSetCursor(cursor);
}

void cViewControl::motion(int x, int y) {
    deltaX = x - lastX;
    deltaY = y - lastY;

    // Exactly ALT: with SHIFT or CTRL as well the drag moves nothing.
    if (modifiers == GLUT_ACTIVE_ALT) {
        if (leftDown && rightDown) {
            zoom += 0.2f * static_cast<float>(deltaX);  // the vertical step is ignored
        } else if (leftDown) {
            pitch += 0.5f * static_cast<float>(deltaY);
            yaw += 0.5f * static_cast<float>(deltaX);
        } else if (rightDown) {
            panX += 0.2f * static_cast<float>(deltaX);
            panY -= 0.2f * static_cast<float>(deltaY);  // window y grows downwards, scene y upwards
        }
    }

    lastX = x;
    lastY = y;
}

void cViewControl::apply() {
    // A scene point reaches the look-at frame as translation · rotation about x · rotation about y.
    gluLookAt(0, 1, 50, 0, 0, 0, 0, 1, 0);
    glTranslatef(panX, panY, zoom);
    glRotatef(pitch, 1, 0, 0);
    glRotatef(yaw, 0, 1, 0);

    // The camera in scene coordinates: the inverse of those three steps, in reverse order. The
    // camera point is offset from the look-at eye by 0.0001 in x.
    cMatrix4f toScene;
    toScene = toScene * rotationY(-yaw);
    toScene = toScene * rotationX(-pitch);
    toScene = toScene * translation(-panX, -panY, -zoom);

    eyePosition.x = 0.0001f;
    eyePosition.y = 1.0f;
    eyePosition.z = 50.0f;
    const cVector3f scenePos = toScene * eyePosition;
    eyePosition.x = scenePos.x;
    eyePosition.y = scenePos.y;
    eyePosition.z = scenePos.z;
}

void mouseCallback(int button, int state, int x, int y) {
    viewControl.mouse(button, state, x, y);
    glutPostRedisplay();
}

void motionCallback(int x, int y) {
    viewControl.motion(x, y);
    glutPostRedisplay();
}
