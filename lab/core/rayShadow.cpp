// Ray-traced shadows over instanced meshes: the hierarchies once per mesh, the instances every frame.

#include "lab/core/rayShadow.h"

#include <embree3/rtcore.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "lab/core/pixelRays.h"
#include "platform/sideBySide.h"

namespace {

// The mesh's triangles at their model positions; null for a mesh without faces. Their indices lie
// inside the vertex array (the rule of mesh/objRecords.h), so they go to Embree as they are.
RTCScene buildMeshScene(RTCDevice device, const objFile& mesh) {
    // A null here makes place attach no instance for this mesh, so instances_ can be shorter than
    // meshes_.
    if (mesh.faceCount == 0) return nullptr;
    RTCScene scene = rtcNewScene(device);
    rtcSetSceneBuildQuality(scene, RTC_BUILD_QUALITY_HIGH);  // built once, traced every frame
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    // Four floats a vertex: Embree reads vertices 16 bytes at a time.
    float* positions = static_cast<float*>(rtcSetNewGeometryBuffer(
        geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 4 * sizeof(float), mesh.vertexCount));
    std::uint32_t* triangles = static_cast<std::uint32_t*>(rtcSetNewGeometryBuffer(
        geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(std::uint32_t), mesh.faceCount));
    for (std::uint32_t i = 0; i < mesh.vertexCount; ++i) {
        const cVector3f& p = mesh.vertices[i].modelPos;
        positions[4 * i] = p.x, positions[4 * i + 1] = p.y, positions[4 * i + 2] = p.z;
        positions[4 * i + 3] = 0.0f;
    }
    for (std::uint32_t f = 0; f < mesh.faceCount; ++f)
        for (int j = 0; j < 3; ++j)
            triangles[3 * f + j] = static_cast<std::uint32_t>(mesh.faces[f].vertexIndex[j]);
    // Embree takes up the filled buffers at this commit, so it follows both loops and precedes the
    // scene's own commit. Attaching gives the scene its own reference; releasing ours leaves the
    // scene sole owner, so releasing the scene frees the geometry too.
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(scene, geometry);
    rtcReleaseGeometry(geometry);
    rtcCommitScene(scene);
    return scene;
}

// The placement update gave the caster's world positions: its transform of this clock.
cMatrix4f placement(const cDynamicObject& caster) {
    const float bob = static_cast<float>(std::sin(caster.spinRate.y * caster.clock));
    return caster.worldTransform(bob);
}

// A well-mixed 32-bit hash: the per-pixel jitter, the same on every run.
std::uint32_t mix(std::uint32_t v) {
    // Each step can be undone (a shifted xor, an odd multiplier), so different inputs give
    // different hashes.
    v ^= v >> 16;
    v *= 0x7feb352dU;
    v ^= v >> 15;
    v *= 0x846ca68bU;
    v ^= v >> 16;
    return v;
}
// Keeps the top 24 bits, which a float holds exactly, and divides by 2^24: the largest result is
// 16777215/16777216, so the jitter stays below 1 and a sample stays in its cell.
float unitFrom(std::uint32_t v) { return static_cast<float>(mix(v) >> 8) * (1.0f / 16777216.0f); }

}  // namespace

unsigned rayThreads() {
    cpu_set_t allowed;
    // The affinity mask counts just the cores this process may use. The fallback may report 0 when
    // the number is unknown, hence the floor of 1 below.
    const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                          ? CPU_COUNT(&allowed)
                          : int(std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::max(cores, 1));
}

cVector3f squareLightSample(const cVector3f& centre, float side, int s, int count, float jitterU,
                            float jitterV) {
    if (count < 1) count = 1;
    // The grid is as near square as whole rows allow, with columns rounded up so that every sample
    // has a cell. For count 7: 2 rows, 4 columns, the last cell empty; sample 5 falls in row 1,
    // column 1.
    const int rows = std::max(1, static_cast<int>(std::floor(std::sqrt(static_cast<double>(count)))));
    const int columns = (count + rows - 1) / rows;
    const int row = s / columns, column = s % columns;  // the sample's cell on the grid
    // Offsets run from -0.5 up to 0.5 of the side. Sample 5 of 7 at jitter 0.5 gives u = 1.5/4 -
    // 0.5 = -0.125 and v = 1.5/2 - 0.5 = 0.25.
    const float u = (column + jitterU) / columns - 0.5f;
    const float v = (row + jitterV) / rows - 0.5f;
    return {centre.x + side * u, centre.y, centre.z + side * v};
}

rayShadows::rayShadows() { device_ = rtcNewDevice(nullptr); }

rayShadows::~rayShadows() {
    release();
    if (device_ != nullptr) rtcReleaseDevice(static_cast<RTCDevice>(device_));
}

// The ids in instances_ mean something only within top_, so both go together. The device and the
// meshBuilds_ count stay, and the null top_ makes the next place rebuild.
void rayShadows::release() {
    if (top_ != nullptr) rtcReleaseScene(static_cast<RTCScene>(top_));
    top_ = nullptr;
    for (meshScene& m : meshes_)
        if (m.scene != nullptr) rtcReleaseScene(static_cast<RTCScene>(m.scene));
    meshes_.clear();
    instances_.clear();
}

void rayShadows::place(const std::vector<cDynamicObject*>& casters) {
    if (device_ == nullptr) return;
    RTCDevice device = static_cast<RTCDevice>(device_);
    // The test on top_ matters for an empty caster list, whose sizes match before any scene
    // exists. Casters are compared position by position, so a mere change of order rebuilds
    // everything as well.
    bool same = meshes_.size() == casters.size() && top_ != nullptr;
    for (std::size_t i = 0; same && i < casters.size(); ++i) {
        const objFile& mesh = *casters[i];
        const meshScene& m = meshes_[i];
        same = m.mesh == &mesh && m.vertices == mesh.vertices && m.faces == mesh.faces &&
               m.vertexCount == mesh.vertexCount && m.faceCount == mesh.faceCount;
    }
    if (!same) {
        // A new set of meshes: every hierarchy anew, and the instances over them.
        release();
        top_ = rtcNewScene(device);
        // The top scene is committed again on each place, so it asks Embree for quick rebuilds,
        // unlike the mesh scenes.
        rtcSetSceneFlags(static_cast<RTCScene>(top_), RTC_SCENE_FLAG_DYNAMIC);
        for (cDynamicObject* caster : casters) {
            meshScene m;
            m.mesh = caster;
            m.vertices = caster->vertices, m.faces = caster->faces;
            m.vertexCount = caster->vertexCount, m.faceCount = caster->faceCount;
            m.scene = buildMeshScene(device, *caster);
            ++meshBuilds_;
            if (m.scene != nullptr) {
                RTCGeometry instance = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_INSTANCE);
                rtcSetGeometryInstancedScene(instance, static_cast<RTCScene>(m.scene));
                rtcSetGeometryTimeStepCount(instance, 1);
                instances_.push_back(rtcAttachGeometry(static_cast<RTCScene>(top_), instance));
                rtcReleaseGeometry(instance);
            }
            meshes_.push_back(m);
        }
    }
    // Steps through instances_ apart from i, since meshes without faces have no id there. With
    // three casters and the second one empty, caster 2 takes instances_[1].
    std::size_t next = 0;
    for (std::size_t i = 0; i < casters.size(); ++i) {
        if (meshes_[i].scene == nullptr) continue;
        const cMatrix4f m = placement(*casters[i]);
        RTCGeometry instance = rtcGetGeometry(static_cast<RTCScene>(top_), instances_[next++]);
        rtcSetGeometryTransform(instance, 0, RTC_FORMAT_FLOAT3X4_ROW_MAJOR, m.m);  // rows 0..2 of m
        rtcCommitGeometry(instance);
    }
    // The new transforms reach the rays only through this commit, after each instance's own.
    rtcCommitScene(static_cast<RTCScene>(top_));
}

void rayShadows::hardLit(const frameBuffers& frame, const cVector3f& lightPos,
                         std::vector<std::uint8_t>& lit) const {
    const int w = frame.width, h = frame.height;
    // Filled before the early returns, so a caller gets one entry per pixel even when no ray can
    // be cast.
    lit.assign(std::size_t(w) * h, kRayNoSurface);
    if (top_ == nullptr || frame.depth.size() != lit.size()) return;
    const pixelRays rays(frame);
    if (!rays.valid()) return;
    RTCScene scene = static_cast<RTCScene>(top_);
    const scenePoint light = {lightPos.x, lightPos.y, lightPos.z};
    // Each row writes only its own stretch of lit and the scene is only read, so the threads need
    // no lock.
    runSideBySide(std::size_t(h), rayThreads(), [&](std::size_t row) {
        const int y = static_cast<int>(row);
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            scenePoint p, q;
            shadowRay r;
            // A surface point that coincides with the light has no ray and keeps kRayNoSurface;
            // softLit counts that case as lit instead.
            if (!rays.surface(x, y, frame.depth[i], p, q) || !pixelRays::towards(p, q, light, r)) continue;
            lit[i] = pixelRays::occluded(scene, r) ? kRayShadowed : kRayLit;
        }
    });
}

void rayShadows::softLit(const frameBuffers& frame, const cVector3f& lightPos, float lightSide, int samples,
                         std::vector<float>& fraction) const {
    const int w = frame.width, h = frame.height;
    fraction.assign(std::size_t(w) * h, -1.0f);
    if (top_ == nullptr || frame.depth.size() != fraction.size()) return;
    const pixelRays rays(frame);
    if (!rays.valid()) return;
    samples = std::max(samples, 1);
    RTCScene scene = static_cast<RTCScene>(top_);
    runSideBySide(std::size_t(h), rayThreads(), [&](std::size_t row) {
        const int y = static_cast<int>(row);
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            scenePoint p, q;
            if (!rays.surface(x, y, frame.depth[i], p, q)) continue;
            int arrived = 0, cast = 0;
            for (int s = 0; s < samples; ++s) {
                // Doubling leaves key and key + 1 to this sample alone, one for each axis: pixel
                // 2, sample 3 gives 1957 · 2 = 3914 and 3915. Neighbouring pixels share no keys
                // while samples is at most 977.
                const std::uint32_t key = static_cast<std::uint32_t>(i * 977 + s) * 2u;
                const cVector3f at =
                    squareLightSample(lightPos, lightSide, s, samples, unitFrom(key), unitFrom(key + 1));
                shadowRay r;
                // A light point lying on the surface itself is left out of the divisor as well, so
                // it does not darken the pixel.
                if (!pixelRays::towards(p, q, {at.x, at.y, at.z}, r)) continue;
                ++cast;
                arrived += !pixelRays::occluded(scene, r);
            }
            // With 16 samples, one skipped and 6 arriving, the fraction is 6/15 = 0.4. If none
            // could be cast, the pixel counts as fully lit, which also avoids 0/0.
            fraction[i] = cast == 0 ? 1.0f : float(arrived) / float(cast);
        }
    });
}
