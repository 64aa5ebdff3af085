// Motion of the moving casters: advance the clock and the angles, rebuild every world position and
// world normal from the unchanged model data, then re-bake the corner colours against sceneLight.

#include "shadow/cDynamicObject.h"

#include <cmath>
#include <cstdlib>

#include "math/cMatrix4f.h"

namespace {

// 0.4 up to (not reaching) 1.4 radians per second, in steps of 0.0001. The generator is never
// initialised, so every run of one build gets the same rates.
float randomSpinRate() { return static_cast<float>((std::rand() % 10000 + 4000) * 0.0001); }

float sinOf(float radians) { return static_cast<float>(std::sin(static_cast<double>(radians))); }

}  // namespace

cDynamicObject::cDynamicObject() {
    clock = 0.0f;
    orbitOffset = {13.0f, 8.0f, 0.0f};
    orbitAngle = 0.0f;
    spin = {0.0f, 0.0f, 0.0f};
    spinStep = {0.0f, 0.0f, 0.0f};
    spinRate.x = randomSpinRate();
    spinRate.y = randomSpinRate();
    spinRate.z = randomSpinRate();
    orbitSpeed = 70.0f;
}

cMatrix4f cDynamicObject::worldTransform(float bob) const {
    cMatrix4f m;
    m = m * rotationY(orbitAngle);
    m = m * translation(orbitOffset.x, orbitOffset.y + bob, orbitOffset.z);
    m = m * rotationY(spin.y);
    m = m * rotationX(spin.x);
    m = m * rotationZ(spin.z);
    return m;
}

void cDynamicObject::update(float dt) {
    clock = clock + dt;
    // The steps are added once per call, not scaled by dt: the tumbling advances 0 to 1 degree per
    // frame, while the orbit advances per second.
    spinStep.x = (1.0f - sinOf(spinRate.x * clock)) * 0.5f;
    spinStep.y = (1.0f - sinOf(spinRate.y * clock)) * 0.5f;
    spinStep.z = (1.0f - sinOf(spinRate.z * clock)) * 0.5f;
    spin.x = spin.x + spinStep.x;
    spin.y = spin.y + spinStep.y;
    spin.z = spin.z + spinStep.z;
    orbitAngle = orbitAngle + orbitSpeed * dt;
    const float bob = sinOf(spinRate.y * clock);
    const cMatrix4f m = worldTransform(bob);

    for (std::uint32_t i = 0; i < vertexCount; ++i) {
        const cVector3f p = m * vertices[i].modelPos;
        vertices[i].worldPos.x = p.x;
        vertices[i].worldPos.y = p.y;
        vertices[i].worldPos.z = p.z;
    }

    // The world normal is the turned tip of the model normal, placed at its model vertex, minus the
    // turned vertex: M only rotates and translates, so the length is kept.
    for (std::uint32_t f = 0; f < faceCount; ++f) {
        const objFace& face = faces[f];
        for (int j = 0; j < 3; ++j) {
            const objVertex& v = vertices[face.vertexIndex[j]];
            objNormal& n = normals[face.normalIndex[j]];
            const cVector3f tip = m * (v.modelPos + n.modelNormal);
            n.worldNormal.x = tip.x - v.worldPos.x;
            n.worldNormal.y = tip.y - v.worldPos.y;
            n.worldNormal.z = tip.z - v.worldPos.z;
        }
    }

    bakeLighting(sceneLight);
}
