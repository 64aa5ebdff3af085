// The view controller: which drags move the view and by how much, the pointer shapes, the eye
// position apply() computes, and the GL calls it and the GLUT callbacks make.

#include <gtest/gtest.h>

#include <GL/freeglut.h>

#include <cmath>
#include <string>
#include <vector>

#include "light/cLight.h"
#include "tests/support/recordingGL.h"
#include "view/cViewControl.h"

namespace {

constexpr float kTolerance = 1e-4f;

struct ViewFields {
    float zoom, panX, panY, pitch, yaw;
};

ViewFields fieldsOf(const cViewControl& view) {
    return {view.zoom, view.panX, view.panY, view.pitch, view.yaw};
}

class ViewControl : public ::testing::Test {
protected:
    void SetUp() override {
        recgl::reset();
        cViewControl::modifiers = 0;
    }
    cViewControl view;
};

// One press (or two) with the given modifiers, then one drag event.
struct DragCase {
    const char* name;
    int modifiers;
    std::vector<int> buttons;
    int toX, toY;  // the press is at (100, 200)
    ViewFields change;
};

// clang-format off
const DragCase kDragCases[] = {
    {"ALT left drag right turns about y",          GLUT_ACTIVE_ALT, {GLUT_LEFT_BUTTON},  110, 200, {0, 0, 0, 0, 5}},
    {"ALT left drag down tilts about x",           GLUT_ACTIVE_ALT, {GLUT_LEFT_BUTTON},  100, 210, {0, 0, 0, 5, 0}},
    {"ALT left drag up and left turns back",       GLUT_ACTIVE_ALT, {GLUT_LEFT_BUTTON},   96, 194, {0, 0, 0, -3, -2}},
    {"ALT right drag down slides the scene down",  GLUT_ACTIVE_ALT, {GLUT_RIGHT_BUTTON}, 100, 210, {0, 0, -2, 0, 0}},
    {"ALT middle drag right slides it right",      GLUT_ACTIVE_ALT, {GLUT_MIDDLE_BUTTON}, 110, 200, {0, 2, 0, 0, 0}},
    {"ALT both buttons zoom, vertical ignored",    GLUT_ACTIVE_ALT, {GLUT_LEFT_BUTTON, GLUT_RIGHT_BUTTON},  110, 230, {2, 0, 0, 0, 0}},
    {"ALT left and middle zoom away when left",    GLUT_ACTIVE_ALT, {GLUT_MIDDLE_BUTTON, GLUT_LEFT_BUTTON},  90, 200, {-2, 0, 0, 0, 0}},
    {"no modifier moves nothing",                  0,               {GLUT_LEFT_BUTTON},  110, 210, {0, 0, 0, 0, 0}},
    {"ALT with SHIFT moves nothing",               GLUT_ACTIVE_ALT | GLUT_ACTIVE_SHIFT, {GLUT_LEFT_BUTTON},  110, 210, {0, 0, 0, 0, 0}},
    {"ALT with CTRL moves nothing",                GLUT_ACTIVE_ALT | GLUT_ACTIVE_CTRL,  {GLUT_RIGHT_BUTTON}, 110, 210, {0, 0, 0, 0, 0}},
    {"CTRL alone moves nothing",                   GLUT_ACTIVE_CTRL, {GLUT_LEFT_BUTTON, GLUT_RIGHT_BUTTON}, 110, 210, {0, 0, 0, 0, 0}},
    {"ALT with another button number moves nothing", GLUT_ACTIVE_ALT, {3},               110, 210, {0, 0, 0, 0, 0}},
};
// clang-format on

}  // namespace

TEST_F(ViewControl, ConstructorValues) {
    EXPECT_FALSE(view.leftDown);
    EXPECT_FALSE(view.rightDown);
    EXPECT_EQ(view.zoom, 0.0f);
    EXPECT_EQ(view.panX, 0.0f);
    EXPECT_EQ(view.panY, 0.0f);
    EXPECT_EQ(view.pitch, 0.001f);
    EXPECT_EQ(view.yaw, 0.001f);
}

TEST_F(ViewControl, DragsChangeOnlyWhatTheirRuleSays) {
    for (const DragCase& c : kDragCases) {
        SCOPED_TRACE(c.name);
        cViewControl v;
        recgl::setModifiers(c.modifiers);
        for (int button : c.buttons) v.mouse(button, GLUT_DOWN, 100, 200);
        const ViewFields before = fieldsOf(v);
        v.motion(c.toX, c.toY);
        // The first drag measures its step from the press, which stored the position.
        EXPECT_EQ(v.deltaX, c.toX - 100);
        EXPECT_EQ(v.deltaY, c.toY - 200);
        EXPECT_EQ(v.lastX, c.toX);
        EXPECT_EQ(v.lastY, c.toY);
        EXPECT_NEAR(v.zoom - before.zoom, c.change.zoom, kTolerance);
        EXPECT_NEAR(v.panX - before.panX, c.change.panX, kTolerance);
        EXPECT_NEAR(v.panY - before.panY, c.change.panY, kTolerance);
        EXPECT_NEAR(v.pitch - before.pitch, c.change.pitch, kTolerance);
        EXPECT_NEAR(v.yaw - before.yaw, c.change.yaw, kTolerance);
    }
}

TEST_F(ViewControl, LaterDragsStepFromThePreviousDragAndAccumulate) {
    recgl::setModifiers(GLUT_ACTIVE_ALT);
    view.mouse(GLUT_LEFT_BUTTON, GLUT_DOWN, 10, 10);
    view.motion(20, 10);
    view.motion(24, 16);
    EXPECT_EQ(view.deltaX, 4);
    EXPECT_EQ(view.deltaY, 6);
    EXPECT_FLOAT_EQ(view.yaw, 0.001f + 5.0f + 2.0f);
    EXPECT_FLOAT_EQ(view.pitch, 0.001f + 3.0f);
}

TEST_F(ViewControl, ModifiersAreSampledOnlyAtButtonEvents) {
    // ALT pressed in the middle of a drag starts nothing...
    recgl::setModifiers(0);
    view.mouse(GLUT_LEFT_BUTTON, GLUT_DOWN, 0, 0);
    recgl::setModifiers(GLUT_ACTIVE_ALT);
    view.motion(10, 0);
    EXPECT_EQ(view.yaw, 0.001f);
    // ...until another button event samples it again (a release counts too).
    view.mouse(GLUT_RIGHT_BUTTON, GLUT_DOWN, 10, 0);
    view.mouse(GLUT_RIGHT_BUTTON, GLUT_UP, 10, 0);
    view.motion(20, 0);
    EXPECT_FLOAT_EQ(view.yaw, 0.001f + 5.0f);
    // ALT released in the middle of a drag stops nothing.
    recgl::setModifiers(0);
    view.motion(30, 0);
    EXPECT_FLOAT_EQ(view.yaw, 0.001f + 10.0f);
    EXPECT_EQ(cViewControl::modifiers, GLUT_ACTIVE_ALT);
}

TEST_F(ViewControl, ButtonFlagsAndPointerShapes) {
    struct Event {
        int button, state, expectedCursor;
        bool left, right;
    };
    // clang-format off
    const Event events[] = {
        {GLUT_LEFT_BUTTON,   GLUT_DOWN, GLUT_CURSOR_CROSSHAIR,  true,  false},
        {GLUT_RIGHT_BUTTON,  GLUT_DOWN, GLUT_CURSOR_LEFT_RIGHT, true,  true},
        {GLUT_LEFT_BUTTON,   GLUT_UP,   GLUT_CURSOR_SPRAY,      false, true},
        {GLUT_RIGHT_BUTTON,  GLUT_UP,   GLUT_CURSOR_INHERIT,    false, false},
        // Right and middle share one flag: releasing the middle clears it with the right held.
        {GLUT_RIGHT_BUTTON,  GLUT_DOWN, GLUT_CURSOR_SPRAY,      false, true},
        {GLUT_MIDDLE_BUTTON, GLUT_DOWN, GLUT_CURSOR_SPRAY,      false, true},
        {GLUT_MIDDLE_BUTTON, GLUT_UP,   GLUT_CURSOR_INHERIT,    false, false},
        // Another button number (a wheel step) changes no flag but still sets the shape.
        {GLUT_LEFT_BUTTON,   GLUT_DOWN, GLUT_CURSOR_CROSSHAIR,  true,  false},
        {3,                  GLUT_DOWN, GLUT_CURSOR_CROSSHAIR,  true,  false},
        {4,                  GLUT_UP,   GLUT_CURSOR_CROSSHAIR,  true,  false},
        // Any non-zero state is a release.
        {GLUT_LEFT_BUTTON,   7,         GLUT_CURSOR_INHERIT,    false, false},
    };
    // clang-format on
    for (const Event& e : events) {
        SCOPED_TRACE(testing::Message() << "button " << e.button << " state " << e.state);
        recgl::reset();
        view.mouse(e.button, e.state, 0, 0);
        EXPECT_EQ(view.leftDown, e.left);
        EXPECT_EQ(view.rightDown, e.right);
        const std::vector<std::string> expected = {"glutGetModifiers()",
                                                   "glutSetCursor(" + std::to_string(e.expectedCursor) + ")"};
        EXPECT_EQ(recgl::strings(), expected);
    }
}

TEST_F(ViewControl, AReleaseKeepsTheLastPosition) {
    view.mouse(GLUT_LEFT_BUTTON, GLUT_DOWN, 30, 40);
    view.mouse(GLUT_LEFT_BUTTON, GLUT_UP, 300, 400);
    EXPECT_EQ(view.lastX, 30);
    EXPECT_EQ(view.lastY, 40);
    // Any press stores it, whatever the button.
    view.mouse(5, GLUT_DOWN, 7, 8);
    EXPECT_EQ(view.lastX, 7);
    EXPECT_EQ(view.lastY, 8);
}

TEST_F(ViewControl, MotionMakesNoCalls) {
    recgl::setModifiers(GLUT_ACTIVE_ALT);
    view.mouse(GLUT_LEFT_BUTTON, GLUT_DOWN, 0, 0);
    recgl::reset();
    view.motion(5, 5);
    EXPECT_TRUE(recgl::calls().empty());
}

TEST_F(ViewControl, CallbacksForwardToTheInstanceAndAlwaysRequestARedisplay) {
    const cViewControl saved = viewControl;
    const int savedModifiers = cViewControl::modifiers;
    viewControl = cViewControl{};

    recgl::setModifiers(GLUT_ACTIVE_ALT);
    mouseCallback(GLUT_LEFT_BUTTON, GLUT_DOWN, 50, 60);
    EXPECT_EQ(recgl::strings(),
              (std::vector<std::string>{"glutGetModifiers()", "glutSetCursor(9)", "glutPostRedisplay()"}));
    EXPECT_TRUE(viewControl.leftDown);
    EXPECT_EQ(viewControl.lastX, 50);
    EXPECT_EQ(viewControl.lastY, 60);

    recgl::reset();
    motionCallback(60, 60);
    EXPECT_EQ(recgl::strings(), std::vector<std::string>{"glutPostRedisplay()"});
    EXPECT_FLOAT_EQ(viewControl.yaw, 0.001f + 5.0f);

    // Also when nothing changes: no modifier held, a drag of zero.
    recgl::setModifiers(0);
    mouseCallback(GLUT_LEFT_BUTTON, GLUT_UP, 60, 60);
    recgl::reset();
    motionCallback(60, 60);
    EXPECT_EQ(recgl::strings(), std::vector<std::string>{"glutPostRedisplay()"});

    viewControl = saved;
    cViewControl::modifiers = savedModifiers;
}

TEST_F(ViewControl, ApplyIssuesTheLookAtTheTranslationAndTheTwoRotations) {
    view.panX = 1.5f;
    view.panY = -2.0f;
    view.zoom = 3.0f;
    view.pitch = 20.0f;
    view.yaw = -45.0f;
    view.apply();
    EXPECT_EQ(recgl::strings(), (std::vector<std::string>{
                                    "gluLookAt(0,1,50,0,0,0,0,1,0)",
                                    "glTranslatef(1.5,-2,3)",
                                    "glRotatef(20,1,0,0)",
                                    "glRotatef(-45,0,1,0)",
                                }));
}

namespace {

struct EyeCase {
    const char* name;
    float zoom, panX, panY, pitch, yaw;
    double x, y, z;  // expected eyePosition, worked out by hand
    double tolerance;
};

// The camera point (0.0001, 1, 50) through rotationY(-yaw) · rotationX(-pitch) · translation(-pan, -zoom).
// clang-format off
const EyeCase kEyeCases[] = {
    // Turned by -0.001 degrees about x (y += 50 sin 0.001°, z -= sin 0.001°), then about y (x -= 50 sin 0.001°).
    {"constructor values",        0,  0, 0, 0.001f, 0.001f, 0.0001 - 50 * 1.745329e-5, 1 + 50 * 1.745329e-5, 50 - 1.745329e-5, 2e-6},
    {"yaw 90 puts it on -x",      0,  0, 0, 0,      90,     -50,    1, 0.0001, 1e-4},
    {"zoom 10 brings it closer",  10, 0, 0, 0,      0,      0.0001, 1, 40,     1e-5},
    {"pan moves it the other way", 0, 3, -2, 0,     0,      -2.9999, 3, 50,    1e-5},
    {"pitch 90 puts it above",    0,  0, 0, 90,     0,      0.0001, 50, -1,    1e-4},
};
// clang-format on

}  // namespace

TEST_F(ViewControl, ApplyPutsTheEyeWhereTheCameraStandsInTheScene) {
    for (const EyeCase& c : kEyeCases) {
        SCOPED_TRACE(c.name);
        cViewControl v;
        v.zoom = c.zoom;
        v.panX = c.panX;
        v.panY = c.panY;
        v.pitch = c.pitch;
        v.yaw = c.yaw;
        eyePosition = cVector3f{9.0f, 9.0f, 9.0f, 1.0f};  // overwritten, whatever it held
        v.apply();
        EXPECT_NEAR(eyePosition.x, c.x, c.tolerance);
        EXPECT_NEAR(eyePosition.y, c.y, c.tolerance);
        EXPECT_NEAR(eyePosition.z, c.z, c.tolerance);
        EXPECT_EQ(eyePosition.w, 1.0f);
    }
}

TEST_F(ViewControl, TheEyeMapsBackToTheCameraUnderTheViewTransform) {
    // Forward: translation · rotation about x · rotation about y, in double, must give back the
    // camera point for any view, so the highlight is computed from where the camera really is.
    view.panX = 4.0f;
    view.panY = -7.5f;
    view.zoom = 12.0f;
    view.pitch = 33.0f;
    view.yaw = 200.0f;
    view.apply();
    const double d = 0.017453293;
    const double sp = std::sin(view.pitch * d), cp = std::cos(view.pitch * d);
    const double sy = std::sin(view.yaw * d), cy = std::cos(view.yaw * d);
    const double x = eyePosition.x, y = eyePosition.y, z = eyePosition.z;
    const double x1 = cy * x + sy * z, y1 = y, z1 = -sy * x + cy * z;      // about y
    const double x2 = x1, y2 = cp * y1 - sp * z1, z2 = sp * y1 + cp * z1;  // about x
    EXPECT_NEAR(x2 + view.panX, 0.0001, 1e-4);
    EXPECT_NEAR(y2 + view.panY, 1.0, 1e-4);
    EXPECT_NEAR(z2 + view.zoom, 50.0, 1e-4);
}
