// The scene's objects and initScene, the one-time set-up main runs once the window (and so the GL
// context) exists and before any input callback is registered.

#include "app/scene.h"

#include <GL/gl.h>

#include <initializer_list>

#include "app/font.h"
#include "app/frame.h"
#include "app/timing.h"
#include "assets/texture.h"
#include "light/cLight.h"
#include "shadow/sceneLayout.h"

// Defined in this order on purpose: it is the order of construction, and so of the rand() draws.
cDynamicObject cube1;
cDynamicObject cube2;
cDynamicObject pyramid1;
cDynamicObject pyramid2;
cObjectPlane floorPlane;

std::uint32_t ceilingTexture = 0;
std::uint32_t cubeTexture = 0;
std::uint32_t envTexture = 0;

void initScene() {
    timerInit();
    buildFontLists();

    // Fixed render state. 128 is the stencil value of a pixel outside every shadow volume.
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearStencil(128);
    glShadeModel(GL_SMOOTH);
    glDepthFunc(GL_LESS);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_TEXTURE_2D);
    chooseStencilOps();

    // A mesh that cannot be read reports itself and stays empty: it draws nothing and casts no
    // shadow, so the results are not examined. The floor's load also takes its plane.
    cube1.load("./data/scene_cube.obj");
    cube2.load("./data/scene_cube.obj");
    floorPlane.load("./data/scene_floor.obj");
    pyramid1.load("./data/scene_pyramid.obj");
    pyramid2.load("./data/scene_pyramid.obj");

    // The pyramids: a smaller, higher orbit, the other way round. The cubes keep the defaults.
    for (cDynamicObject* pyramid : {&pyramid1, &pyramid2}) {
        pyramid->orbitSpeed = kPyramidOrbit.speedDegPerSec;
        pyramid->orbitOffset.y = kPyramidOrbit.height;
        pyramid->orbitOffset.x = kPyramidOrbit.radius;
    }

    // A texture that cannot be read is logged; its name exists all the same and stays imageless.
    loadTexture("./data/ceiling.tga", &ceilingTexture);
    loadTexture("./data/cube.tga", &cubeTexture);
    loadTexture("./data/scene_env.tga", &envTexture);

    // w keeps the constructor's 1. Specular colour and constant attenuation keep their defaults.
    sceneLight.x = 0.0f;
    sceneLight.y = kLightHeight;
    sceneLight.z = 0.0f;
    for (int channel = 0; channel < 3; ++channel) {
        sceneLight.diffuseColor[channel] = 1.0f;
        sceneLight.ambientColor[channel] = 0.3f;
    }
    sceneLight.linearAttenuation = 0.05f;
    sceneLight.quadraticAttenuation = 0.002f;

    // Half a turn apart on each orbit.
    cube2.orbitAngle = 180.0f;
    pyramid2.orbitAngle = 180.0f;

    // The floor and the light never move: the floor is lit once, here, for the whole run.
    floorPlane.bakeLighting(sceneLight);
}
