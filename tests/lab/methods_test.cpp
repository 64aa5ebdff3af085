// The lab's shadow methods on real GL, judged by the ray-cast truth check: the shipped scene, two
// 65 000-triangle spheres in place of the cubes, and the eye inside a cube's shadow volume. The two
// draw paths of each method must leave the same stencil and the same picture.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "app/frame.h"
#include "app/scene.h"
#include "lab/core/labScene.h"
#include "lab/core/shadowMethods.h"
#include "lab/core/truthCheck.h"
#include "light/cLight.h"
#include "tests/support/demoScene.h"
#include "tests/support/files.h"
#include "tests/support/glWindow.h"
#include "tests/support/meshFixture.h"
#include "view/cViewControl.h"

namespace {

constexpr double kMinimumAgreement = 0.999;
// Pixels on edges a wall shares with a surface that may go either way between two draws of a big mesh.
constexpr std::size_t kEdgePixels = 48;  // a ten-thousandth of the frame

// The demo's scene once per process, and the projection lists of an 800 x 600 window.
void sceneOnce() {
    demoSceneOnce();
    static bool done = false;
    if (done) return;
    reshapeCallback(kGlWindowWidth, kGlWindowHeight);
    // The first frame draws its base pass with culling and the stencil test still off; every later
    // one starts from the state a frame leaves. One frame first, so every picture compared is a later one.
    displayCallback();
    done = true;
}

// The casters at one moment of their motion: the same whatever ran before.
void poseCasters(float orbitDeg) {
    for (cDynamicObject* c : {&cube1, &cube2, &pyramid1, &pyramid2}) {
        c->clock = 0.0f;
        c->spin = {20.0f, 35.0f, 10.0f};
    }
    cube1.orbitAngle = orbitDeg;
    cube2.orbitAngle = orbitDeg + 180.0f;
    pyramid1.orbitAngle = -orbitDeg;
    pyramid2.orbitAngle = 180.0f - orbitDeg;
    moveCasters(0.0f);
}

// Whether the segment from a to b crosses one of the mesh's world triangles (Moller-Trumbore, double).
bool segmentMeetsMesh(const cVector3f& a, const cVector3f& b, const objFile& mesh) {
    const double d[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
    for (std::uint32_t f = 0; f < mesh.faceCount; ++f) {
        const std::int32_t* v = mesh.faces[f].vertexIndex;
        const cVector3f& p0 = mesh.vertices[v[0]].worldPos;
        const cVector3f& p1 = mesh.vertices[v[1]].worldPos;
        const cVector3f& p2 = mesh.vertices[v[2]].worldPos;
        const double e1[3] = {double(p1.x) - p0.x, double(p1.y) - p0.y, double(p1.z) - p0.z};
        const double e2[3] = {double(p2.x) - p0.x, double(p2.y) - p0.y, double(p2.z) - p0.z};
        const double h[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2],
                             d[0] * e2[1] - d[1] * e2[0]};
        const double det = e1[0] * h[0] + e1[1] * h[1] + e1[2] * h[2];
        if (det == 0.0) continue;
        const double s[3] = {double(a.x) - p0.x, double(a.y) - p0.y, double(a.z) - p0.z};
        const double u = (s[0] * h[0] + s[1] * h[1] + s[2] * h[2]) / det;
        const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2],
                             s[0] * e1[1] - s[1] * e1[0]};
        const double w = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
        const double t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
        if (u >= 0 && w >= 0 && u + w <= 1 && t > 0 && t < 1) return true;
    }
    return false;
}

std::vector<const objFile*> sceneCasters() { return {&pyramid1, &pyramid2, &cube1, &cube2}; }

struct Shot {
    truthResult truth;
    std::vector<unsigned char> stencil;  // as the stencil passes left it
    std::vector<unsigned char> rgb;      // the finished frame
};

// One frame of `choice`; the ray cast of it when `check` is given.
Shot shoot(shadowLab& lab, const labFrameChoice& choice, truthCheck* check) {
    Shot shot;
    drawLabScene(lab.frameMethod(choice), [&](labPass pass, bool starting) {
        if (pass != kPassStencil || starting) return;
        const frameBuffers frame = readFrameBuffers();
        shot.stencil = frame.stencil;
        if (check != nullptr) shot.truth = check->judge(frame, sceneCasters(), sceneLight);
    });
    glFinish();
    shot.rgb.resize(std::size_t(3) * kGlWindowWidth * kGlWindowHeight);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kGlWindowWidth, kGlWindowHeight, GL_RGB, GL_UNSIGNED_BYTE, shot.rgb.data());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return shot;
}

std::size_t differing(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) count += a[i] != b[i];
    return count + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

struct MethodCase {
    const char* name;
    labFrameChoice choice;
};
// clang-format off
const MethodCase kMethods[] = {
    {"every edge, clamping",    {shadowMethod::everyEdge,       stencilArithmetic::clamping, drawPath::immediate}},
    {"every edge, wrapping",    {shadowMethod::everyEdge,       stencilArithmetic::wrapping, drawPath::immediate}},
    {"silhouette z-pass",       {shadowMethod::silhouetteZPass, stencilArithmetic::clamping, drawPath::immediate}},
    {"depth-fail",              {shadowMethod::depthFail,       stencilArithmetic::clamping, drawPath::immediate}},
};
// clang-format on

labFrameChoice withPath(labFrameChoice choice, drawPath path) {
    choice.path = path;
    return choice;
}

// The view and the scene's poses are globals: every test puts back the view it found.
class LabMethods : public testing::Test {
protected:
    void SetUp() override {
        sceneOnce();
        savedView_ = viewControl;
        lab_.setCasters(sceneCastersInStencilOrder());
    }
    void TearDown() override { viewControl = savedView_; }

    shadowLab lab_;
    truthCheck check_;
    cViewControl savedView_;
};

// Two closed spheres of 65 000 triangles in place of the cubes' meshes, for the length of a test;
// the lab's casters are set again after it is made.
class BigSpheres {
public:
    BigSpheres() {
        for (auto* s : {&first_, &second_}) meshfixture::buildSphere(s->mesh, 250, 131, 2.6f);
        swapRecords(cube1, first_.mesh);
        swapRecords(cube2, second_.mesh);
    }
    ~BigSpheres() {
        swapRecords(cube1, first_.mesh);
        swapRecords(cube2, second_.mesh);
    }

private:
    meshfixture::OwnedMesh<objFile> first_, second_;
};

}  // namespace

TEST_F(LabMethods, EveryMethodAgreesWithTheRayCastOnTheShippedScene) {
    for (float orbit : {15.0f, 110.0f}) {
        poseCasters(orbit);
        for (const MethodCase& m : kMethods) {
            SCOPED_TRACE(testing::Message() << m.name << ", orbit " << orbit);
            const Shot shot = shoot(lab_, m.choice, &check_);
            std::printf("[ figures  ] shipped scene, orbit %.0f, %s: %.5f of %zu judged pixels agree\n",
                        orbit, m.name, shot.truth.agreement(), shot.truth.judged);
            EXPECT_GE(shot.truth.agreement(), kMinimumAgreement)
                << shot.truth.disagreeing() << " pixels disagree";
            EXPECT_GT(shot.truth.judged, 150000u);
            EXPECT_GT(shot.truth.rayShadowed, 3000u) << "the casters' shadows should be on the screen";
        }
    }
}

TEST_F(LabMethods, ImmediateAndVertexArrayPathsDrawTheSamePixels) {
    for (bool big : {false, true}) {
        std::unique_ptr<BigSpheres> spheres;
        if (big) spheres = std::make_unique<BigSpheres>();
        lab_.setCasters(sceneCastersInStencilOrder());
        for (float orbit : {40.0f, 200.0f}) {
            poseCasters(orbit);
            for (const MethodCase& m : kMethods) {
                SCOPED_TRACE(testing::Message()
                             << m.name << ", orbit " << orbit << (big ? ", big spheres" : ""));
                // The demo's interior walls cancel only where the rasteriser covers both walls of a
                // pair alike: behind a big mesh hundreds of such seams cross each pixel column and
                // single pixels along them flip from one draw to the next. Its agreement with the ray
                // cast on both paths is in the next test.
                if (big && m.choice.method == shadowMethod::everyEdge) continue;
                const Shot immediate = shoot(lab_, withPath(m.choice, drawPath::immediate), nullptr);
                const Shot arrays = shoot(lab_, withPath(m.choice, drawPath::vertexArrays), nullptr);
                if (!big) {
                    EXPECT_EQ(differing(immediate.stencil, arrays.stencil), 0u);
                    EXPECT_EQ(differing(immediate.rgb, arrays.rgb), 0u);
                    continue;
                }
                // Mesa batches immediate-mode vertices wherever its buffer happens to stand, and
                // llvmpipe's coverage of a pixel on an edge shared by a wall and a surface (where the
                // walls start, on the silhouette) can follow the batch: the same immediate-mode frame
                // drawn after a few more vertices differs in a few such pixels from itself. So on a
                // mesh of 65 000 faces the two paths agree but for a few pixels of those edges.
                EXPECT_LE(differing(immediate.stencil, arrays.stencil), kEdgePixels);
                EXPECT_LE(differing(immediate.rgb, arrays.rgb), 3 * kEdgePixels);
            }
        }
    }
}

TEST_F(LabMethods, OnTwoBigSpheresSilhouetteAndDepthFailAgreeWhileClampingEveryEdgeSaturates) {
    BigSpheres spheres;
    lab_.setCasters(sceneCastersInStencilOrder());
    poseCasters(60.0f);
    const passCounts counts = lab_.countPasses(shadowMethod::silhouetteZPass, sceneLight);
    EXPECT_EQ(counts.faces, 2u * 65000u + 2u * 6u);
    EXPECT_LT(counts.walls, counts.litFaces / 10) << "a sphere's silhouette is a thin ring of its lit faces";
    EXPECT_EQ(counts.walls, counts.silhouetteEdges);
    const passCounts every = lab_.countPasses(shadowMethod::everyEdge, sceneLight);
    const passCounts fail = lab_.countPasses(shadowMethod::depthFail, sceneLight);
    EXPECT_EQ(every.litFaces, counts.litFaces);
    EXPECT_EQ(every.walls, 3 * every.litFaces);
    EXPECT_EQ(fail.walls, counts.walls);
    EXPECT_EQ(fail.capTriangles, 2 * fail.litFaces);

    double agreement[4] = {};
    for (const MethodCase& m : kMethods) {
        for (drawPath path : {drawPath::immediate, drawPath::vertexArrays}) {
            SCOPED_TRACE(testing::Message() << m.name << ", " << pathName(path));
            const Shot shot = shoot(lab_, withPath(m.choice, path), &check_);
            std::printf("[ figures  ] two 65k spheres, %s, %s: %.5f of %zu judged pixels agree\n", m.name,
                        pathName(path), shot.truth.agreement(), shot.truth.judged);
            EXPECT_GT(shot.truth.rayShadowed, 3000u);
            agreement[&m - kMethods] = shot.truth.agreement();
            if (m.choice.method != shadowMethod::everyEdge) {
                EXPECT_GE(shot.truth.agreement(), kMinimumAgreement)
                    << shot.truth.disagreeing() << " disagree";
            }
        }
    }
    // Every edge of every lit face: behind a sphere a view ray crosses hundreds of interior walls, so
    // a clamping count saturates in the first pass and the second cannot undo it. The wrapping count
    // mends that; what it keeps are single pixels where a pair of coincident walls, split into
    // triangles along different diagonals, do not cancel.
    EXPECT_LT(agreement[0], 0.95);
    EXPECT_GT(agreement[1], 0.99);
    EXPECT_LT(agreement[1], agreement[2]);
}

TEST_F(LabMethods, WithTheEyeInsideACubesVolumeZPassFailsAndDepthFailHolds) {
    poseCasters(30.0f);
    viewControl = viewInsideShadowVolume(cube1, sceneLight, floorPlane);

    // The eye really is in the cube's shadow: the ray cast from it to the light meets the cube.
    glPushMatrix();
    viewControl.apply();
    glPopMatrix();
    EXPECT_TRUE(segmentMeetsMesh(eyePosition, sceneLight, cube1));

    for (const MethodCase& m : kMethods) {
        SCOPED_TRACE(m.name);
        const Shot shot = shoot(lab_, m.choice, &check_);
        std::printf("[ figures  ] eye inside the volume, %s: %.5f of %zu judged pixels agree\n", m.name,
                    shot.truth.agreement(), shot.truth.judged);
        EXPECT_GT(shot.truth.rayShadowed, 20000u) << "the view should look at the shadow around the eye";
        if (m.choice.method == shadowMethod::depthFail)
            EXPECT_GE(shot.truth.agreement(), kMinimumAgreement) << shot.truth.disagreeing() << " disagree";
        else
            EXPECT_LT(shot.truth.agreement(), 0.9) << "z-pass counts one wall short with the eye inside";
    }
}

TEST_F(LabMethods, DisagreeingPixelsArePaintedMagentaAndNothingElseChanges) {
    poseCasters(15.0f);
    viewControl = viewInsideShadowVolume(cube1, sceneLight, floorPlane);
    const Shot wrong = shoot(lab_, kMethods[2].choice, &check_);  // z-pass with the eye inside: many wrong
    ASSERT_GT(wrong.truth.disagreeing(), 1000u);

    paintDisagreement(wrong.truth);
    std::vector<unsigned char> painted(wrong.rgb.size());
    glReadPixels(0, 0, kGlWindowWidth, kGlWindowHeight, GL_RGB, GL_UNSIGNED_BYTE, painted.data());
    std::size_t magenta = 0, changedElsewhere = 0;
    for (std::size_t i = 0; i < wrong.truth.mask.size(); ++i) {
        const truthMark mark = wrong.truth.mask[i];
        const bool disagrees =
            mark == truthMark::stencilLitRayShadowed || mark == truthMark::stencilShadowedRayLit;
        const unsigned char* c = &painted[3 * i];
        if (disagrees)
            magenta += c[0] == 255 && c[1] == 0 && c[2] == 255;
        else
            changedElsewhere +=
                c[0] != wrong.rgb[3 * i] || c[1] != wrong.rgb[3 * i + 1] || c[2] != wrong.rgb[3 * i + 2];
    }
    EXPECT_EQ(magenta, wrong.truth.disagreeing());
    EXPECT_EQ(changedElsewhere, 0u);
}
