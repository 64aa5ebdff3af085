// The three draws on real GL: one triangle over the whole window, lit by a light straight in front
// of it, read back from the colour buffer. draw shows the baked colour, drawAmbient half of it, an
// unbaked mesh grey 0.5, and drawSpecular blends the specular colour with the highlight as alpha.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>

#include "light/cLight.h"
#include "mesh/objFile.h"
#include "tests/support/glWindow.h"
#include "tests/support/meshFixture.h"

namespace {

constexpr int kChannelTolerance = 2;  // one step of rounding in the rasteriser, either way
constexpr float kFar = 10000.0f;      // light and eye far away: every corner sees the same angles

// Covers the whole viewport with identity matrices; its normal faces the viewer (+z).
void buildScreenTriangle(objFile& mesh) {
    meshfixture::allocate(mesh, 3, 1, 1, 1);
    mesh.vertices[0].modelPos = {-1, -1, 0};
    mesh.vertices[1].modelPos = {3, -1, 0};
    mesh.vertices[2].modelPos = {-1, 3, 0};
    mesh.normals[0].modelNormal = {0, 0, 1};
    mesh.texCoords[0] = {0, 0};
    meshfixture::setFace(mesh.faces[0], 0, 1, 2, 0, 0, 0, 0, 0, 0);
    meshfixture::finishAsLoaded(mesh);
}

// Ambient (0.2, 0.1, 0) and diffuse (0.6, 0.3, 0.2) straight on (k = 1): (0.8, 0.4, 0.2).
cPointLight frontLight() {
    cPointLight light;
    light.z = kFar;
    light.ambientColor[0] = 0.2f, light.ambientColor[1] = 0.1f, light.ambientColor[2] = 0.0f;
    light.diffuseColor[0] = 0.6f, light.diffuseColor[1] = 0.3f, light.diffuseColor[2] = 0.2f;
    light.specularColor[0] = 1.0f, light.specularColor[1] = 0.5f, light.specularColor[2] = 0.0f;
    return light;
}

void prepareWindow(float clearR, float clearG, float clearB) {
    useGlWindow();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glShadeModel(GL_SMOOTH);
    glClearColor(clearR, clearG, clearB, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void expectEverywhere(int r, int g, int b) {
    const int points[][2] = {{400, 300}, {5, 5}, {794, 5}, {5, 594}, {794, 594}};
    for (const auto& pt : points) {
        unsigned char pixel[3] = {};
        glReadPixels(pt[0], pt[1], 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
        SCOPED_TRACE(testing::Message() << "pixel " << pt[0] << "," << pt[1]);
        EXPECT_LE(std::abs(pixel[0] - r), kChannelTolerance) << int(pixel[0]);
        EXPECT_LE(std::abs(pixel[1] - g), kChannelTolerance) << int(pixel[1]);
        EXPECT_LE(std::abs(pixel[2] - b), kChannelTolerance) << int(pixel[2]);
    }
}

}  // namespace

TEST(GlDraw, BakedUnbakedAndAmbientColoursReachThePixels) {
    struct Case {
        const char* name;
        bool bake;
        bool ambient;
        int r, g, b;
    };
    // clang-format off
    const Case kCases[] = {
        {"draw, baked: the lit colour",           true,  false, 204, 102, 51},
        {"drawAmbient, baked: half of it",        true,  true,  102, 51,  26},
        {"draw, never baked: grey 0.5",           false, false, 128, 128, 128},
        {"drawAmbient, never baked: grey 0.25",   false, true,  64,  64,  64},
    };
    // clang-format on
    const cPointLight light = frontLight();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        meshfixture::OwnedMesh<objFile> mesh;
        buildScreenTriangle(mesh.mesh);
        if (c.bake) mesh->bakeLighting(light);
        prepareWindow(0.0f, 0.0f, 1.0f);
        EXPECT_TRUE(c.ambient ? mesh->drawAmbient() : mesh->draw());
        expectEverywhere(c.r, c.g, c.b);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// Light straight in front, eye 60 degrees off the mirror direction: s = cos 60° = 0.5 at every
// corner, so with shininess 1 the specular colour (1, 0.5, 0) goes over the blue clear at alpha 0.5.
TEST(GlDraw, SpecularBlendsItsColourByTheHighlightStrength) {
    const cVector3f savedEye = eyePosition;
    const float angle = 60.0f * 3.14159265f / 180.0f;
    eyePosition = {kFar * std::sin(angle), 0.0f, kFar * std::cos(angle)};
    const cPointLight light = frontLight();
    meshfixture::OwnedMesh<objFile> mesh;
    buildScreenTriangle(mesh.mesh);
    prepareWindow(0.0f, 0.0f, 1.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(mesh->drawSpecular(light, 1.0f));
    glDisable(GL_BLEND);
    expectEverywhere(128, 64, 128);  // (1, 0.5, 0)·0.5 + (0, 0, 1)·0.5

    // Shininess 17 makes the same angle practically no highlight: the clear shows through.
    prepareWindow(0.0f, 0.0f, 1.0f);
    glEnable(GL_BLEND);
    mesh->drawSpecular(light, 17.0f);
    glDisable(GL_BLEND);
    expectEverywhere(0, 0, 255);
    eyePosition = savedEye;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
