/*
 * Sets up the scene once per process, inside a sandbox that lives until exit because it stays the
 * working directory.
 */
#include "tests/support/demoScene.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/scene.h"
#include "tests/support/files.h"
#include "tests/support/glWindow.h"

void demoSceneOnce() {
    useGlWindow();
    static bool done = false;
    if (done) return;
    static DemoSandbox sandbox;
    ASSERT_EQ(chdir(sandbox.path().c_str()), 0);
    // Other tests in this process may have left state on.
    for (GLenum cap : {GL_STENCIL_TEST, GL_CULL_FACE, GL_BLEND, GL_DEPTH_TEST, GL_TEXTURE_2D}) glDisable(cap);
    initScene();
    // Set last, so a failed chdir leaves the next call to try again.
    done = true;
}
