// Per-frame CPU work of one moving caster: update (motion, world data, bake) followed by the
// floor's projectFromLight, per face corner, on closed spheres of 12 to a million faces.
//
// Measured beside it in the same run:
//  - FrameBaseline: the same arithmetic per corner (the normal tip, the point light's full evaluation
//    with its square root and divisions, the projection onto the floor) over arrays laid out per
//    corner and streamed in order: no index, no virtual call, nothing shared between corners.
//  - FramePlainLoops: the plain per-corner loops the tests compare update with, for scale.
//  - ProjectOnly: projectFromLight alone, the floor's share of FrameWork.
// Read the per_corner counters (time per corner) side by side: FrameWork over FrameBaseline at the
// same size is the figure to watch, and FrameWork at 1M over FrameWork at 10k the scaling.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "light/cLight.h"
#include "math/cMatrix4f.h"
#include "math/numeric.h"
#include "mesh/cObjectPlane.h"
#include "shadow/cDynamicObject.h"
#include "tests/support/meshFixture.h"
#include "tests/support/motionReference.h"

namespace {

constexpr float kFrameSeconds = 0.016f;

void setSceneLight() {
    sceneLight.x = 0.0f, sceneLight.y = 25.0f, sceneLight.z = 0.0f;
    for (int i = 0; i < 3; ++i) sceneLight.ambientColor[i] = 0.3f, sceneLight.diffuseColor[i] = 1.0f;
    sceneLight.linearAttenuation = 0.05f;
    sceneLight.quadraticAttenuation = 0.002f;
}

// The floor of the scene: the plane y = 0, facing up.
void setFloor(cObjectPlane& floor) { floor.a = 0.0f, floor.b = 1.0f, floor.c = 0.0f, floor.d = 0.0f; }

void reportPerCorner(benchmark::State& state, std::uint32_t faceCount) {
    state.counters["per_corner"] = benchmark::Counter(
        3.0 * faceCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A caster as the scene has it: loaded sphere, scene light, the floor below.
struct Scene {
    meshfixture::OwnedMesh<cDynamicObject> caster;
    cObjectPlane floor;
    explicit Scene(std::int64_t faces) {
        meshfixture::buildSphereOfFaces(caster.mesh, faces, 1.5f);
        setSceneLight();
        setFloor(floor);
    }
};

void BM_FrameWork(benchmark::State& state) {
    Scene scene(state.range(0));
    for (auto _ : state) {
        scene.caster->update(kFrameSeconds);
        scene.floor.projectFromLight(scene.caster.mesh, sceneLight);
        benchmark::ClobberMemory();
    }
    reportPerCorner(state, scene.caster->faceCount);
}

void BM_FramePlainLoops(benchmark::State& state) {
    Scene scene(state.range(0));
    for (auto _ : state) {
        motionreference::update(scene.caster.mesh, kFrameSeconds);
        scene.floor.projectFromLight(scene.caster.mesh, sceneLight);
        benchmark::ClobberMemory();
    }
    reportPerCorner(state, scene.caster->faceCount);
}

// The floor's share of the frame on its own, to read the caster's share off the difference.
void BM_ProjectOnly(benchmark::State& state) {
    Scene scene(state.range(0));
    scene.caster->update(kFrameSeconds);
    for (auto _ : state) {
        scene.floor.projectFromLight(scene.caster.mesh, sceneLight);
        benchmark::ClobberMemory();
    }
    reportPerCorner(state, scene.caster->faceCount);
}

// The floor's data: every corner's model position, model normal and world position side by side,
// and its outputs likewise, so each loop reads and writes straight through its arrays.
struct CornerStream {
    std::vector<cVector3f> modelPos, modelNormal, cornerWorldPos;  // per corner
    std::vector<cVector3f> vertexModel, vertexWorld;               // per vertex
    std::vector<cVector3f> worldNormal, color, extruded;           // per corner, written
    explicit CornerStream(const objFile& mesh) {
        for (std::uint32_t f = 0; f < mesh.faceCount; ++f)
            for (int j = 0; j < 3; ++j) {
                const objVertex& v = mesh.vertices[mesh.faces[f].vertexIndex[j]];
                modelPos.push_back(v.modelPos);
                modelNormal.push_back(mesh.normals[mesh.faces[f].normalIndex[j]].modelNormal);
                cornerWorldPos.push_back(v.worldPos);
            }
        for (std::uint32_t i = 0; i < mesh.vertexCount; ++i) vertexModel.push_back(mesh.vertices[i].modelPos);
        vertexWorld.resize(vertexModel.size());
        worldNormal.resize(modelPos.size());
        color.resize(modelPos.size());
        extruded.resize(modelPos.size());
    }
};

void BM_FrameBaseline(benchmark::State& state) {
    Scene scene(state.range(0));
    CornerStream s(scene.caster.mesh);
    const cPointLight& light = sceneLight;
    const cVector3f lightPos{light.x, light.y, light.z};
    const cVector3f floorNormal{scene.floor.a, scene.floor.b, scene.floor.c};
    const float floorD = scene.floor.d;
    cDynamicObject& motion = scene.caster.mesh;
    for (auto _ : state) {
        // The motion itself: a handful of sines and five matrix products, as in update.
        motion.clock += kFrameSeconds;
        motion.spin.x += (1.0f - motionreference::sinOf(motion.spinRate.x * motion.clock)) * 0.5f;
        motion.spin.y += (1.0f - motionreference::sinOf(motion.spinRate.y * motion.clock)) * 0.5f;
        motion.spin.z += (1.0f - motionreference::sinOf(motion.spinRate.z * motion.clock)) * 0.5f;
        motion.orbitAngle += motion.orbitSpeed * kFrameSeconds;
        const cMatrix4f m = motion.worldTransform(motionreference::sinOf(motion.spinRate.y * motion.clock));

        const std::size_t vertexCount = s.vertexModel.size();
        for (std::size_t i = 0; i < vertexCount; ++i) s.vertexWorld[i] = m * s.vertexModel[i];

        const std::size_t cornerCount = s.modelPos.size();
        for (std::size_t c = 0; c < cornerCount; ++c) {
            const cVector3f& p = s.cornerWorldPos[c];
            const cVector3f t = m * (s.modelPos[c] + s.modelNormal[c]);
            const cVector3f normal{t.x - p.x, t.y - p.y, t.z - p.z};
            s.worldNormal[c] = normal;

            const cVector3f v = lightPos - p;
            const float d = length(v);
            const float a = safeDivide(1.0f, light.constantAttenuation + light.linearAttenuation * d +
                                                 light.quadraticAttenuation * (d * d));
            const float k = dot(normalize(normal), normalize(v));
            cVector3f& color = s.color[c];
            color.x = (light.ambientColor[0] + light.diffuseColor[0] * k) * a;
            color.y = (light.ambientColor[1] + light.diffuseColor[1] * k) * a;
            color.z = (light.ambientColor[2] + light.diffuseColor[2] * k) * a;
            clamp01(color);

            const cVector3f direction = p - lightPos;
            const float t2 = -(dot(floorNormal, p) + floorD) / dot(floorNormal, direction);
            s.extruded[c] = p + direction * t2;
        }
        benchmark::ClobberMemory();
    }
    reportPerCorner(state, scene.caster->faceCount);
}

void sizes(benchmark::internal::Benchmark* b) { b->Arg(12)->Arg(10000)->Arg(100000)->Arg(1000000); }

BENCHMARK(BM_FrameWork)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameBaseline)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FramePlainLoops)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProjectOnly)->Apply(sizes)->Unit(benchmark::kMicrosecond);

// One small frame of each, so the CTest smoke run keeps all three alive.
BENCHMARK(BM_FrameWork)->Name("BM_FrameWorkSmoke")->Arg(12);
BENCHMARK(BM_FrameBaseline)->Name("BM_FrameBaselineSmoke")->Arg(12);
BENCHMARK(BM_FramePlainLoops)->Name("BM_FramePlainLoopsSmoke")->Arg(12);

}  // namespace
