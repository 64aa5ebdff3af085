// Motion of the moving casters: the constructor's values and its draws from rand, the order of the
// steps of update, where the object ends up, normals that keep their length, no drift over a long
// run, the per-frame results compared bit for bit with the plain per-corner loops, and a week of
// frames against the motion worked out in double precision.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "light/cLight.h"
#include "math/cMatrix4f.h"
#include "shadow/cDynamicObject.h"
#include "tests/support/meshFixture.h"
#include "tests/support/motionReference.h"

namespace {

using meshfixture::OwnedMesh;
using Caster = OwnedMesh<cDynamicObject>;

constexpr float kTolerance = 1e-4f;

// sceneLight with the scene's values for the length of a test, restored afterwards.
struct SceneLightValues {
    cPointLight saved = sceneLight;
    SceneLightValues() {
        sceneLight.x = 0.0f, sceneLight.y = 25.0f, sceneLight.z = 0.0f;
        for (int i = 0; i < 3; ++i) sceneLight.ambientColor[i] = 0.3f, sceneLight.diffuseColor[i] = 1.0f;
        sceneLight.linearAttenuation = 0.05f;
        sceneLight.quadraticAttenuation = 0.002f;
    }
    ~SceneLightValues() { sceneLight = saved; }
};

// One vertex at the model origin and no faces: its world position is the object's centre.
void buildCentreOnly(objFile& mesh) {
    meshfixture::allocate(mesh, 1, 0, 0, 0);
    meshfixture::finishAsLoaded(mesh);
}

void expectPoint(const cVector3f& p, float x, float y, float z) {
    EXPECT_NEAR(p.x, x, kTolerance);
    EXPECT_NEAR(p.y, y, kTolerance);
    EXPECT_NEAR(p.z, z, kTolerance);
}

void copyMotion(const cDynamicObject& from, cDynamicObject& to) {
    to.orbitOffset = from.orbitOffset;
    to.orbitAngle = from.orbitAngle;
    to.spin = from.spin;
    to.spinRate = from.spinRate;
    to.spinStep = from.spinStep;
    to.clock = from.clock;
    to.orbitSpeed = from.orbitSpeed;
}

// Every stored value of the two meshes, bit for bit (memcmp also tells -0 from 0 and NaN apart).
void expectSameWorldData(const objFile& a, const objFile& b) {
    ASSERT_EQ(a.vertexCount, b.vertexCount);
    for (std::uint32_t i = 0; i < a.vertexCount; ++i)
        ASSERT_EQ(std::memcmp(&a.vertices[i], &b.vertices[i], sizeof(objVertex)), 0) << "vertex " << i;
    for (std::uint32_t i = 0; i < a.normalCount; ++i)
        ASSERT_EQ(std::memcmp(&a.normals[i], &b.normals[i], sizeof(objNormal)), 0) << "normal " << i;
    for (std::uint32_t f = 0; f < a.faceCount; ++f)
        ASSERT_EQ(std::memcmp(a.faces[f].cornerColor, b.faces[f].cornerColor, sizeof a.faces[f].cornerColor),
                  0)
            << "face " << f;
}

void expectSameMotion(const cDynamicObject& a, const cDynamicObject& b) {
    EXPECT_EQ(a.clock, b.clock);
    EXPECT_EQ(a.orbitAngle, b.orbitAngle);
    EXPECT_EQ(std::memcmp(&a.spin, &b.spin, sizeof a.spin), 0);
    EXPECT_EQ(std::memcmp(&a.spinStep, &b.spinStep, sizeof a.spinStep), 0);
}

}  // namespace

TEST(Motion, ConstructorDefaultsAndThreeDrawsFromRand) {
    std::srand(7);  // restart the generator at a known point
    int draws[3];
    for (int& r : draws) r = std::rand();
    std::srand(7);
    const cDynamicObject object;
    const float rates[3] = {object.spinRate.x, object.spinRate.y, object.spinRate.z};
    for (int k = 0; k < 3; ++k) EXPECT_EQ(rates[k], static_cast<float>((draws[k] % 10000 + 4000) * 0.0001));
    EXPECT_EQ(object.orbitOffset.x, 13.0f);
    EXPECT_EQ(object.orbitOffset.y, 8.0f);
    EXPECT_EQ(object.orbitOffset.z, 0.0f);
    EXPECT_EQ(object.orbitAngle, 0.0f);
    EXPECT_EQ(object.orbitSpeed, 70.0f);
    EXPECT_EQ(object.clock, 0.0);
    for (double v : {object.spin.x, object.spin.y, object.spin.z}) EXPECT_EQ(v, 0.0);
    for (float v : {object.spinStep.x, object.spinStep.y, object.spinStep.z}) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(object.vertexCount, 0u);
    EXPECT_EQ(object.faces, nullptr);

    for (int i = 0; i < 200; ++i) {  // every rate from 0.4 up to, not reaching, 1.4
        const cDynamicObject another;
        for (float rate : {another.spinRate.x, another.spinRate.y, another.spinRate.z}) {
            EXPECT_GE(rate, 0.4f);
            EXPECT_LT(rate, 1.4f);
        }
    }
}

TEST(Motion, ZeroTimeStepTurnsByHalfDegreesButNeitherOrbitsNorBobs) {
    for (float angle : {0.0f, 180.0f}) {
        SCOPED_TRACE(angle);
        Caster o;
        buildCentreOnly(o.mesh);
        o->orbitAngle = angle;
        for (int call = 1; call <= 3; ++call) {
            o->update(0.0f);
            EXPECT_EQ(o->clock, 0.0f);
            EXPECT_EQ(o->spinStep.x, 0.5f);
            EXPECT_EQ(o->spinStep.y, 0.5f);
            EXPECT_EQ(o->spinStep.z, 0.5f);
            EXPECT_EQ(o->spin.x, 0.5f * call);
            EXPECT_EQ(o->spin.y, 0.5f * call);
            EXPECT_EQ(o->spin.z, 0.5f * call);
            EXPECT_EQ(o->orbitAngle, angle);
            EXPECT_NEAR(o->vertices[0].worldPos.y, 8.0f, kTolerance);  // bob 0
        }
    }
}

TEST(Motion, CentreFollowsOrbitAngleAndOffset) {
    struct Case {
        const char* name;
        float offsetX, offsetY, angle;
        cVector3f centre;
    };
    // clang-format off
    const Case kCases[] = {
        {"cube1",                   13, 8,  0,   {13, 8, 0}},
        {"cube2, half way round",   13, 8,  180, {-13, 8, 0}},
        {"a quarter turn",          13, 8,  90,  {0, 8, -13}},
        {"pyramid1",                5,  18, 0,   {5, 18, 0}},
        {"pyramid2",                5,  18, 180, {-5, 18, 0}},
    };
    // clang-format on
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Caster o;
        buildCentreOnly(o.mesh);
        o->orbitOffset.x = c.offsetX, o->orbitOffset.y = c.offsetY;
        o->orbitAngle = c.angle;
        o->update(0.0f);
        expectPoint(o->vertices[0].worldPos, c.centre.x, c.centre.y, c.centre.z);
        EXPECT_EQ(o->vertices[0].worldPos.w, 1.0f);
    }
}

TEST(Motion, OneSecondMovesTheOrbitBySeventyOrMinusForty) {
    struct Case {
        const char* name;
        float speed, start, expected;
    };
    const Case kCases[] = {{"cube", 70.0f, 0.0f, 70.0f},
                           {"cube2", 70.0f, 180.0f, 250.0f},
                           {"pyramid", -40.0f, 0.0f, -40.0f},
                           {"pyramid2", -40.0f, 180.0f, 140.0f}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Caster o;
        o->orbitSpeed = c.speed;
        o->orbitAngle = c.start;
        o->update(1.0f);
        EXPECT_EQ(o->orbitAngle, c.expected);
        EXPECT_EQ(o->clock, 1.0f);
    }
}

TEST(Motion, SpinStepsStayInZeroToOneAndTheYStepVanishesAtTheTopOfTheBob) {
    Caster o;
    for (int i = 0; i < 20000; ++i) {
        o->update(0.001f * static_cast<float>(i % 97));
        for (float step : {o->spinStep.x, o->spinStep.y, o->spinStep.z}) {
            ASSERT_GE(step, 0.0f);
            ASSERT_LE(step, 1.0f);
        }
    }
    Caster top;
    buildCentreOnly(top.mesh);
    top->spinRate.y = 1.0f;
    top->update(static_cast<float>(3.14159265358979 / 2.0));  // spinRate.y · clock = π/2: bob 1
    EXPECT_EQ(top->spinStep.y, 0.0f);
    EXPECT_EQ(top->spin.y, 0.0f);
    EXPECT_NEAR(top->vertices[0].worldPos.y, 9.0f, kTolerance);
}

// spin becomes (90, 90, 90) on a zero step from 89.5, the orbit stands at 90: each model axis can
// be followed through rotationZ, rotationX, rotationY, the offset, then the orbit by hand.
TEST(Motion, TransformTurnsAboutZThenXThenYThenMovesOutThenOrbits) {
    struct Case {
        const char* name;
        cVector3f model, world, worldNormal;
    };
    // clang-format off
    const Case kCases[] = {
        {"model +x", {1, 0, 0}, {0, 8, -14}, {0, 0, -1}},
        {"model +y", {0, 1, 0}, {1, 8, -13}, {1, 0, 0}},
        {"model +z", {0, 0, 1}, {0, 7, -13}, {0, -1, 0}},
    };
    // clang-format on
    Caster o;
    meshfixture::allocate(o.mesh, 3, 3, 1, 1);
    for (int i = 0; i < 3; ++i) {
        o->vertices[i].modelPos = kCases[i].model;
        o->normals[i].modelNormal = kCases[i].model;
    }
    o->texCoords[0] = {0, 0};
    meshfixture::setFace(o->faces[0], 0, 1, 2, 0, 1, 2, 0, 0, 0);
    meshfixture::finishAsLoaded(o.mesh);
    o->spin = {89.5f, 89.5f, 89.5f};
    o->orbitAngle = 90.0f;
    o->update(0.0f);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(kCases[i].name);
        const cVector3f& p = o->vertices[i].worldPos;
        const cVector3f& n = o->normals[i].worldNormal;
        expectPoint(p, kCases[i].world.x, kCases[i].world.y, kCases[i].world.z);
        expectPoint(n, kCases[i].worldNormal.x, kCases[i].worldNormal.y, kCases[i].worldNormal.z);
        EXPECT_EQ(n.w, 1.0f);
    }
}

TEST(Motion, WorldNormalsKeepTheLengthOfTheModelNormalsAndModelDataNeverChanges) {
    const SceneLightValues light;
    Caster o;
    meshfixture::buildSphere(o.mesh, 12, 8, 2.0f, 2.5f);
    const std::vector<objVertex> modelBefore(o->vertices, o->vertices + o->vertexCount);
    const std::vector<objNormal> normalsBefore(o->normals, o->normals + o->normalCount);
    for (int frame = 0; frame < 500; ++frame) {
        o->update(0.02f);
        for (std::uint32_t i = 0; i < o->normalCount; ++i)
            ASSERT_NEAR(length(o->normals[i].worldNormal), 2.5f, 2e-5f)
                << "frame " << frame << " normal " << i;
    }
    for (std::uint32_t i = 0; i < o->vertexCount; ++i)
        EXPECT_EQ(std::memcmp(&o->vertices[i].modelPos, &modelBefore[i].modelPos, sizeof(cVector3f)), 0);
    for (std::uint32_t i = 0; i < o->normalCount; ++i)
        EXPECT_EQ(std::memcmp(&o->normals[i].modelNormal, &normalsBefore[i].modelNormal, sizeof(cVector3f)),
                  0);
}

// A long-running object and a fresh one given the same angles and clock: the world data is rebuilt
// from the model data each time, so nothing from the million frames before shows.
TEST(Motion, NoDriftAfterAMillionUpdates) {
    const SceneLightValues light;
    Caster longRun, fresh;
    meshfixture::buildFlatBox(longRun.mesh, 1.0f);
    meshfixture::buildFlatBox(fresh.mesh, 1.0f);
    longRun->orbitSpeed = -40.0f;
    const float dt = 0.016f;
    for (int i = 0; i < 999999; ++i) longRun->update(dt);
    copyMotion(longRun.mesh, fresh.mesh);
    longRun->update(dt);
    fresh->update(dt);
    EXPECT_GT(longRun->orbitAngle, -360.0);  // a million frames, 640000 degrees: kept within one turn
    EXPECT_LE(longRun->orbitAngle, 0.0);
    expectSameMotion(longRun.mesh, fresh.mesh);
    expectSameWorldData(longRun.mesh, fresh.mesh);
}

// Meshes where the order of the work matters: flat normals named at several vertices (the last
// corner naming a normal decides its world value), normals and vertices no face names (vertices are
// still moved, normals keep their old value), normals of odd lengths; under several lights.
TEST(Motion, UpdateMatchesThePlainLoopsBitForBit) {
    struct MeshCase {
        const char* name;
        void (*build)(objFile&);
    };
    const MeshCase kMeshes[] = {
        {"flat box", [](objFile& m) { meshfixture::buildFlatBox(m, 1.5f); }},
        {"smooth sphere", [](objFile& m) { meshfixture::buildSphere(m, 16, 9, 2.0f, 0.75f); }},
        {"zero normals", [](objFile& m) { meshfixture::buildSphere(m, 6, 4, 2.0f, 0.0f); }},
        {"sphere with unused entries and shared flat normals",
         [](objFile& m) {
             meshfixture::buildSphere(m, 7, 5, 1.0f, 3.0f);
             for (std::uint32_t f = 0; f < m.faceCount; ++f)
                 for (int j = 0; j < 3; ++j) m.faces[f].normalIndex[j] = static_cast<std::int32_t>(f % 5);
             m.normals[6].worldNormal = {9, 9, 9};  // named by no face from here on
         }},
    };
    struct LightCase {
        const char* name;
        void (*set)(cPointLight&);
    };
    const LightCase kLights[] = {
        {"scene light", [](cPointLight&) {}},
        {"no attenuation at all",
         [](cPointLight& l) {
             l.constantAttenuation = 0.0f, l.linearAttenuation = 0.0f, l.quadraticAttenuation = 0.0f;
         }},
        {"light inside the orbit", [](cPointLight& l) { l.x = 13.0f, l.y = 8.0f, l.z = 0.5f; }},
        {"coloured", [](cPointLight& l) { l.ambientColor[1] = 2.0f, l.diffuseColor[2] = -0.5f; }},
    };
    for (const MeshCase& mc : kMeshes)
        for (const LightCase& lc : kLights) {
            SCOPED_TRACE(std::string(mc.name) + ", " + lc.name);
            const SceneLightValues scene;
            lc.set(sceneLight);
            Caster fast, plain;
            mc.build(fast.mesh);
            mc.build(plain.mesh);
            fast->orbitSpeed = -40.0f;
            copyMotion(fast.mesh, plain.mesh);  // the two drew different rates from rand
            for (int frame = 0; frame < 40; ++frame) {
                const float dt = 0.01f * static_cast<float>(frame % 7);
                fast->update(dt);
                motionreference::update(plain.mesh, dt);
                expectSameMotion(fast.mesh, plain.mesh);
                expectSameWorldData(fast.mesh, plain.mesh);
                if (testing::Test::HasFatalFailure()) return;
            }
        }
}

TEST(Motion, AnObjectWithoutAMeshStillMoves) {
    Caster o;  // never loaded
    o->update(0.5f);
    o->update(0.5f);
    EXPECT_EQ(o->clock, 1.0f);
    EXPECT_EQ(o->orbitAngle, 70.0f);
    EXPECT_GT(o->spin.x, 0.0f);
}

namespace {

// The distance between two angles on the circle, degrees in [0, 180].
double turnDistance(double a, double b) {
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

// Σ_{n=1..N} (1 − sin(nθ)) / 2, the spin after N frames of a rate whose phase moves θ per frame,
// from the closed form of the sum of sines: no accumulation of its own to drift.
double spinAfter(std::int64_t frames, double theta) {
    const double n = static_cast<double>(frames);
    const double sines =
        std::sin(n * theta / 2.0) * std::sin((n + 1.0) * theta / 2.0) / std::sin(theta / 2.0);
    return 0.5 * n - 0.5 * sines;
}

}  // namespace

// A week of frames at 1/60 s through update, held against the motion worked out in double precision
// from the frame number: the clock is n·dt, the orbit turns 70·dt a frame, the spin is the sum of
// its steps and the bob the sine of rate times clock. The two cubes stay half a turn apart.
// Without a mesh for the week (the motion is the same, and a frame costs a quarter as much), then
// the last frame with a vertex at the centre, to see where the motion puts the cube.
TEST(Motion, AWeekAtSixtyFramesASecondKeepsOrbitSpinAndBobRight) {
    constexpr float dt = 1.0f / 60.0f;
    constexpr std::int64_t kFrames = 7LL * 24 * 3600 * 60;
    Caster cube1, cube2;
    cube2->orbitAngle = 180.0;
    for (std::int64_t n = 1; n < kFrames; ++n) {
        cube1->update(dt);
        cube2->update(dt);
    }
    const double orbitBefore = cube1->orbitAngle;
    const cDouble3 spinBefore = cube1->spin;
    buildCentreOnly(cube1.mesh);
    cube1->update(dt);
    cube2->update(dt);

    // Every partial sum of a float step is a whole number of its last bits and fits a double: exact.
    const double clock = static_cast<double>(kFrames) * static_cast<double>(dt);
    EXPECT_EQ(cube1->clock, clock);
    EXPECT_EQ(cube2->clock, clock);

    const double orbitStep = 70.0 * static_cast<double>(dt);  // 1.1667 degrees
    EXPECT_NEAR(turnDistance(cube1->orbitAngle, orbitBefore), orbitStep, 1e-9);
    EXPECT_NEAR(turnDistance(cube1->orbitAngle, cube2->orbitAngle), 180.0, 1e-6);
    EXPECT_NEAR(turnDistance(cube1->orbitAngle, std::fmod(orbitStep * static_cast<double>(kFrames), 360.0)),
                0.0, 1e-6);
    for (double angle : {cube1->orbitAngle, cube2->orbitAngle, cube1->spin.x, cube1->spin.y, cube1->spin.z}) {
        EXPECT_GT(angle, -360.0);
        EXPECT_LT(angle, 360.0);
    }

    struct Axis {
        const char* name;
        double before, after;
        float step, rate;
    };
    const Axis axes[] = {{"x", spinBefore.x, cube1->spin.x, cube1->spinStep.x, cube1->spinRate.x},
                         {"y", spinBefore.y, cube1->spin.y, cube1->spinStep.y, cube1->spinRate.y},
                         {"z", spinBefore.z, cube1->spin.z, cube1->spinStep.z, cube1->spinRate.z}};
    for (const Axis& a : axes) {
        SCOPED_TRACE(a.name);
        const double phase = static_cast<double>(a.rate) * clock;
        EXPECT_NEAR(a.step, (1.0 - std::sin(phase)) * 0.5, 1e-7);
        EXPECT_NEAR(turnDistance(a.after, a.before), a.step, 1e-9);  // the whole step still lands
        const double theta = static_cast<double>(a.rate) * static_cast<double>(dt);
        EXPECT_NEAR(turnDistance(a.after, std::fmod(spinAfter(kFrames, theta), 360.0)), 0.0, 1e-3);
    }

    // The centre: the orbit of the double-precision model, raised by its bob.
    const double theta = orbitStep * static_cast<double>(kFrames) * 3.14159265358979323846 / 180.0;
    const double bob = std::sin(static_cast<double>(cube1->spinRate.y) * clock);
    const cVector3f& centre = cube1->vertices[0].worldPos;
    EXPECT_NEAR(centre.x, 13.0 * std::cos(theta), 1e-5);
    EXPECT_NEAR(centre.y, 8.0 + bob, 1e-5);
    EXPECT_NEAR(centre.z, -13.0 * std::sin(theta), 1e-5);
}
