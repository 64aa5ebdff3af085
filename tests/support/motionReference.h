#pragma once
// The moving casters' per-frame work written as the plain loops: motion, every vertex, every
// corner's normal tip, then the bake through the light's virtual illuminate. Faster forms of
// cDynamicObject::update are compared with this bit for bit (tests) and measured against it (bench).
// The motion is the long-run-safe one: clock and angles in double, the angles kept within one turn
// (fmod, exact), the sines taken of the double product of rate and clock; everything after that
// stays in float. The week-long test holds both forms against a double-precision model.

#include <cmath>

#include "light/cLight.h"
#include "math/cMatrix4f.h"
#include "shadow/cDynamicObject.h"

namespace motionreference {

inline float sinOf(double radians) { return static_cast<float>(std::sin(radians)); }

inline void update(cDynamicObject& o, float dt) {
    o.clock = o.clock + dt;
    o.spinStep.x = (1.0f - sinOf(o.spinRate.x * o.clock)) * 0.5f;
    o.spinStep.y = (1.0f - sinOf(o.spinRate.y * o.clock)) * 0.5f;
    o.spinStep.z = (1.0f - sinOf(o.spinRate.z * o.clock)) * 0.5f;
    o.spin.x = std::fmod(o.spin.x + o.spinStep.x, 360.0);
    o.spin.y = std::fmod(o.spin.y + o.spinStep.y, 360.0);
    o.spin.z = std::fmod(o.spin.z + o.spinStep.z, 360.0);
    o.orbitAngle = std::fmod(o.orbitAngle + static_cast<double>(o.orbitSpeed) * dt, 360.0);
    const float bob = sinOf(o.spinRate.y * o.clock);
    cMatrix4f m;
    m = m * rotationY(static_cast<float>(o.orbitAngle));
    m = m * translation(o.orbitOffset.x, o.orbitOffset.y + bob, o.orbitOffset.z);
    m = m * rotationY(static_cast<float>(o.spin.y));
    m = m * rotationX(static_cast<float>(o.spin.x));
    m = m * rotationZ(static_cast<float>(o.spin.z));
    for (std::uint32_t i = 0; i < o.vertexCount; ++i) {
        const cVector3f p = m * o.vertices[i].modelPos;
        o.vertices[i].worldPos.x = p.x, o.vertices[i].worldPos.y = p.y, o.vertices[i].worldPos.z = p.z;
    }
    for (std::uint32_t f = 0; f < o.faceCount; ++f)
        for (int j = 0; j < 3; ++j) {
            const objVertex& v = o.vertices[o.faces[f].vertexIndex[j]];
            objNormal& n = o.normals[o.faces[f].normalIndex[j]];
            cVector3f tip = v.modelPos + n.modelNormal;
            tip.w = 1.0f;
            const cVector3f t = m * tip;
            n.worldNormal.x = t.x - v.worldPos.x;
            n.worldNormal.y = t.y - v.worldPos.y;
            n.worldNormal.z = t.z - v.worldPos.z;
        }
    const cLight& light = sceneLight;  // through the virtual call, corner by corner
    for (std::uint32_t f = 0; f < o.faceCount; ++f) {
        objFace& face = o.faces[f];
        for (int j = 0; j < 3; ++j) {
            cVector3f c;
            light.illuminate(o.vertices[face.vertexIndex[j]].worldPos,
                             o.normals[face.normalIndex[j]].worldNormal, c);
            face.cornerColor[3 * j + 0] = c.x;
            face.cornerColor[3 * j + 1] = c.y;
            face.cornerColor[3 * j + 2] = c.z;
        }
    }
}

}  // namespace motionreference
