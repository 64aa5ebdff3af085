#pragma once
// cDynamicObject: a mesh that orbits the scene's y axis, bobs and tumbles. Its model data never
// changes; every update rebuilds world positions and normals from it and re-bakes the corner
// colours against sceneLight, so no rounding drift accumulates.
// What does accumulate, the clock and the angles, is kept in double, and the angles within one
// turn, so a 1/60 s step still moves the motion by the right amount after weeks of running.
// The mesh's arrays and face indices are fixed once it is loaded: update keeps per-vertex and
// per-normal working arrays made for them on its first call (see update in the .cpp).

#include <cstdint>
#include <memory>

#include "light/cLight.h"
#include "math/cMatrix4f.h"
#include "mesh/objFile.h"

struct cFloat3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct cDouble3 {
    double x = 0.0, y = 0.0, z = 0.0;
};

class cDynamicObject final : public objFile {  // final: deleting one is never a base-pointer delete
public:
    cDynamicObject();  // draws the three spinRate values from rand()

    virtual void update(float dt);

    // Emits the side walls of this object's shadow volume (worldPos down to extrudedPos) as quads.
    bool drawShadowVolume(const cLight& light);

    cFloat3 orbitOffset;      // x: radius, y: base height, z: offset across (0 in the scene)
    double orbitAngle = 0.0;  // degrees, kept within one turn (-360, 360) by every update
    cDouble3 spin;            // tumbling angles about the object's own axes, degrees, within one turn
    cFloat3 spinRate;         // radians per second of clock
    cFloat3 spinStep;         // the spin increments of the latest update, degrees
    double clock = 0.0;       // sum of all time steps, seconds
    float orbitSpeed = 0.0f;  // degrees per second

    // The transform of the current angles with the given bob: rotationY(orbitAngle) ·
    // translation(orbitOffset raised by bob) · rotationY(spin.y) · rotationX(spin.x) · rotationZ(spin.z).
    // The angles go in as floats: within one turn a float is fine to 0.00003 degrees.
    cMatrix4f worldTransform(float bob) const;

private:
    struct cVertexLight {  // per vertex: unit direction to sceneLight and the attenuation factor
        float x, y, z, attenuation;
    };

    bool prepareWorkArrays();
    void updateNormalsAndBake(const cMatrix4f& m);

    // Working arrays for the mesh they were made for (pointers and counts kept to tell).
    const objFace* workFaces = nullptr;
    std::uint32_t workFaceCount = 0, workVertexCount = 0, workNormalCount = 0;
    std::unique_ptr<cVertexLight[]> vertexLight;
    std::unique_ptr<cVector3f[]> unitNormal;       // per normal: its world normal, normalised
    std::unique_ptr<std::int32_t[]> normalSource;  // per normal: vertex of the last corner naming it, or -1
};
