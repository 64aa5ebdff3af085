// The real-GL test window has what every pass relies on: 8 stencil bits, a depth buffer, and a
// clear that reads back exactly.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <vector>

#include "tests/support/glWindow.h"

TEST(GlWindow, HasStencilAndDepthAndReadsBackTheClear) {
    useGlWindow();
    GLint stencilBits = 0, depthBits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_GE(stencilBits, 8);
    EXPECT_GE(depthBits, 16);

    glClearColor(0.0f, 1.0f, 0.0f, 0.0f);
    glClearStencil(128);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    std::vector<unsigned char> stencil(kGlWindowWidth * kGlWindowHeight);
    glReadPixels(0, 0, kGlWindowWidth, kGlWindowHeight, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
    for (unsigned char s : stencil) ASSERT_EQ(s, 128);
    unsigned char pixel[3] = {};
    glReadPixels(400, 300, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
