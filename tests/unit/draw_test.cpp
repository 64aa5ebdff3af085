// The three mesh draws through the recording GL: exactly the calls per corner, in order, one
// glBegin/glEnd bracketed by a push and a pop, and nothing at all for a mesh without faces.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <vector>

#include "light/cLight.h"
#include "mesh/objFile.h"
#include "tests/support/meshFixture.h"
#include "tests/support/recordingGL.h"

namespace {

using meshfixture::OwnedMesh;

// Two faces sharing an edge (vertices 1 and 2), named in an order that is not the array order, with
// texture and normal indices different from the vertex ones so a mixed-up index shows.
void buildTwoFaces(objFile& mesh) {
    meshfixture::allocate(mesh, 4, 2, 3, 2);
    const cVector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, -2}};
    for (int i = 0; i < 4; ++i) mesh.vertices[i].modelPos = positions[i];
    mesh.normals[0].modelNormal = {0, 0, 1};
    mesh.normals[1].modelNormal = {0, 0, 2};
    mesh.texCoords[0] = {0.25f, 0.5f};
    mesh.texCoords[1] = {1.0f, 0.0f};
    mesh.texCoords[2] = {0.0f, 0.75f};
    meshfixture::setFace(mesh.faces[0], 0, 1, 2, 1, 0, 1, 2, 1, 0);
    meshfixture::setFace(mesh.faces[1], 2, 1, 3, 0, 0, 1, 1, 1, 2);
    meshfixture::finishAsLoaded(mesh);
    // World positions differ from the model ones, as after a motion update: the draws read worldPos.
    for (int i = 0; i < 4; ++i) mesh.vertices[i].worldPos.x += 10.0f;
    for (int f = 0; f < 2; ++f)
        for (int k = 0; k < 9; ++k) mesh.faces[f].cornerColor[k] = 0.1f * static_cast<float>(f * 9 + k + 1);
}

std::string call(const char* name, std::vector<double> args) { return recgl::toString({name, args, {}}); }

// A light whose highlight names the corner it was asked about, so the order and the arguments of
// the calls can be read back from glColor4fv.
class EchoLight : public cPointLight {
public:
    float specular(const cVector3f& position, const cVector3f& normal, float color[4],
                   float shininess) const override {
        color[0] = position.x;
        color[1] = position.y;
        color[2] = normal.z;
        color[3] = shininess;
        return 0.0f;
    }
};

}  // namespace

TEST(Draw, LitAndAmbientSendTexCoordColourVertexPerCorner) {
    OwnedMesh<objFile> mesh;
    buildTwoFaces(mesh.mesh);
    struct Case {
        const char* name;
        bool (*drawIt)(objFile&);
        float scale;
    };
    const Case kCases[] = {
        {"draw", [](objFile& m) { return m.draw(); }, 1.0f},
        {"drawAmbient", [](objFile& m) { return m.drawAmbient(); }, 0.5f},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> expected = {"glPushMatrix()", call("glBegin", {GL_TRIANGLES})};
        for (int f = 0; f < 2; ++f) {
            const objFace& face = mesh->faces[f];
            for (int j = 0; j < 3; ++j) {
                const objTexCoord& t = mesh->texCoords[face.texCoordIndex[j]];
                const float* rgb = &face.cornerColor[3 * j];
                const cVector3f& p = mesh->vertices[face.vertexIndex[j]].worldPos;
                expected.push_back(call("glTexCoord2fv", {t.u, t.v}));
                expected.push_back(call("glColor3f", {rgb[0] * c.scale, rgb[1] * c.scale, rgb[2] * c.scale}));
                expected.push_back(call("glVertex3f", {p.x, p.y, p.z}));
            }
        }
        expected.push_back("glEnd()");
        expected.push_back("glPopMatrix()");
        recgl::reset();
        EXPECT_TRUE(c.drawIt(mesh.mesh));
        EXPECT_EQ(recgl::strings(), expected);
    }
    // Spelled out once, so the loop above cannot agree with a wrong reading of the arrays.
    recgl::reset();
    mesh->draw();
    const std::vector<std::string> all = recgl::strings();
    ASSERT_EQ(all.size(), 2u + 18u + 2u);
    EXPECT_EQ(all[2], "glTexCoord2fv(0,0.75)");
    EXPECT_EQ(all[3], "glColor3f(0.1,0.2,0.3)");
    EXPECT_EQ(all[4], "glVertex3f(10,0,0)");
    EXPECT_EQ(all[11], "glTexCoord2fv(1,0)");  // face 1, corner 0
    EXPECT_EQ(all[19], "glVertex3f(11,1,-2)");
}

TEST(Draw, SpecularAsksTheLightPerCornerAndSendsColourThenVertex) {
    OwnedMesh<objFile> mesh;
    buildTwoFaces(mesh.mesh);
    const EchoLight light;
    std::vector<std::string> expected = {"glPushMatrix()", call("glBegin", {GL_TRIANGLES})};
    for (int f = 0; f < 2; ++f)
        for (int j = 0; j < 3; ++j) {
            const cVector3f& p = mesh->vertices[mesh->faces[f].vertexIndex[j]].worldPos;
            const cVector3f& n = mesh->normals[mesh->faces[f].normalIndex[j]].worldNormal;
            expected.push_back(call("glColor4fv", {p.x, p.y, n.z, 17.0}));
            expected.push_back(call("glVertex3f", {p.x, p.y, p.z}));
        }
    expected.push_back("glEnd()");
    expected.push_back("glPopMatrix()");
    recgl::reset();
    EXPECT_TRUE(mesh->drawSpecular(light, 17.0f));
    EXPECT_EQ(recgl::strings(), expected);
    EXPECT_EQ(recgl::strings()[2], "glColor4fv(10,0,2,17)");  // face 0, corner 0: vertex 0, normal 1
}

TEST(Draw, DefaultCornerColoursGiveHalfAndQuarterGrey) {
    OwnedMesh<objFile> mesh;
    meshfixture::buildFlatBox(mesh.mesh, 1.0f);
    recgl::reset();
    mesh->draw();
    const std::vector<std::string> lit = recgl::strings({"glColor3f"});
    recgl::reset();
    mesh->drawAmbient();
    const std::vector<std::string> ambient = recgl::strings({"glColor3f"});
    ASSERT_EQ(lit.size(), 36u);
    ASSERT_EQ(ambient.size(), 36u);
    for (const std::string& s : lit) EXPECT_EQ(s, "glColor3f(0.5,0.5,0.5)");
    for (const std::string& s : ambient) EXPECT_EQ(s, "glColor3f(0.25,0.25,0.25)");
}

TEST(Draw, StoredColoursAreSentUnclamped) {
    OwnedMesh<objFile> mesh;
    buildTwoFaces(mesh.mesh);
    mesh->faces[0].cornerColor[0] = 2.0f;
    mesh->faces[0].cornerColor[1] = -1.0f;
    recgl::reset();
    mesh->draw();
    EXPECT_EQ(recgl::strings({"glColor3f"})[0], "glColor3f(2,-1,0.3)");
    recgl::reset();
    mesh->drawAmbient();
    EXPECT_EQ(recgl::strings({"glColor3f"})[0], "glColor3f(1,-0.5,0.15)");
}

TEST(Draw, AMeshWithoutFacesMakesNoCallAtAll) {
    objFile never;  // never loaded: counts 0, arrays null
    OwnedMesh<objFile> noFaces;
    meshfixture::allocate(noFaces.mesh, 3, 1, 1, 0);  // vertices but no faces
    const cPointLight light;
    for (objFile* mesh : {&never, &noFaces.mesh}) {
        recgl::reset();
        EXPECT_FALSE(mesh->draw());
        EXPECT_FALSE(mesh->drawAmbient());
        EXPECT_FALSE(mesh->drawSpecular(light, 17.0f));
        EXPECT_TRUE(recgl::calls().empty());
    }
}
