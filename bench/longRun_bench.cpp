// The motion and the statistics kept as they were before they were made safe for long runs (a
// float clock, float angles that grow without bound, float sums and a 32-bit count) beside what
// update and the bookkeeping do now, at 1/60 s a frame:
//  - MotionFirstTenMinutes: how far apart the two motions get over the first ten minutes, and over
//    its first second and minute (counters:
//    largest difference of clock in s, orbit and spin in degrees, bob and cube corners in scene
//    units; and each form's own distance from the exact orbit, to show whose the difference is).
//  - StatisticsFirstTenMinutes: the same for averageFrameTime, in seconds and relative.
//  - MotionStepFloats against MotionStep: the cost of one update of a one-vertex mesh either way.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/timing.h"
#include "math/cMatrix4f.h"
#include "math/numeric.h"
#include "platform/performanceCounter.h"
#include "shadow/cDynamicObject.h"
#include "tests/support/meshFixture.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr int kTenMinutes = 36000;

// The motion as it was: steps 1 to 6 of update with every quantity a float.
struct FloatMotion {
    float clock = 0.0f, orbitAngle = 0.0f, spinX = 0.0f, spinY = 0.0f, spinZ = 0.0f, bob = 0.0f;

    static float sinOf(float radians) { return static_cast<float>(std::sin(static_cast<double>(radians))); }

    cMatrix4f step(const cDynamicObject& o, float dt) {
        clock = clock + dt;
        spinX = spinX + (1.0f - sinOf(o.spinRate.x * clock)) * 0.5f;
        spinY = spinY + (1.0f - sinOf(o.spinRate.y * clock)) * 0.5f;
        spinZ = spinZ + (1.0f - sinOf(o.spinRate.z * clock)) * 0.5f;
        orbitAngle = orbitAngle + o.orbitSpeed * dt;
        bob = sinOf(o.spinRate.y * clock);
        cMatrix4f m;
        m = m * rotationY(orbitAngle);
        m = m * translation(o.orbitOffset.x, o.orbitOffset.y + bob, o.orbitOffset.z);
        m = m * rotationY(spinY);
        m = m * rotationX(spinX);
        m = m * rotationZ(spinZ);
        return m;
    }
};

double turnDistance(double a, double b) {
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

// A cube of side 2 about the model origin, as the scene's cube.
void buildCorners(objFile& mesh) {
    meshfixture::allocate(mesh, 8, 0, 0, 0);
    for (int i = 0; i < 8; ++i)
        mesh.vertices[i].modelPos = {(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f};
    meshfixture::finishAsLoaded(mesh);
}

void BM_MotionFirstTenMinutes(benchmark::State& state) {
    const float speed = static_cast<float>(state.range(0)), start = static_cast<float>(state.range(1));
    const int frames = static_cast<int>(state.range(2));
    double clock = 0, orbit = 0, spin = 0, bob = 0, corner = 0, floatOrbitError = 0, mendedOrbitError = 0;
    for (auto _ : state) {
        meshfixture::OwnedMesh<cDynamicObject> o;
        buildCorners(o.mesh);
        o->orbitSpeed = speed;
        o->orbitAngle = start;
        FloatMotion before;
        before.orbitAngle = start;
        for (int n = 1; n <= frames; ++n) {
            o->update(kDt);
            const cMatrix4f m = before.step(o.mesh, kDt);
            const double exactOrbit = start + static_cast<double>(speed) * kDt * n;
            clock = std::max(clock, std::fabs(o->clock - static_cast<double>(before.clock)));
            orbit = std::max(orbit, turnDistance(o->orbitAngle, before.orbitAngle));
            spin = std::max({spin, turnDistance(o->spin.x, before.spinX),
                             turnDistance(o->spin.y, before.spinY), turnDistance(o->spin.z, before.spinZ)});
            const float mendedBob = static_cast<float>(std::sin(o->spinRate.y * o->clock));
            bob = std::max(bob, static_cast<double>(std::fabs(mendedBob - before.bob)));
            floatOrbitError = std::max(floatOrbitError, turnDistance(before.orbitAngle, exactOrbit));
            mendedOrbitError = std::max(mendedOrbitError, turnDistance(o->orbitAngle, exactOrbit));
            for (int i = 0; i < 8; ++i) {
                const cVector3f p = m * o->vertices[i].modelPos;
                const cVector3f& q = o->vertices[i].worldPos;
                corner = std::max({corner, static_cast<double>(std::fabs(p.x - q.x)),
                                   static_cast<double>(std::fabs(p.y - q.y)),
                                   static_cast<double>(std::fabs(p.z - q.z))});
            }
        }
    }
    state.counters["clock_s"] = clock;
    state.counters["orbit_deg"] = orbit;
    state.counters["spin_deg"] = spin;
    state.counters["bob"] = bob;
    state.counters["corner"] = corner;
    state.counters["float_orbit_err"] = floatOrbitError;
    state.counters["mended_orbit_err"] = mendedOrbitError;
}

// Counter and intervals: a nanosecond counter, 1.67 ms of processing and 15 ms of display a frame,
// varied a little from frame to frame as a real run is.
std::int64_t benchTicks = 0;
bool nanosecondFrequency(std::int64_t* f) {
    *f = 1000000000;
    return true;
}
bool benchCounter(std::int64_t* t) {
    *t = benchTicks;
    return true;
}

void BM_StatisticsFirstTenMinutes(benchmark::State& state) {
    double largest = 0.0, relative = 0.0;
    for (auto _ : state) {
        timerUseCounter(nanosecondFrequency, benchCounter);
        benchTicks = 0;
        timerInit();
        resetStatistics();
        benchTicks = 1;
        timerElapsed();
        std::int32_t count = 0;
        float processing = 0.0f, display = 0.0f;
        for (int n = 1; n <= kTenMinutes; ++n) {
            benchTicks += 1666667 + (n % 7) * 1000;
            countIdleInterval();
            count += 1;
            processing += lastProcessingTime;
            const float before = static_cast<float>(
                safeDivide(static_cast<double>(processing + display), static_cast<double>(count)));
            const double d = std::fabs(static_cast<double>(averageFrameTime) - before);
            largest = std::max(largest, d);
            relative = std::max(relative, d / averageFrameTime);
            benchTicks += 15000000 - (n % 7) * 1000;
            displayBookkeeping();
            display += lastDisplayTime;
        }
    }
    timerUseCounter(QueryPerformanceFrequency, QueryPerformanceCounter);
    timerInit();
    state.counters["average_s"] = largest;
    state.counters["average_rel"] = relative;
}

void BM_MotionStepFloats(benchmark::State& state) {
    meshfixture::OwnedMesh<cDynamicObject> o;
    meshfixture::allocate(o.mesh, 1, 0, 0, 0);
    meshfixture::finishAsLoaded(o.mesh);
    FloatMotion before;
    for (auto _ : state) {
        const cMatrix4f m = before.step(o.mesh, kDt);
        const cVector3f p = m * o->vertices[0].modelPos;
        o->vertices[0].worldPos.x = p.x, o->vertices[0].worldPos.y = p.y, o->vertices[0].worldPos.z = p.z;
        benchmark::DoNotOptimize(o->vertices[0].worldPos);
    }
}

void BM_MotionStep(benchmark::State& state) {
    meshfixture::OwnedMesh<cDynamicObject> o;
    meshfixture::allocate(o.mesh, 1, 0, 0, 0);
    meshfixture::finishAsLoaded(o.mesh);
    for (auto _ : state) {
        o->update(kDt);
        benchmark::DoNotOptimize(o->vertices[0].worldPos);
    }
}

}  // namespace

// Cube (70 degrees a second from 0) and pyramid (-40 from 180).
BENCHMARK(BM_MotionFirstTenMinutes)
    ->Args({70, 0, 60})
    ->Args({70, 0, 3600})
    ->Args({70, 0, kTenMinutes})
    ->Args({-40, 180, 60})
    ->Args({-40, 180, 3600})
    ->Args({-40, 180, kTenMinutes})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatisticsFirstTenMinutes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MotionStepFloats);
BENCHMARK(BM_MotionStep);

// bench_smoke runs these once, briefly, so the comparisons above keep building and running.
BENCHMARK(BM_MotionFirstTenMinutes)->Name("BM_MotionFirstSecondSmoke")->Args({70, 0, 60})->Iterations(1);
BENCHMARK(BM_MotionStep)->Name("BM_MotionStepSmoke");
