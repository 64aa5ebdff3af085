// Models converted by lumivane-assets, from the model library's own test files, each put where a
// pyramid flies and shadowed on real GL with the frame's stencil passes (the program's own
// projection and shadow volumes), the stencil read back and judged pixel by pixel against a shadow
// ray-cast here in double precision: a ray from each visible floor point to the light, against the
// converted triangles. Skipped where assimp-testmodels is not installed.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "light/cLight.h"
#include "mesh/cObjectPlane.h"
#include "mesh/objFile.h"
#include "mesh/objReader.h"
#include "shadow/cDynamicObject.h"
#include "shadow/sceneLayout.h"
#include "tests/support/files.h"
#include "tests/support/glWindow.h"
#include "tests/support/meshFixture.h"
#include "tests/support/shadowRayCast.h"
#include "tools/convert.h"

namespace {

constexpr unsigned char kClearStencil = 128;
constexpr double kRequiredAgreement = 0.995;
const cVector3f kCasterAt{-2.0f, kPyramidOrbit.height, 1.0f};

// Looking down on the caster's shadow from above and to the side, with the program's projection.
void setView() {
    glMatrixMode(GL_PROJECTION);
    gluPerspective(55.0, double(kGlWindowWidth) / kGlWindowHeight, 0.01, 500.0);
    glMatrixMode(GL_MODELVIEW);
    gluLookAt(0.0, 30.0, 32.0, 0.0, kFloorHeight, 0.0, 0.0, 1.0, 0.0);
}

void drawFloor() {
    const float h = kFloorSize / 2, y = kFloorHeight;
    glBegin(GL_QUADS);  // counter-clockwise seen from above
    glVertex3f(-h, y, h);
    glVertex3f(h, y, h);
    glVertex3f(h, y, -h);
    glVertex3f(-h, y, -h);
    glEnd();
}

// The frame's passes: base (grey floor, red caster, depth LESS), the volumes' back faces counted up
// with front faces culled, front faces down with back faces culled, with the wrapping operations
// the frame uses where the GL has them.
StencilFrame renderScene(cDynamicObject& caster, const cLight& light) {
    useGlWindow();
    setView();
    cObjectPlane floor;
    floor.b = 1.0f, floor.d = -kFloorHeight;  // y = kFloorHeight, facing up
    floor.projectFromLight(caster, light);

    startShadowFrame(kClearStencil);
    glColor3f(0.5f, 0.5f, 0.5f);
    drawFloor();
    glColor3f(0.5f, 0.0f, 0.0f);
    drawWorldTriangles(caster);

    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, 255);
    glDepthMask(GL_FALSE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_CULL_FACE);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR_WRAP);
    glCullFace(GL_FRONT);
    caster.drawShadowVolume(light);
    glStencilOp(GL_KEEP, GL_KEEP, GL_DECR_WRAP);
    glCullFace(GL_BACK);
    caster.drawShadowVolume(light);
    glFinish();

    const StencilFrame frame = readStencilFrame();
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return frame;
}

// Every visible floor pixel away from the shadow's edge must be marked exactly when the ray cast
// shadows it.
ShadowAgreement judge(const StencilFrame& frame, const objFile& mesh, const cLight& light) {
    useGlWindow();
    setView();
    return judgeAgainstRayCast(frame, mesh, light, kFloorHeight, kClearStencil);
}

cPointLight sceneLight_() {
    cPointLight light;
    light.x = 0.0f, light.y = kLightHeight, light.z = 0.0f;
    return light;
}

}  // namespace

TEST(ConvertedShadow, RealModelsConvertedShadowAsTheRayCastSays) {
    const std::string models = "/usr/share/assimp/models/";
    if (!fileExists(models + "OBJ/spider.obj")) GTEST_SKIP() << "assimp-testmodels is not installed";
    // Open, non-manifold and mirrored exports: the mend closes some, the envelope the others.
    const char* const files[] = {
        "OBJ/spider.obj",
        "STL/sphereWithHole.stl",
        "PLY/Wuson.ply",
        "FBX/cubes_with_mirroring_and_pivot.fbx",
        "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb",
        "OBJ/concave_polygon.obj",
    };
    const cPointLight light = sceneLight_();
    setImportProgram(LUMIVANE_IMPORT_BINARY);
    for (const char* file : files) {
        SCOPED_TRACE(file);
        convertOptions options;
        options.place.center = true;
        options.place.scaleTo = 2.0;
        options.wrapDetail = 48;  // coarse, so the sanitizer build stays quick
        convertResult result;
        std::string error;
        ASSERT_TRUE(convertModelFile(models + file, options, result, error)) << error;
        ASSERT_TRUE(result.closed);

        meshfixture::OwnedMesh<objFile> read;
        objReadError readError;
        ASSERT_TRUE(readObj(result.objText.data(), result.objText.size(), read.mesh, readError));
        // Turned a little about two axes, so that no side lies along the light's rays, then set
        // where a pyramid flies.
        const cMatrix4f place =
            translation(kCasterAt.x, kCasterAt.y, kCasterAt.z) * rotationX(23.0f) * rotationZ(-31.0f);
        std::vector<cVector3f> world;
        for (std::uint32_t v = 0; v < read.mesh.vertexCount; ++v)
            world.push_back(place * read.mesh.vertices[v].modelPos);
        std::vector<std::array<int, 3>> corners;
        for (std::uint32_t f = 0; f < read.mesh.faceCount; ++f) {
            const std::int32_t* vi = read.mesh.faces[f].vertexIndex;
            corners.push_back({vi[0], vi[1], vi[2]});
        }
        meshfixture::BorrowedMesh<cDynamicObject> caster(world, corners);

        const StencilFrame frame = renderScene(caster.mesh, light);
        const ShadowAgreement agreement = judge(frame, caster.mesh, light);
        std::printf("%s: %u triangles in, %u out%s; %zu judged pixels, %zu shadowed, agreeing %.4f\n", file,
                    unsigned(result.trianglesIn), unsigned(result.counts.triangles),
                    result.wrapped ? " (wrapped)" : "", agreement.judged, agreement.shadowed,
                    agreement.fraction());
        EXPECT_GT(agreement.shadowed, 1000u) << "the shadow should be a sizeable patch on the screen";
        EXPECT_GE(agreement.fraction(), kRequiredAgreement)
            << agreement.agreeing << " of " << agreement.judged << " judged pixels agree";
    }
}
