// The lab's frame from the demo's passes, and the eye-inside-a-volume view.

#include "lab/core/labFrame.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "app/frame.h"
#include "lab/core/scenePasses.h"
#include "light/cLight.h"
#include "math/cMatrix4f.h"
#include "math/numeric.h"

namespace {

constexpr double kFovyDeg = 55.0;  // as the perspective list
constexpr double kNear = 0.01;

// The vertex-array path's arrays, kept from frame to frame.
sceneArrayPasses colourPasses;

}  // namespace

sceneArrayPasses& labSceneArrays() { return colourPasses; }

void drawLabScene(shadowLab& lab, const labFrameChoice& choice, const std::function<void()>& afterStencil) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glCallList(perspectiveList);
    if (needsInfiniteFarPlane(choice.method)) {
        GLint viewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, viewport);
        glMatrixMode(GL_PROJECTION);
        loadInfiniteProjection(
            kFovyDeg, safeDivide(static_cast<float>(viewport[2]), static_cast<float>(viewport[3])), kNear);
        glMatrixMode(GL_MODELVIEW);
    }

    glPushMatrix();
    viewControl.apply();
    glPushMatrix();
    const bool arrays = choice.path == drawPath::vertexArrays;
    arrays ? colourPasses.drawBasePass() : drawBasePass();
    lab.drawStencilPasses(choice.method, choice.arithmetic, choice.path, sceneLight);
    if (afterStencil) afterStencil();
    arrays ? colourPasses.drawLitPass() : drawLitPass();
    arrays ? colourPasses.drawSpecularPass() : drawSpecularPass();
    drawLightMarker();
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
