// The whole frame with real GL, at a fixed state of the scene: the shipped data, the casters placed
// by hand, one displayCallback. Which pixels lie in a shadow is worked out here, independently of
// the stencil passes, by casting rays: from the eye through the pixel to the first surface it meets,
// then from that point to the light. Shadowed pixels must show exactly the base pass (the scene
// drawn half-bright, nothing else), the others exactly the lit scene with its highlights; the
// cubes never get a highlight; overlay text never lands on a shadowed pixel.

#include <gtest/gtest.h>

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/frame.h"
#include "app/scene.h"
#include "app/timing.h"
#include "light/cLight.h"
#include "tests/support/demoScene.h"
#include "tests/support/files.h"
#include "tests/support/glWindow.h"
#include "tests/support/process.h"
#include "view/cViewControl.h"

namespace {

constexpr int kW = kGlWindowWidth;
constexpr int kH = kGlWindowHeight;

struct Pose {
    cDynamicObject* object;
    float orbitAngle;
    cFloat3 spin;  // as drawn: the frame's update adds 0.5 degrees to each first
};

// clock 0 and a time step of 0 (no idle call since the reshape): the update adds exactly 0.5 degrees
// of spin and moves neither orbit nor bob.
void placeCasters(const std::vector<Pose>& poses) {
    for (const Pose& p : poses) {
        p.object->clock = 0.0f;
        p.object->orbitAngle = p.orbitAngle;
        p.object->spin = {p.spin.x - 0.5f, p.spin.y - 0.5f, p.spin.z - 0.5f};
    }
}

struct Image {
    std::vector<unsigned char> rgb = std::vector<unsigned char>(3 * kW * kH);
    const unsigned char* at(int x, int y) const { return &rgb[3 * (y * kW + x)]; }  // GL rows, bottom up
    bool same(const Image& o, int x, int y) const {
        return at(x, y)[0] == o.at(x, y)[0] && at(x, y)[1] == o.at(x, y)[1] && at(x, y)[2] == o.at(x, y)[2];
    }
};

// The frame ends with its buffer swap. Mesa's software path copies the back buffer to the window
// and keeps it, so the frame is read back from there (the front buffer of a window that no event
// loop ever showed reads black). Were it not kept, the comparisons below would fail, not pass.
Image read(GLenum buffer) {
    Image image;
    glReadBuffer(buffer);
    glReadPixels(0, 0, kW, kH, GL_RGB, GL_UNSIGNED_BYTE, image.rgb.data());
    glReadBuffer(GL_BACK);
    return image;
}

// The scene drawn without any stencil: the base pass alone, or the base pass under the lit pass
// and the highlights (optionally on the cubes too). Into the back buffer, not shown.
Image reference(bool lit, bool cubeHighlights) {
    for (GLenum cap : {GL_STENCIL_TEST, GL_CULL_FACE, GL_BLEND}) glDisable(cap);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glCallList(perspectiveList);
    glPushMatrix();
    viewControl.apply();
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glBindTexture(GL_TEXTURE_2D, ceilingTexture);
    floorPlane.drawAmbient();
    cube1.drawAmbient();
    cube2.drawAmbient();
    glBindTexture(GL_TEXTURE_2D, cubeTexture);
    pyramid1.drawAmbient();
    pyramid2.drawAmbient();
    if (lit) {
        glDepthFunc(GL_EQUAL);
        glBindTexture(GL_TEXTURE_2D, ceilingTexture);
        cube1.draw();
        cube2.draw();
        floorPlane.draw();
        glBindTexture(GL_TEXTURE_2D, cubeTexture);
        pyramid1.draw();
        pyramid2.draw();
        glEnable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        pyramid1.drawSpecular(sceneLight, 17.0f);
        pyramid2.drawSpecular(sceneLight, 17.0f);
        floorPlane.drawSpecular(sceneLight, 15.0f);
        if (cubeHighlights) {
            cube1.drawSpecular(sceneLight, 17.0f);
            cube2.drawSpecular(sceneLight, 17.0f);
        }
        glDisable(GL_BLEND);
    }
    glPopMatrix();
    glDepthFunc(GL_LESS);
    return read(GL_BACK);
}

// --- ray casting ---------------------------------------------------------------------------------

struct V3 {
    double x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dotOf(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 crossOf(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 toV3(const cVector3f& p) { return {p.x, p.y, p.z}; }

// Distance along the ray (in units of `dir`) to the triangle, or a negative number for a miss.
double hitTriangle(V3 origin, V3 dir, V3 a, V3 b, V3 c) {
    const V3 e1 = b - a, e2 = c - a, p = crossOf(dir, e2);
    const double det = dotOf(e1, p);
    if (std::fabs(det) < 1e-12) return -1.0;
    const V3 s = origin - a;
    const double u = dotOf(s, p) / det;
    if (u < 0.0 || u > 1.0) return -1.0;
    const V3 q = crossOf(s, e1);
    const double v = dotOf(dir, q) / det;
    if (v < 0.0 || u + v > 1.0) return -1.0;
    return dotOf(e2, q) / det;
}

enum Surface { kNone, kFloorLit, kFloorShadowed, kCubeLit, kCubeShadowed, kOther };

class Scene {
public:
    Scene() {
        glMatrixMode(GL_MODELVIEW);
        glCallList(perspectiveList);
        glPushMatrix();
        viewControl.apply();
        glGetDoublev(GL_MODELVIEW_MATRIX, modelview_);
        glPopMatrix();
        glGetDoublev(GL_PROJECTION_MATRIX, projection_);
        glGetIntegerv(GL_VIEWPORT, viewport_);
        floorY_ = -floorPlane.d;
        for (std::uint32_t v = 0; v < floorPlane.vertexCount; ++v) {
            floorHalfX_ = std::fmax(floorHalfX_, std::fabs(floorPlane.vertices[v].worldPos.x));
            floorHalfZ_ = std::fmax(floorHalfZ_, std::fabs(floorPlane.vertices[v].worldPos.z));
        }
        for (const cDynamicObject* m : {&cube1, &cube2, &pyramid1, &pyramid2})
            for (std::uint32_t f = 0; f < m->faceCount; ++f)
                for (int j = 0; j < 3; ++j)
                    wallFeet_.push_back(
                        {toV3(m->vertices[m->faces[f].vertexIndex[j]].extrudedPos),
                         toV3(m->vertices[m->faces[f].vertexIndex[(j + 1) % 3]].extrudedPos)});
    }

    // Nearest caster hit along origin + t * dir for t in (from, to): which object (0..3), or -1.
    int firstCaster(V3 origin, V3 dir, double from, double to, double* at = nullptr) const {
        const cDynamicObject* casters[4] = {&cube1, &cube2, &pyramid1, &pyramid2};
        int who = -1;
        for (int k = 0; k < 4; ++k) {
            const cDynamicObject& m = *casters[k];
            for (std::uint32_t f = 0; f < m.faceCount; ++f) {
                const std::int32_t* v = m.faces[f].vertexIndex;
                const double t =
                    hitTriangle(origin, dir, toV3(m.vertices[v[0]].worldPos), toV3(m.vertices[v[1]].worldPos),
                                toV3(m.vertices[v[2]].worldPos));
                if (t > from && t < to) to = t, who = k;
            }
        }
        if (at != nullptr) *at = to;
        return who;
    }

    Surface classify(double wx, double wy) const {
        V3 nearPoint, farPoint;
        gluUnProject(wx, wy, 0.0, modelview_, projection_, viewport_, &nearPoint.x, &nearPoint.y,
                     &nearPoint.z);
        gluUnProject(wx, wy, 1.0, modelview_, projection_, viewport_, &farPoint.x, &farPoint.y, &farPoint.z);
        const V3 dir = farPoint - nearPoint;
        const V3 light = {sceneLight.x, sceneLight.y, sceneLight.z};
        // Keep clear of the light marker.
        const double along = dotOf(light - nearPoint, dir) / dotOf(dir, dir);
        const V3 closest = nearPoint + dir * along;
        if (dotOf(closest - light, closest - light) < 0.5 * 0.5) return kOther;

        double floorT = 2.0;
        if (std::fabs(dir.y) > 1e-12) {
            const double t = (floorY_ - nearPoint.y) / dir.y;
            const V3 p = nearPoint + dir * t;
            if (t > 0.0 && std::fabs(p.x) <= floorHalfX_ && std::fabs(p.z) <= floorHalfZ_) floorT = t;
        }
        double casterT;
        const int caster = firstCaster(nearPoint, dir, 0.0, floorT, &casterT);
        if (caster < 0 && floorT > 1.0) return kNone;
        if (caster >= 2) return kOther;  // pyramids: highlights of their own, not checked here
        const V3 p = nearPoint + dir * (caster < 0 ? floorT : casterT);
        if (caster >= 0) return inShadow(p, light) ? kCubeShadowed : kCubeLit;
        if (nearWallFoot(p)) return kOther;
        return inShadow(p, light) ? kFloorShadowed : kFloorLit;
    }

    // Every volume wall ends exactly on the floor, so along its foot wall and floor share their
    // depth and which one passes the depth test is rounding, in a band that widens with the
    // distance as the depth buffer's resolution falls. That is a shadow's border, and also the
    // foot of a wall inside the shadow whose twin of opposite winding is meant to cancel it: the two
    // are split into triangles along different diagonals, and can round apart there. Keep a quarter of a
    // unit away from the foot of every edge of every caster.
    bool nearWallFoot(V3 p) const {
        const double margin = 0.25;
        for (const auto& [a, b] : wallFeet_) {
            const double ex = b.x - a.x, ez = b.z - a.z;
            const double len2 = ex * ex + ez * ez;
            double t = len2 > 0.0 ? ((p.x - a.x) * ex + (p.z - a.z) * ez) / len2 : 0.0;
            t = std::fmin(1.0, std::fmax(0.0, t));
            const double dx = a.x + t * ex - p.x, dz = a.z + t * ez - p.z;
            if (dx * dx + dz * dz < margin * margin) return true;
        }
        return false;
    }

    // Anything between the surface point and the light shadows it (the point's own face excepted:
    // the ray starts just off it, towards the light).
    bool inShadow(V3 p, V3 light) const { return firstCaster(p, light - p, 1e-6, 1.0) >= 0; }

    // The pixel's class when its centre and points one and three pixels away agree, else kOther:
    // the test keeps off edges. Where a volume's wall meets the floor, the two are at the same
    // depth, and seen steeply from above such a wall is a sliver a few pixels wide whose fragments
    // pass or fail the depth test by rounding.
    Surface classifyPixel(int x, int y) const {
        const Surface centre = classify(x + 0.5, y + 0.5);
        const double offsets[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-3, 0}, {3, 0}, {0, -3}, {0, 3}};
        for (const auto& o : offsets)
            if (classify(x + 0.5 + o[0], y + 0.5 + o[1]) != centre) return kOther;
        return centre;
    }

private:
    double modelview_[16], projection_[16];
    GLint viewport_[4];
    double floorY_ = 0.0, floorHalfX_ = 0.0, floorHalfZ_ = 0.0;
    std::vector<std::pair<V3, V3>> wallFeet_;
};

struct Counts {
    int checked = 0, mismatched = 0;
};

// The statistics lines sit in the top left corner, 12 to 32 pixels down: window rows kH-40..kH-1.
bool underText(int x, int y) { return x < 420 && y >= kH - 40; }

}  // namespace

// Default view. cube1 is turned so that its front face mirrors the light towards the camera: a
// highlight pass on the cubes would show there.
TEST(FramePixels, ShadowsShowExactlyTheBasePassAndTheRestTheLitScene) {
    demoSceneOnce();
    reshapeCallback(kW, kH);
    viewControl = cViewControl();
    // clang-format off
    placeCasters({{&cube1, 0.0f, {-26.7f, -41.4f, 0.0f}},
                  {&cube2, 180.0f, {20.0f, 35.0f, 10.0f}},
                  {&pyramid1, 60.0f, {15.0f, 0.0f, 25.0f}},
                  {&pyramid2, 240.0f, {0.0f, 45.0f, 0.0f}}});
    // clang-format on
    displayCallback();
    const Image shown = read(GL_BACK);  // after the swap
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const Image base = reference(false, false);
    const Image lit = reference(true, false);
    const Image litWithCubeHighlights = reference(true, true);
    const Scene scene;
    Counts floorShadow, floorLit, cubeLit;
    int discriminating = 0, cubeHighlightPixels = 0;
    for (int y = 0; y < kH; y += 2)
        for (int x = 0; x < kW; x += 2) {
            if (underText(x, y)) continue;
            const Surface s = scene.classifyPixel(x, y);
            if (s == kFloorShadowed) {
                ++floorShadow.checked;
                if (!shown.same(base, x, y)) ++floorShadow.mismatched;
                if (!base.same(lit, x, y)) ++discriminating;
            } else if (s == kFloorLit) {
                ++floorLit.checked;
                if (!shown.same(lit, x, y)) ++floorLit.mismatched;
            } else if (s == kCubeLit) {
                ++cubeLit.checked;
                if (!shown.same(lit, x, y)) ++cubeLit.mismatched;
                if (!lit.same(litWithCubeHighlights, x, y)) ++cubeHighlightPixels;
            }
        }
    // Enough of each to mean something, and a base pass that really differs from the lit scene.
    EXPECT_GT(floorShadow.checked, 1000);
    EXPECT_GT(floorLit.checked, 20000);
    EXPECT_GT(cubeLit.checked, 200);
    EXPECT_GT(discriminating, floorShadow.checked * 9 / 10);
    EXPECT_GT(cubeHighlightPixels, 20) << "the pose should put a highlight on cube1, were one drawn";

    EXPECT_EQ(floorShadow.mismatched, 0) << "of " << floorShadow.checked << " shadowed floor pixels";
    EXPECT_EQ(floorLit.mismatched, 0) << "of " << floorLit.checked << " lit floor pixels";
    EXPECT_EQ(cubeLit.mismatched, 0) << "of " << cubeLit.checked << " lit cube pixels";
}

// The scene tilted towards the camera (45 degrees about x) and slid so that cube1's shadow lies
// under the statistics lines: the text shows on lit floor and never on shadowed floor.
TEST(FramePixels, OverlayTextIsNotDrawnOnShadowedPixels) {
    demoSceneOnce();
    reshapeCallback(kW, kH);
    viewControl = cViewControl();
    viewControl.pitch = 45.0f;
    viewControl.yaw = 0.0f;
    viewControl.panX = -51.5f;
    viewControl.panY = 34.3f;
    // clang-format off
    placeCasters({{&cube1, 0.0f, {30.0f, 30.0f, 0.0f}},
                  {&cube2, 180.0f, {0.0f, 0.0f, 0.0f}},
                  {&pyramid1, 120.0f, {0.0f, 0.0f, 0.0f}},
                  {&pyramid2, 300.0f, {0.0f, 0.0f, 0.0f}}});
    // clang-format on
    displayCallback();
    const Image shown = read(GL_BACK);  // after the swap
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const Image base = reference(false, false);
    const Image lit = reference(true, false);
    const Scene scene;

    int shadowedUnderText = 0, shadowedWithText = 0, litUnderText = 0, litWithText = 0;
    for (int y = kH - 40; y < kH; ++y)
        for (int x = 0; x < 420; ++x) {
            const Surface s = scene.classifyPixel(x, y);
            if (s == kFloorShadowed) {
                ++shadowedUnderText;
                if (!shown.same(base, x, y)) ++shadowedWithText;
            } else if (s == kFloorLit) {
                ++litUnderText;
                if (!shown.same(lit, x, y)) ++litWithText;
            }
        }
    EXPECT_GT(shadowedUnderText, 500);
    EXPECT_GT(litUnderText, 500);
    EXPECT_GT(litWithText, 100) << "the text shows where the floor is lit";
    EXPECT_EQ(shadowedWithText, 0) << "of " << shadowedUnderText << " shadowed pixels under the text";
}

// No count in the shipped scene leaves 0..255, so the wrapping stencil operations the frame uses
// on this GL (initScene asked it) give the frames of the clamping ones: at poses round both orbits
// and from three views, every stencil value and every colour but the statistics' are the same
// whichever is used.
TEST(FramePixels, WrappingStencilOperationsChangeNoPixelOfTheShippedScene) {
    demoSceneOnce();
    EXPECT_EQ(stencilIncrementOp, static_cast<std::uint32_t>(GL_INCR_WRAP)) << "Mesa offers them";
    EXPECT_EQ(stencilDecrementOp, static_cast<std::uint32_t>(GL_DECR_WRAP));
    reshapeCallback(kW, kH);
    // The first frame of a run starts with culling and the stencil test off; every later one from
    // the state the frame before left, as each frame compared here does.
    displayCallback();

    auto drawn = [](std::uint32_t increment, std::uint32_t decrement) {
        stencilIncrementOp = increment;
        stencilDecrementOp = decrement;
        displayCallback();
        std::pair<Image, std::vector<unsigned char>> out{read(GL_BACK), std::vector<unsigned char>(kW * kH)};
        glReadPixels(0, 0, kW, kH, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, out.second.data());
        return out;
    };
    struct View {
        float pitch, yaw, panX, panY;
    };
    const View views[] = {
        {0.0f, 0.0f, 0.0f, 0.0f}, {45.0f, 0.0f, -51.5f, 34.3f}, {-30.0f, 70.0f, 5.0f, -8.0f}};
    int frames = 0, differentPixels = 0, shadowedPixels = 0;
    for (const View& v : views)
        for (int step = 0; step < 6; ++step) {
            viewControl = cViewControl();
            viewControl.pitch = v.pitch;
            viewControl.yaw = v.yaw;
            viewControl.panX = v.panX;
            viewControl.panY = v.panY;
            const float a = 60.0f * float(step);
            const cFloat3 spin = {13.0f * float(step), 29.0f * float(step), 7.0f * float(step)};
            const std::vector<Pose> poses = {{&cube1, a, spin},
                                             {&cube2, a + 180.0f, spin},
                                             {&pyramid1, a + 30.0f, spin},
                                             {&pyramid2, a + 210.0f, spin}};
            placeCasters(poses);
            const auto clamping = drawn(GL_INCR, GL_DECR);
            placeCasters(poses);
            const auto wrapping = drawn(GL_INCR_WRAP, GL_DECR_WRAP);
            ++frames;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const size_t i = size_t(y) * kW + x;
                    if (clamping.second[i] != wrapping.second[i]) ++differentPixels;
                    // The statistics lines show the time each frame took, which differs.
                    if (!underText(x, y) && !clamping.first.same(wrapping.first, x, y)) ++differentPixels;
                    shadowedPixels += clamping.second[i] != 128;
                }
        }
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(frames, 18);
    EXPECT_GT(shadowedPixels, 18 * 1000) << "the frames should hold shadows";
    EXPECT_EQ(differentPixels, 0);
}

// A window 0 pixels high: the aspect goes through safeDivide, so the perspective is finite and GL
// takes it. The overlay's glOrtho gets an empty range (bottom = top = 0), which GL refuses with
// GL_INVALID_VALUE and nothing else, leaving the identity projection: in a window with no rows
// nothing is seen either way.
TEST(FramePixels, ZeroHeightWindowDrawsWithoutDividingByZero) {
    demoSceneOnce();
    while (glGetError() != GL_NO_ERROR) {
    }
    reshapeCallback(kW, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the perspective list";
    GLdouble projection[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    for (double e : projection) EXPECT_TRUE(std::isfinite(e));
    EXPECT_NEAR(projection[0], projection[5] / 0.0001, projection[0] * 1e-5) << "aspect 0.0001";

    displayCallback();
    std::vector<GLenum> errors;
    for (GLenum e = glGetError(); e != GL_NO_ERROR && errors.size() < 8; e = glGetError())
        errors.push_back(e);
    EXPECT_EQ(errors, std::vector<GLenum>{GL_INVALID_VALUE});

    reshapeCallback(kW, kH);
    displayCallback();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "a normal size draws cleanly again";
}

// Frame after frame as the program runs them (an idle call, then a frame), with the scene moving
// by the measured frame times: GL reports no error after any of them.
TEST(FramePixels, ThousandsOfFramesRaiseNoGlError) {
    demoSceneOnce();
    windowId = glutGetWindow();  // the idle callback makes this window current
    viewControl = cViewControl();
    reshapeCallback(kW, kH);
    while (glGetError() != GL_NO_ERROR) {
    }
    constexpr int kFrames = 2000;
    int framesWithAnError = 0;
    GLenum firstError = GL_NO_ERROR;
    for (int frame = 0; frame < kFrames; ++frame) {
        idleCallback();
        displayCallback();
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR) {
            if (framesWithAnError++ == 0) firstError = error;
            while (glGetError() != GL_NO_ERROR) {
            }
        }
    }
    EXPECT_EQ(framesWithAnError, 0) << "first error " << firstError;
    EXPECT_EQ(frameCount, kFrames);
    EXPECT_GT(averageFrameTime, 0.0f);
}

namespace {

// A frame rendered by this test program in a child process, from `dataDir` (its working
// directory, so its error log is written there too).
Image renderInChild(const std::string& dataDir, std::string& why) {
    TempDir out;
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        why = "cannot find this test program";
        return {};
    }
    ChildProcess child({self, "--gtest_filter=FramePixelsChild.RendersTheFixedFrame"}, dataDir,
                       {"LUMIVANE_FRAME_OUT=" + out.file("frame.rgb")}, out.file("stdout.txt"),
                       out.file("stderr.txt"));
    if (!child.waitFor(120.0) || child.exitCode() != 0) {
        why = "the child failed:\n" + readFile(out.file("stdout.txt")) + readFile(out.file("stderr.txt"));
        return {};
    }
    Image image;
    const std::string bytes = readFile(out.file("frame.rgb"));
    if (bytes.size() != image.rgb.size()) {
        why = "the child wrote no frame";
        return {};
    }
    image.rgb.assign(bytes.begin(), bytes.end());
    return image;
}

}  // namespace

// The default view at the fixed pose of the test above, drawn by the program's own start-up from the
// working directory. Run only as the child of the test below.
TEST(FramePixelsChild, RendersTheFixedFrame) {
    const char* out = std::getenv("LUMIVANE_FRAME_OUT");
    if (out == nullptr) GTEST_SKIP() << "run as a child by FramePixels.MissingEnvTextureChangesNoPixel";
    useGlWindow();
    for (GLenum cap : {GL_STENCIL_TEST, GL_CULL_FACE, GL_BLEND, GL_DEPTH_TEST, GL_TEXTURE_2D}) glDisable(cap);
    initScene();
    reshapeCallback(kW, kH);
    // clang-format off
    placeCasters({{&cube1, 0.0f, {-26.7f, -41.4f, 0.0f}},
                  {&cube2, 180.0f, {20.0f, 35.0f, 10.0f}},
                  {&pyramid1, 60.0f, {15.0f, 0.0f, 25.0f}},
                  {&pyramid2, 240.0f, {0.0f, 45.0f, 0.0f}}});
    // clang-format on
    displayCallback();
    const Image shown = read(GL_BACK);
    writeFile(out, std::string(shown.rgb.begin(), shown.rgb.end()));
}

// envTexture is loaded but never bound: without its file the log has the one record and every
// pixel of the frame is the same.
TEST(FramePixels, MissingEnvTextureChangesNoPixel) {
    DemoSandbox complete, withoutEnv;
    std::remove(withoutEnv.data("scene_env.tga").c_str());
    std::string why;
    const Image expected = renderInChild(complete.path(), why);
    ASSERT_TRUE(why.empty()) << why;
    const Image got = renderInChild(withoutEnv.path(), why);
    ASSERT_TRUE(why.empty()) << why;

    EXPECT_EQ(complete.logText(), "");
    EXPECT_EQ(withoutEnv.logText(), "Error Message : Texture File Not Found :  ./data/scene_env.tga\n");
    int different = 0, lit = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (!got.same(expected, x, y)) ++different;
            if (expected.at(x, y)[0] + expected.at(x, y)[1] + expected.at(x, y)[2] > 30) ++lit;
        }
    EXPECT_GT(lit, kW * kH / 4) << "the frame shows the scene";
    EXPECT_EQ(different, 0);
}
