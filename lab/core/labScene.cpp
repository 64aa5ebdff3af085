// The lab's frame from the demo's passes, and the eye-inside-a-volume view.

#include "lab/core/labScene.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "app/scene.h"
#include "light/cLight.h"
#include "math/cMatrix4f.h"
#include "math/numeric.h"

namespace {

// The perspective list's projection (its angle, its near plane, the viewport's aspect) with the far
// plane at infinity: the limit of gluPerspective's matrix as far grows, with the depth row scaled by
// (1 - epsilon), so a point at infinity (w 0) gets a depth of 1 - epsilon / 2: inside the clip volume
// and in front of the cleared depth, rather than exactly on the far plane.
void loadFarPlaneAtInfinity() {
    constexpr double kEpsilon = 1.0 / (1 << 22);
    constexpr double kRadiansPerDegree = 0.017453292519943295;  // pi / 180 in double, as GLU takes it
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const double aspect = safeDivide(static_cast<float>(viewport[2]), static_cast<float>(viewport[3]));
    const double halfAngle = kFieldOfViewDeg / 2.0 * kRadiansPerDegree;
    const double f = std::cos(halfAngle) / std::sin(halfAngle);
    // Column by column, as glLoadMatrixf reads it.
    // clang-format off
    const GLfloat m[16] = {
        static_cast<GLfloat>(f / aspect), 0, 0, 0,
        0, static_cast<GLfloat>(f), 0, 0,
        0, 0, static_cast<GLfloat>(kEpsilon - 1.0), -1,
        0, 0, static_cast<GLfloat>((kEpsilon - 2.0) * kNearDistance), 0,
    };
    // clang-format on
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(m);
    glMatrixMode(GL_MODELVIEW);
}

}  // namespace

void drawLabScene(const labFrameMethod& method, const labPassHook& hook) {
    const auto pass = [&](labPass which, const auto& draw) {
        if (hook) hook(which, true);
        draw();
        if (hook) hook(which, false);
    };
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glCallList(perspectiveList);
    if (method.farPlaneAtInfinity) loadFarPlaneAtInfinity();

    glPushMatrix();
    viewControl.apply();
    glPushMatrix();
    casterDraws& casters = *method.casters;
    pass(kPassBase, [&] { drawBasePass(casters); });
    pass(kPassStencil, method.findLit);
    pass(kPassLit, [&] { drawLitPass(casters); });
    pass(kPassSpecular, [&] { drawSpecularPass(casters); });
    pass(kPassRest, drawLightMarker);
    glPopMatrix();
    glPopMatrix();
}

cViewControl viewInsideShadowVolume(const objFile& caster, const cVector3f& lightPos, const plane4f& floor) {
    cViewControl view;
    if (caster.vertexCount == 0 || caster.faceCount == 0) return view;

    // The caster's centre and reach, from its current world positions.
    double cx = 0, cy = 0, cz = 0;
    for (std::uint32_t i = 0; i < caster.vertexCount; ++i) {
        cx += caster.vertices[i].worldPos.x;
        cy += caster.vertices[i].worldPos.y;
        cz += caster.vertices[i].worldPos.z;
    }
    const cVector3f centre{static_cast<float>(cx / caster.vertexCount),
                           static_cast<float>(cy / caster.vertexCount),
                           static_cast<float>(cz / caster.vertexCount)};
    float reach = 0.0f;
    for (std::uint32_t i = 0; i < caster.vertexCount; ++i)
        reach = std::max(reach, length(caster.vertices[i].worldPos - centre));

    // Down the ray from the light through the centre, past the caster but short of the floor: the
    // ray meets the caster on its way back to the light, so the point is in its shadow.
    const cVector3f normal{floor.a, floor.b, floor.c};
    const cVector3f away = centre - lightPos;
    const float divisor = dot(normal, away);
    float toFloor = 0.0f;  // from the centre to the floor, along the ray
    if (divisor != 0.0f) toFloor = -(dot(normal, centre) + floor.d) / divisor * length(away);
    if (!(toFloor > 0.0f) || !std::isfinite(toFloor)) toFloor = 4.0f * reach;  // no floor below it
    const float along = std::min(std::max(2.0f * reach, 0.4f * toFloor), 0.8f * toFloor);
    const cVector3f eye = centre + normalize(away) * along;

    // The view sends a scene point p to translation(pan, zoom) · rotationX(pitch) · rotationY(yaw) · p
    // in front of the camera at (0, 1, 50): solve that for the camera landing on `eye`.
    view.pitch = 70.0f;  // looking steeply down
    view.yaw = 0.001f;
    const cVector3f turned = rotationX(view.pitch) * (rotationY(view.yaw) * eye);
    view.panX = -turned.x;
    view.panY = 1.0f - turned.y;
    view.zoom = 50.0f - turned.z;
    return view;
}

void putEyeInsideVolume() {
    const cViewControl inside = viewInsideShadowVolume(cube1, sceneLight, floorPlane);
    // The view's fields only: the buttons held stay held.
    viewControl.zoom = inside.zoom;
    viewControl.panX = inside.panX;
    viewControl.panY = inside.panY;
    viewControl.pitch = inside.pitch;
    viewControl.yaw = inside.yaw;
}
