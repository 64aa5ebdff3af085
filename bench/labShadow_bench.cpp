// The lab's shadow core on the CPU.
//  - LabSilhouette: the per-frame silhouette search (light every face, look across every lit face's
//    edges) on closed spheres of 10k, 100k and 1M faces; per_face should stay flat from 10k to 1M
//    (1M within 1.3 times 10k). LabLitFaces is its first half alone, the demo's own face test.
//  - LabTruthCheck: the truth check of one 800 x 600 frame over two 65 000-triangle spheres (130 000
//    caster triangles, the scene built afresh as in every check), on one thread. The frame is made
//    here: a camera looking down at the spheres and the floor, their depth in every pixel. LabTruthScene is
//    the same with no pixel to judge: what building the ray-cast scene costs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "lab/core/rayShadow.h"
#include "lab/core/silhouette.h"
#include "lab/core/softTruthRays.h"
#include "lab/core/truthCheck.h"
#include "shadow/shadowVolume.h"
#include "tests/support/meshFixture.h"

namespace {

const cVector3f kLight{0.0f, 25.0f, 0.0f};

// A closed sphere of radius 3 at height 10 under the scene's light.
struct SilhouetteScene {
    meshfixture::OwnedMesh<objFile> sphere;
    edgeAdjacency adjacency;
    silhouetteSet found;

    explicit SilhouetteScene(std::int64_t faces) {
        meshfixture::buildSphereOfFaces(sphere.mesh, faces, 3.0f);
        for (std::uint32_t i = 0; i < sphere->vertexCount; ++i) sphere->vertices[i].worldPos.y += 10.0f;
        adjacency = buildEdgeAdjacency(sphere.mesh);
        found.reserveFor(sphere.mesh);
    }
};

void reportPerFace(benchmark::State& state, std::uint32_t faceCount) {
    state.counters["per_face"] = benchmark::Counter(
        faceCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LabSilhouette(benchmark::State& state) {
    SilhouetteScene scene(state.range(0));
    for (auto _ : state) {
        findSilhouette(scene.sphere.mesh, scene.adjacency, kLight, scene.found);
        benchmark::DoNotOptimize(scene.found.edges.data());
        benchmark::ClobberMemory();
    }
    reportPerFace(state, scene.sphere->faceCount);
    state.counters["walls"] = scene.found.wallCount();
}

void BM_LabLitFaces(benchmark::State& state) {
    SilhouetteScene scene(state.range(0));
    const objFile& mesh = scene.sphere.mesh;
    for (auto _ : state) {
        std::uint32_t lit = 0;
        for (std::uint32_t f = 0; f < mesh.faceCount; ++f) {
            const std::int32_t* index = mesh.faces[f].vertexIndex;
            lit += faceSeesLight(mesh.vertices[index[0]].worldPos, mesh.vertices[index[1]].worldPos,
                                 mesh.vertices[index[2]].worldPos, kLight);
        }
        benchmark::DoNotOptimize(lit);
    }
    reportPerFace(state, mesh.faceCount);
}

// Column-major matrices of a camera at `eye` looking at the origin, and the scene's perspective.
void cameraMatrices(const double eye[3], double modelview[16], double projection[16]) {
    double f[3] = {-eye[0], -eye[1], -eye[2]};
    const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (double& v : f) v /= fl;
    double s[3] = {f[1] * 0 - f[2] * 1, f[2] * 0 - f[0] * 0, f[0] * 1 - f[1] * 0};  // f x up(0, 1, 0)
    const double sl = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    for (double& v : s) v /= sl;
    const double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
    const double rows[3][3] = {{s[0], s[1], s[2]}, {u[0], u[1], u[2]}, {-f[0], -f[1], -f[2]}};
    for (int i = 0; i < 16; ++i) modelview[i] = projection[i] = 0.0;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) modelview[4 * c + r] = rows[r][c];
        modelview[12 + r] = -(rows[r][0] * eye[0] + rows[r][1] * eye[1] + rows[r][2] * eye[2]);
    }
    modelview[15] = 1.0;
    const double near = 0.01, far = 500.0, aspect = 800.0 / 600.0;
    const double cot = 1.0 / std::tan(55.0 / 2.0 * 0.017453292519943295);
    projection[0] = cot / aspect;
    projection[5] = cot;
    projection[10] = (far + near) / (near - far);
    projection[11] = -1.0;
    projection[14] = 2.0 * far * near / (near - far);
}

const double kSphereRadius = 2.6;
const double kSphereCentres[2][3] = {{10.0, 8.0, 0.0}, {-10.0, 8.0, 0.0}};

// The nearest t > 0 where eye + t·d meets the round sphere the mesh stands for, or a huge t.
double sphereHit(const double eye[3], const double d[3], const double centre[3]) {
    const double o[3] = {eye[0] - centre[0], eye[1] - centre[1], eye[2] - centre[2]};
    const double a = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const double b = 2.0 * (o[0] * d[0] + o[1] * d[1] + o[2] * d[2]);
    const double c = o[0] * o[0] + o[1] * o[1] + o[2] * o[2] - kSphereRadius * kSphereRadius;
    const double disc = b * b - 4.0 * a * c;
    if (disc < 0.0) return 1e300;
    const double t = (-b - std::sqrt(disc)) / (2.0 * a);
    return t > 0.0 ? t : 1e300;
}

// Two 65 000-triangle spheres where the cubes orbit, and an 800 x 600 frame of them over the floor
// y = -10 seen from above: each pixel's depth is that of the nearest of floor and spheres (the
// round spheres the meshes stand for), its stencil 128.
struct TruthScene {
    meshfixture::OwnedMesh<objFile> spheres[2];
    frameBuffers frame;

    TruthScene() {
        for (int s = 0; s < 2; ++s) {
            meshfixture::buildSphere(spheres[s].mesh, 250, 131, static_cast<float>(kSphereRadius));
            for (std::uint32_t i = 0; i < spheres[s]->vertexCount; ++i) {
                spheres[s]->vertices[i].worldPos.x += static_cast<float>(kSphereCentres[s][0]);
                spheres[s]->vertices[i].worldPos.y += static_cast<float>(kSphereCentres[s][1]);
                spheres[s]->vertices[i].worldPos.z += static_cast<float>(kSphereCentres[s][2]);
            }
        }
        const double eye[3] = {0.0, 40.0, 30.0};
        frame.width = 800, frame.height = 600;
        cameraMatrices(eye, frame.modelview, frame.projection);
        frame.depth.resize(800 * 600);
        frame.stencil.assign(800 * 600, 128);
        // The view ray of each pixel, in the camera's frame, met with the floor and projected back.
        const double* m = frame.modelview;
        const double* p = frame.projection;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                const double cx = (2.0 * (x + 0.5) / 800 - 1.0) / p[0];
                const double cy = (2.0 * (y + 0.5) / 600 - 1.0) / p[5];
                // Camera-frame direction (cx, cy, -1) in the scene: the transpose of the rotation.
                const double d[3] = {m[0] * cx + m[1] * cy - m[2], m[4] * cx + m[5] * cy - m[6],
                                     m[8] * cx + m[9] * cy - m[10]};
                double t = (-10.0 - eye[1]) / d[1];
                for (const double* c : kSphereCentres) t = std::min(t, sphereHit(eye, d, c));
                float depth = 1.0f;
                if (t > 0) {
                    const double zEye = -t;  // the camera-frame z of the point, along (cx, cy, -1)
                    const double zNdc = (p[10] * zEye + p[14]) / -zEye;
                    depth = static_cast<float>((zNdc + 1.0) / 2.0);
                }
                frame.depth[std::size_t(y) * 800 + x] = depth;
            }
    }
    std::vector<const objFile*> casters() const { return {&spheres[0].mesh, &spheres[1].mesh}; }
};

void BM_LabTruthCheck(benchmark::State& state) {
    TruthScene scene;
    truthCheck check;
    truthResult result;
    for (auto _ : state) benchmark::DoNotOptimize(result = check.judge(scene.frame, scene.casters(), kLight));
    state.counters["judged"] = static_cast<double>(result.judged);
    state.counters["shadowed"] = static_cast<double>(result.rayShadowed);
    state.counters["pixels_per_s"] =
        benchmark::Counter(800.0 * 600.0, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LabTruthScene(benchmark::State& state) {
    TruthScene scene;
    scene.frame.depth.assign(scene.frame.depth.size(), 1.0f);  // no surface anywhere: no ray
    truthCheck check;
    for (auto _ : state) benchmark::DoNotOptimize(check.judge(scene.frame, scene.casters(), kLight));
}

void BM_LabSoftTruth(benchmark::State& state) {
    TruthScene scene;
    truthCheck check;
    const softTruthPath path = state.range(0) == 0 ? softTruthPath::plain : softTruthPath::fast;
    std::vector<double> ratios;
    const auto secondsOf = [](auto&& work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state) {
        const double soft = secondsOf([&] {
            benchmark::DoNotOptimize(
                check.softTruth(scene.frame, scene.casters(), kLight, 2.0f, 16, nullptr, path).data());
        });
        const double hard = secondsOf([&] {
            benchmark::DoNotOptimize(
                check.softTruth(scene.frame, scene.casters(), kLight, 0.0f, 1, nullptr, softTruthPath::plain)
                    .data());
        });
        state.SetIterationTime(soft);
        ratios.push_back(soft / hard);
    }
    std::nth_element(ratios.begin(), ratios.begin() + std::ptrdiff_t(ratios.size() / 2), ratios.end());
    state.counters["over_hard_truth"] = ratios[ratios.size() / 2];
    state.counters["threads"] = rayThreads();
    const pixelRays rays(scene.frame);
    const std::vector<casterBounds> bounds = boundsOf(scene.casters());
    double cast = 0.0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            scenePoint p, q;
            if (rays.surface(x, y, scene.frame.depth[std::size_t(y) * 800 + x], p, q))
                cast += !lightInFullView(p, kLight, 2.0f, bounds);
        }
    state.counters["pixels_cast"] = cast;
}

// Run once by the test suite, so the code above keeps building and running.
void BM_LabSmoke(benchmark::State& state) {
    SilhouetteScene scene(12);
    truthCheck check;
    frameBuffers frame;
    frame.width = frame.height = 4;
    frame.depth.assign(16, 0.5f);
    frame.stencil.assign(16, 128);
    cameraMatrices(std::array<double, 3>{0.0, 40.0, 30.0}.data(), frame.modelview, frame.projection);
    for (auto _ : state) {
        findSilhouette(scene.sphere.mesh, scene.adjacency, kLight, scene.found);
        benchmark::DoNotOptimize(check.judge(frame, {&scene.sphere.mesh}, kLight));
    }
}

}  // namespace

BENCHMARK(BM_LabSilhouette)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LabLitFaces)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LabTruthCheck)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LabTruthScene)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LabSoftTruth)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_LabSmoke);
