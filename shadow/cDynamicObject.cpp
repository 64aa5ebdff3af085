// Motion of the moving casters: advance the clock and the angles, rebuild every world position and
// world normal from the unchanged model data, then re-bake the corner colours against sceneLight.
//
// The plain form of the normal and colour steps is a loop over every corner: the normal tip, then
// the light's full evaluation. sceneLight is exactly a cPointLight, whose evaluation at a corner
// splits into a part that depends only on the vertex (direction to the light, attenuation), a part
// that depends only on the normal (its unit vector) and a dot product per corner; and a normal's
// final world value is the one the last corner naming it writes. update computes each part once,
// with the same float operations in the same order, so every stored value is bit-identical to the
// plain loops (the tests compare the two) for a fraction of the square roots and divisions.

#include "shadow/cDynamicObject.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "assets/errorLog.h"
#include "light/pointLightMath.h"
#include "math/cMatrix4f.h"
#include "shadow/sceneLayout.h"

static_assert(std::is_same_v<decltype(sceneLight), cPointLight>,
              "the bake in update evaluates cPointLight::illuminate without the virtual call");

namespace {

// 0.4 up to (not reaching) 1.4 radians per second, in steps of 0.0001. The generator is never
// initialised, so every run of one build gets the same rates.
float randomSpinRate() { return static_cast<float>((std::rand() % 10000 + 4000) * 0.0001); }

float sinOf(double radians) { return static_cast<float>(std::sin(radians)); }

// The same angle within one turn, sign kept. fmod is exact, so wrapping adds no rounding of its own.
double withinOneTurn(double angleDeg) { return std::fmod(angleDeg, 360.0); }

// normalize(v) when its length is already known: the same reciprocal, the same zero-vector rule.
cVector3f normalizeWithLength(const cVector3f& v, float len) {
    const float r = 1.0f / len;
    if (!(len > 0.0f) || !std::isfinite(r)) return {0.0f, 0.0f, 0.0f};
    return v * r;
}

}  // namespace

cDynamicObject::cDynamicObject() {
    clock = 0.0;
    orbitOffset = {kCubeOrbit.radius, kCubeOrbit.height, 0.0f};
    orbitAngle = 0.0;
    spin = {0.0, 0.0, 0.0};
    spinStep = {0.0f, 0.0f, 0.0f};
    spinRate.x = randomSpinRate();
    spinRate.y = randomSpinRate();
    spinRate.z = randomSpinRate();
    orbitSpeed = kCubeOrbit.speedDegPerSec;
}

cMatrix4f cDynamicObject::worldTransform(float bob) const {
    cMatrix4f m;
    m = m * rotationY(static_cast<float>(orbitAngle));
    m = m * translation(orbitOffset.x, orbitOffset.y + bob, orbitOffset.z);
    m = m * rotationY(static_cast<float>(spin.y));
    m = m * rotationX(static_cast<float>(spin.x));
    m = m * rotationZ(static_cast<float>(spin.z));
    return m;
}

void cDynamicObject::update(float dt) {
    // In float, a week's clock (604800 s) moves by 0.0625 s or not at all, and angles of millions of
    // degrees by whole degrees: a 1/60 s frame would be lost. In double, the clock is exact for
    // months of 1/60 s steps, and an angle within one turn takes a step to 1e-13 degrees.
    clock = clock + dt;
    // The steps are added once per call, not scaled by dt: the tumbling advances 0 to 1 degree per
    // frame, while the orbit advances per second.
    spinStep.x = (1.0f - sinOf(spinRate.x * clock)) * 0.5f;
    spinStep.y = (1.0f - sinOf(spinRate.y * clock)) * 0.5f;
    spinStep.z = (1.0f - sinOf(spinRate.z * clock)) * 0.5f;
    spin.x = withinOneTurn(spin.x + spinStep.x);
    spin.y = withinOneTurn(spin.y + spinStep.y);
    spin.z = withinOneTurn(spin.z + spinStep.z);
    orbitAngle = withinOneTurn(orbitAngle + static_cast<double>(orbitSpeed) * dt);
    const float bob = sinOf(spinRate.y * clock);
    // No vertex, nothing to place: the transform would go unused (a mesh that failed to load).
    if (vertexCount == 0) return;
    const cMatrix4f m = worldTransform(bob);

    // Normals and colours need faces: a mesh that failed to load only moves.
    const bool lit = prepareWorkArrays();
    const cVector3f lightPos{sceneLight.x, sceneLight.y, sceneLight.z};
    for (std::uint32_t i = 0; i < vertexCount; ++i) {
        const cVector3f p = m * vertices[i].modelPos;
        cVector3f& world = vertices[i].worldPos;
        world.x = p.x;
        world.y = p.y;
        world.z = p.z;
        if (!lit) continue;
        // What cPointLight::illuminate computes from the position alone.
        const cVector3f v = lightPos - world;
        const float d = length(v);
        const cVector3f l = normalizeWithLength(v, d);
        vertexLight[i] = {l.x, l.y, l.z, attenuationFactor(sceneLight, d)};
    }
    if (lit) updateNormalsAndBake(m);
}

void cDynamicObject::updateNormalsAndBake(const cMatrix4f& m) {
    // Each named normal once, from the last corner that names it: its value after the corner loop.
    for (std::uint32_t i = 0; i < normalCount; ++i) {
        const std::int32_t source = normalSource[i];
        if (source < 0) continue;  // named by no face: keeps its previous world value
        const objVertex& v = vertices[source];
        objNormal& n = normals[i];
        const cVector3f tip = m * (v.modelPos + n.modelNormal);
        n.worldNormal.x = tip.x - v.worldPos.x;
        n.worldNormal.y = tip.y - v.worldPos.y;
        n.worldNormal.z = tip.z - v.worldPos.z;
        unitNormal[i] = normalize(n.worldNormal);
    }
    // Corner by corner, the rest of cPointLight::illuminate: k = dot(n, l), then the colour.
    for (std::uint32_t f = 0; f < faceCount; ++f) {
        objFace& face = faces[f];
        for (int j = 0; j < 3; ++j) {
            const cVertexLight& l = vertexLight[face.vertexIndex[j]];
            const cVector3f& n = unitNormal[face.normalIndex[j]];
            cVector3f c;
            pointLightColor(sceneLight, dot(n, cVector3f{l.x, l.y, l.z}), l.attenuation, c);
            face.cornerColor[3 * j + 0] = c.x;
            face.cornerColor[3 * j + 1] = c.y;
            face.cornerColor[3 * j + 2] = c.z;
        }
    }
}

// Makes the working arrays for the current mesh the first time it is seen; false when there is
// nothing to light. A failed allocation ends the process, as for the mesh arrays themselves.
bool cDynamicObject::prepareWorkArrays() {
    if (faceCount == 0) return false;
    if (workFaces == faces && workFaceCount == faceCount && workVertexCount == vertexCount &&
        workNormalCount == normalCount)
        return true;
    vertexLight.reset(new (std::nothrow) cVertexLight[vertexCount]);
    unitNormal.reset(new (std::nothrow) cVector3f[normalCount]);
    normalSource.reset(new (std::nothrow) std::int32_t[normalCount]);
    checkPointer(vertexLight.get(), 1);
    checkPointer(unitNormal.get(), 1);
    checkPointer(normalSource.get(), 1);
    for (std::uint32_t i = 0; i < normalCount; ++i) normalSource[i] = -1;
    for (std::uint32_t f = 0; f < faceCount; ++f)
        for (int j = 0; j < 3; ++j) normalSource[faces[f].normalIndex[j]] = faces[f].vertexIndex[j];
    workFaces = faces;
    workFaceCount = faceCount;
    workVertexCount = vertexCount;
    workNormalCount = normalCount;
    return true;
}
