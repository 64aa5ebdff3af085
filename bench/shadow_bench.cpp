// The CPU side of the shadow volumes, per face corner, on closed spheres of 10k to a million faces
// hanging above the floor under the scene's light:
//  - ShadowProject: the floor's projectFromLight (every corner from the light onto the floor);
//  - ShadowFaceTests: drawShadowVolume's per-face test (the plane from the world corners, one
//    square root, the light's side), without the GL calls;
//  - ShadowCpu: both, which is what a frame asks of each caster before GL sees a vertex;
//  - ShadowBaseline: the least any per-corner pass over the mesh does: follow every corner's index
//    and copy worldPos to extrudedPos.
// Read the per_corner counters (seconds per corner) side by side; ShadowCpu / ShadowBaseline is the
// ratio to watch, and per_corner should stay flat from 10k to 1M faces (linear growth).

#include <benchmark/benchmark.h>

#include <cstdint>

#include "light/cLight.h"
#include "mesh/cObjectPlane.h"
#include "shadow/cDynamicObject.h"
#include "shadow/shadowVolume.h"
#include "tests/support/meshFixture.h"

namespace {

// A sphere of radius 3 at height 10, lit from (0, 25, 0) as in the scene, over the floor y = 0.
struct ShadowScene {
    meshfixture::OwnedMesh<cDynamicObject> caster;
    cObjectPlane floor;
    cPointLight light;

    explicit ShadowScene(std::int64_t faces) {
        meshfixture::buildSphereOfFaces(caster.mesh, faces, 3.0f);
        for (std::uint32_t i = 0; i < caster->vertexCount; ++i) caster->vertices[i].worldPos.y += 10.0f;
        floor.b = 1.0f;
        light.x = 0.0f, light.y = 25.0f, light.z = 0.0f;
    }
};

void reportPerCorner(benchmark::State& state, std::uint32_t faceCount) {
    state.counters["per_corner"] = benchmark::Counter(
        3.0 * faceCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// drawShadowVolume's face loop with the walls counted instead of drawn.
std::uint32_t litFaces(const objFile& mesh, const cVector3f& lightPos) {
    std::uint32_t lit = 0;
    for (std::uint32_t f = 0; f < mesh.faceCount; ++f) {
        const std::int32_t* index = mesh.faces[f].vertexIndex;
        lit += faceSeesLight(mesh.vertices[index[0]].worldPos, mesh.vertices[index[1]].worldPos,
                             mesh.vertices[index[2]].worldPos, lightPos);
    }
    return lit;
}

void BM_ShadowProject(benchmark::State& state) {
    ShadowScene scene(state.range(0));
    for (auto _ : state) {
        scene.floor.projectFromLight(scene.caster.mesh, scene.light);
        benchmark::ClobberMemory();
    }
    reportPerCorner(state, scene.caster->faceCount);
}

void BM_ShadowFaceTests(benchmark::State& state) {
    ShadowScene scene(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(litFaces(scene.caster.mesh, scene.light));
    reportPerCorner(state, scene.caster->faceCount);
}

void BM_ShadowCpu(benchmark::State& state) {
    ShadowScene scene(state.range(0));
    std::uint32_t lit = 0;
    for (auto _ : state) {
        scene.floor.projectFromLight(scene.caster.mesh, scene.light);
        benchmark::ClobberMemory();
        benchmark::DoNotOptimize(lit = litFaces(scene.caster.mesh, scene.light));
    }
    reportPerCorner(state, scene.caster->faceCount);
    state.counters["lit_faces"] = lit;
}

void BM_ShadowBaseline(benchmark::State& state) {
    ShadowScene scene(state.range(0));
    objFile& mesh = scene.caster.mesh;
    for (auto _ : state) {
        for (std::uint32_t f = 0; f < mesh.faceCount; ++f)
            for (int j = 0; j < 3; ++j) {
                objVertex& v = mesh.vertices[mesh.faces[f].vertexIndex[j]];
                v.extrudedPos.x = v.worldPos.x;
                v.extrudedPos.y = v.worldPos.y;
                v.extrudedPos.z = v.worldPos.z;
            }
        benchmark::ClobberMemory();
    }
    reportPerCorner(state, mesh.faceCount);
}

// Run once by the test suite, so the code above keeps building and running.
void BM_ShadowSmoke(benchmark::State& state) {
    ShadowScene scene(12);
    for (auto _ : state) {
        scene.floor.projectFromLight(scene.caster.mesh, scene.light);
        benchmark::DoNotOptimize(litFaces(scene.caster.mesh, scene.light));
    }
}

}  // namespace

BENCHMARK(BM_ShadowProject)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShadowFaceTests)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShadowCpu)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShadowBaseline)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShadowSmoke);
