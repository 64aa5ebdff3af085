// One frame: move the casters, project them from the light onto the floor, then draw in passes.
// Every pass draws world coordinates under the view matrix alone: the objects' world positions are
// computed on the CPU, so no pass loads a model matrix. Each pass says what it relies on and what
// it leaves; nothing is reset at the end of the frame.

#include "app/frame.h"

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstring>

#include "app/scene.h"
#include "app/timing.h"
#include "light/cLight.h"
#include "math/numeric.h"
#include "mesh/objFile.h"
#include "view/cViewControl.h"

std::uint32_t perspectiveList = 0;
std::uint32_t overlayList = 0;

std::uint32_t stencilIncrementOp = GL_INCR;
std::uint32_t stencilDecrementOp = GL_DECR;

bool hasStencilWrap(const char* version, const char* extensions) {
    if (version != nullptr) {
        // "major.minor", then anything (a vendor's words, a release number). Numbers stop growing
        // at 1000, so no string of digits overflows them.
        int major = 0, minor = 0;
        const char* c = version;
        for (; *c >= '0' && *c <= '9'; ++c) major = std::min(major * 10 + (*c - '0'), 1000);
        if (c != version && *c == '.') {
            const char* digits = ++c;
            for (; *c >= '0' && *c <= '9'; ++c) minor = std::min(minor * 10 + (*c - '0'), 1000);
            if (c != digits && (major > 1 || (major == 1 && minor >= 4))) return true;
        }
    }
    // The extension string is a list of names separated by blanks: match a whole name only.
    static const char kName[] = "GL_EXT_stencil_wrap";
    const std::size_t length = sizeof kName - 1;
    for (const char* at = extensions; at != nullptr && (at = std::strstr(at, kName)) != nullptr;
         at += length) {
        const bool starts = at == extensions || at[-1] == ' ';
        const bool ends = at[length] == '\0' || at[length] == ' ';
        if (starts && ends) return true;
    }
    return false;
}

void chooseStencilOps() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const bool wrap = hasStencilWrap(version, extensions);
    stencilIncrementOp = wrap ? GL_INCR_WRAP : GL_INCR;
    stencilDecrementOp = wrap ? GL_DECR_WRAP : GL_DECR;
}

void casterDraws::ambient(objFile& caster) { caster.drawAmbient(); }
void casterDraws::lit(objFile& caster) { caster.draw(); }
void casterDraws::specular(objFile& caster, const cPointLight& light, float shininess) {
    caster.drawSpecular(light, shininess);
}
casterDraws immediateCasterDraws;

void moveCasters(float dt) {
    cube1.update(dt);
    cube2.update(dt);
    pyramid1.update(dt);
    pyramid2.update(dt);

    // Reads the world positions update has just written: the far ends of this frame's volumes.
    floorPlane.projectFromLight(cube1, sceneLight);
    floorPlane.projectFromLight(cube2, sceneLight);
    floorPlane.projectFromLight(pyramid1, sceneLight);
    floorPlane.projectFromLight(pyramid2, sceneLight);
}

// Base pass: the half-bright textured scene, laying down the depth every later pass tests against.
// What stays of it after the lit pass is the shadow. The stencil test (from the second frame on)
// passes everywhere, since the clear left 128.
void drawBasePass(casterDraws& casters) {
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glPushMatrix();
    glBindTexture(GL_TEXTURE_2D, ceilingTexture);
    floorPlane.drawAmbient();
    casters.ambient(cube1);
    casters.ambient(cube2);
    glBindTexture(GL_TEXTURE_2D, cubeTexture);
    casters.ambient(pyramid1);
    casters.ambient(pyramid2);
    glPopMatrix();
}

void drawStencilPasses() {
    // Stencil pass 1: the back faces of every volume (where a view ray enters it) add 1 where they
    // lie in front of the visible surface. Colour and depth writes off, so only the stencil changes.
    // Every lit face makes a prism of its own, so a ray in front of a dense mesh's shadow can cross
    // more than 127 of them: the wrapping increment keeps the count right modulo 256 where GL_INCR
    // would stop at 255 before pass 2 takes anything away (chooseStencilOps).
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, 255);
    glStencilOp(GL_KEEP, GL_KEEP, stencilIncrementOp);
    glCullFace(GL_FRONT);
    glEnable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glPushMatrix();
    pyramid1.drawShadowVolume(sceneLight);
    pyramid2.drawShadowVolume(sceneLight);
    cube1.drawShadowVolume(sceneLight);
    cube2.drawShadowVolume(sceneLight);
    glPopMatrix();

    // Stencil pass 2: the same walls, front faces (where a ray leaves a volume) take 1 away. A pixel
    // left at 128 is outside every volume. Stencil function, depth and colour writes as pass 1.
    glStencilOp(GL_KEEP, GL_KEEP, stencilDecrementOp);
    glCullFace(GL_BACK);
    glPushMatrix();
    pyramid1.drawShadowVolume(sceneLight);
    pyramid2.drawShadowVolume(sceneLight);
    cube1.drawShadowVolume(sceneLight);
    cube2.drawShadowVolume(sceneLight);
    glPopMatrix();
}

// Lit pass: full-bright colours, with depth EQUAL so it covers exactly the surfaces the base
// pass left visible, and only where the stencil still holds 128. Leaves that stencil test, back
// face culling and the EQUAL depth function for the specular pass.
void drawLitPass(casterDraws& casters) {
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_EQUAL);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glStencilFunc(GL_EQUAL, 128, 255);
    glPushMatrix();
    glBindTexture(GL_TEXTURE_2D, ceilingTexture);
    casters.lit(cube1);
    casters.lit(cube2);
    floorPlane.draw();
    glBindTexture(GL_TEXTURE_2D, cubeTexture);
    casters.lit(pyramid1);
    casters.lit(pyramid2);
    glPopMatrix();
}

// Specular pass: the highlight blended on, untextured, on the visible and unshadowed surfaces
// only (depth EQUAL, stencil 128 still in force). The cubes get none.
void drawSpecularPass(casterDraws& casters) {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glPushMatrix();
    casters.specular(pyramid1, sceneLight, kPyramidShininess);
    casters.specular(pyramid2, sceneLight, kPyramidShininess);
    floorPlane.drawSpecular(sceneLight, kFloorShininess);
    glPopMatrix();
    glDisable(GL_BLEND);
}

// Light marker: a small yellow cube at the light, depth-tested normally again.
void drawLightMarker() {
    glPushMatrix();
    glDepthFunc(GL_LESS);
    glColor3f(1.0f, 1.0f, 0.0f);
    glTranslatef(sceneLight.x, sceneLight.y, sceneLight.z);
    glutSolidCube(0.1);
    glPopMatrix();
}

// Overlay: window pixels from the top left, texturing and depth test off. The stencil test is
// still on, so text is not drawn over shadowed pixels.
void drawOverlay() {
    glCallList(overlayList);
    drawStatistics();
}

void displayCallback() {
    // The stencil clears to 128 (initScene): every pixel starts outside every shadow.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glCallList(perspectiveList);

    // The running average, not the last frame's duration, so one slow frame does not jolt the motion.
    moveCasters(averageFrameTime);

    glPushMatrix();
    viewControl.apply();  // also rewrites eyePosition, which the specular pass reads
    glPushMatrix();
    drawBasePass();
    drawStencilPasses();
    drawLitPass();
    drawSpecularPass();
    drawLightMarker();
    glPopMatrix();
    glPopMatrix();

    drawOverlay();

    glutSwapBuffers();
    displayBookkeeping();  // after the swap, so the display interval includes it
}

void reshapeCallback(int width, int height) {
    // On the first call both names are still 0, which glDeleteLists ignores.
    glDeleteLists(perspectiveList, 1);
    glDeleteLists(overlayList, 1);
    perspectiveList = glGenLists(1);
    overlayList = glGenLists(1);

    resetStatistics();

    // A window 0 pixels high gets an aspect of 0.0001 rather than a division by zero.
    const float aspect = safeDivide(static_cast<float>(width), static_cast<float>(height));
    glNewList(perspectiveList, GL_COMPILE);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(kFieldOfViewDeg, aspect, kNearDistance, kFarDistance);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEndList();

    glNewList(overlayList, GL_COMPILE);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glEndList();

    glCallList(perspectiveList);

    // Thrown away: the time spent here counts towards no interval.
    timerElapsed();
}
