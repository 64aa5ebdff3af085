#pragma once
// Ray-traced shadows of the casters through Embree, on every core. Each caster's mesh gets its
// bounding-volume hierarchy once, from its model positions, and one instance whose transform is the
// caster's current placement (cDynamicObject::worldTransform): a frame moves the instances and
// rebuilds the top level over a handful of boxes, never the meshes' own triangles.
//
// The rays are the truth check's (pixelRays.h): from the surface a pixel's depth shows, past the
// rounding of that depth, to the light (hard), or to points of a square light (soft). The square
// lies level (normal along y), centred on the light, its side `lightSide` in scene units.

#include <cstdint>
#include <vector>

#include "lab/core/truthCheck.h"
#include "math/cVector3f.h"
#include "shadow/cDynamicObject.h"

// Per pixel of a read-back frame: what its rays found.
enum rayLit : std::uint8_t { kRayNoSurface = 0, kRayLit = 1, kRayShadowed = 2 };

// How many threads the ray passes use: every core this process may run on.
unsigned rayThreads();

// The point of sample s of `count` (stratified: a side-by-side grid of cells, one point in each,
// moved within its cell by `jitter` in [0, 1)², or at the centre for jitter 0.5) on the square light.
cVector3f squareLightSample(const cVector3f& centre, float side, int s, int count, float jitterU,
                            float jitterV);

class rayShadows {
public:
    rayShadows();  // one Embree device on every core
    ~rayShadows();
    rayShadows(const rayShadows&) = delete;
    rayShadows& operator=(const rayShadows&) = delete;

    // Places an instance per caster where it is now; a caster whose mesh is new (by its arrays'
    // addresses and counts) gets its hierarchy built first.
    void place(const std::vector<cDynamicObject*>& casters);

    // Drops every hierarchy, so the next place builds them anew: a new mesh can reuse the arrays'
    // addresses and counts of one it replaced, so call this after loading one in a caster's place.
    void forgetMeshes() { release(); }

    // One ray per visible pixel to the light: kRayLit where it arrives (place has run).
    void hardLit(const frameBuffers& frame, const cVector3f& lightPos, std::vector<std::uint8_t>& lit) const;
    // The fraction of `samples` rays per pixel (stratified over the square light, jittered per pixel)
    // that reach it; -1 where the pixel shows no surface. A side of 0 is the point light.
    void softLit(const frameBuffers& frame, const cVector3f& lightPos, float lightSide, int samples,
                 std::vector<float>& fraction) const;

    // Hierarchies built since this object was made: once per mesh while the meshes stay.
    std::size_t meshBuilds() const { return meshBuilds_; }

private:
    struct meshScene {
        const objFile* mesh = nullptr;
        const objVertex* vertices = nullptr;
        const objFace* faces = nullptr;
        std::uint32_t vertexCount = 0, faceCount = 0;
        void* scene = nullptr;  // RTCScene of the model positions, null for a mesh without faces
    };
    void release();

    void* device_ = nullptr;  // RTCDevice
    void* top_ = nullptr;     // RTCScene of the instances
    std::vector<meshScene> meshes_;
    std::vector<unsigned> instances_;  // geometry ids in top_, one per mesh with a scene
    std::size_t meshBuilds_ = 0;
};
