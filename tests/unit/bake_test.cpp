// The per-corner bake: the light's own (virtual) evaluation at each corner's world position with
// that corner's world normal, stored as is, for every face; separate colours where normals differ.

#include <gtest/gtest.h>

#include <cstring>

#include "light/cLight.h"
#include "mesh/objFile.h"
#include "tests/support/meshFixture.h"

namespace {

using meshfixture::OwnedMesh;

cPointLight sceneValues() {
    cPointLight light;
    light.y = 25.0f;
    for (int i = 0; i < 3; ++i) light.ambientColor[i] = 0.3f, light.diffuseColor[i] = 1.0f;
    light.linearAttenuation = 0.05f;
    light.quadraticAttenuation = 0.002f;
    return light;
}

// A light whose "colour" is the corner it was asked about, unclamped, so the bake's choice of
// position and normal per corner reads back directly.
class EchoLight : public cPointLight {
public:
    float illuminate(const cVector3f& position, const cVector3f& normal, cVector3f& color) const override {
        color = {position.x, position.y + 100.0f * normal.y, -normal.z, 77.0f};
        return 0.0f;
    }
};

bool sameColours(const objFile& a, const objFile& b) {
    for (std::uint32_t f = 0; f < a.faceCount; ++f)
        if (std::memcmp(a.faces[f].cornerColor, b.faces[f].cornerColor, sizeof a.faces[f].cornerColor) != 0)
            return false;
    return true;
}

}  // namespace

TEST(Bake, EachCornerGetsTheVirtualEvaluationOfItsOwnVertexAndNormal) {
    OwnedMesh<objFile> mesh;
    meshfixture::buildSphere(mesh.mesh, 5, 4, 2.0f);
    for (std::uint32_t i = 0; i < mesh->normalCount; ++i)  // make every normal distinguishable
        mesh->normals[i].worldNormal = {0.0f, static_cast<float>(i), static_cast<float>(i) + 0.5f};
    const EchoLight echo;
    const cLight& asBase = echo;
    mesh->bakeLighting(asBase);
    for (std::uint32_t f = 0; f < mesh->faceCount; ++f) {
        const objFace& face = mesh->faces[f];
        for (int j = 0; j < 3; ++j) {
            const cVector3f& p = mesh->vertices[face.vertexIndex[j]].worldPos;
            const cVector3f& n = mesh->normals[face.normalIndex[j]].worldNormal;
            EXPECT_EQ(face.cornerColor[3 * j + 0], p.x) << "face " << f << " corner " << j;
            EXPECT_EQ(face.cornerColor[3 * j + 1], p.y + 100.0f * n.y) << "face " << f << " corner " << j;
            EXPECT_EQ(face.cornerColor[3 * j + 2], -n.z) << "face " << f << " corner " << j;
        }
    }
}

TEST(Bake, CornersMeetingAtAVertexDifferWhereTheirNormalsDiffer) {
    const cPointLight light = sceneValues();
    OwnedMesh<objFile> flat, smooth;
    meshfixture::buildFlatBox(flat.mesh, 2.0f);
    meshfixture::buildSphere(smooth.mesh, 8, 6, 2.0f);
    for (objFile* mesh : {&flat.mesh, &smooth.mesh})
        for (std::uint32_t i = 0; i < mesh->vertexCount; ++i) mesh->vertices[i].worldPos.y += 10.0f;
    flat->bakeLighting(light);
    smooth->bakeLighting(light);

    // The box's corner (2, 12, 2) (vertex 7) belongs to the +x, +y and +z sides: lit from above,
    // the top gets more than the sides, which face the light alike. The faces of one side agree.
    struct Corner {
        const char* name;
        int face, corner;
    };
    const Corner kTop = {"top, first face", 4, 2}, kTopToo = {"top, second face", 5, 1},
                 kSide = {"+x side", 0, 2}, kFront = {"+z side", 8, 2};
    auto red = [&](const Corner& c) {
        EXPECT_EQ(flat->faces[c.face].vertexIndex[c.corner], 7) << c.name;
        return flat->faces[c.face].cornerColor[3 * c.corner];
    };
    EXPECT_GT(red(kTop), red(kSide));
    EXPECT_EQ(red(kTop), red(kTopToo));
    EXPECT_EQ(red(kSide), red(kFront));

    // On the smooth sphere every corner at the same vertex names the same normal: one colour.
    for (std::uint32_t f = 0; f < smooth->faceCount; ++f)
        for (std::uint32_t g = 0; g < smooth->faceCount; ++g)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k)
                    if (smooth->faces[f].vertexIndex[j] == smooth->faces[g].vertexIndex[k]) {
                        ASSERT_EQ(smooth->faces[f].cornerColor[3 * j], smooth->faces[g].cornerColor[3 * k]);
                    }
}

TEST(Bake, AFaceTurnedAwayIsStillLitFromItsNormals) {
    cPointLight light = sceneValues();
    for (int i = 0; i < 3; ++i) light.ambientColor[i] = 0.8f, light.diffuseColor[i] = 0.5f;
    OwnedMesh<objFile> box;
    meshfixture::buildFlatBox(box.mesh, 1.0f);
    box->bakeLighting(light);
    // The bottom side (faces 6 and 7, at y = −1) faces away from the light above: k = −26 / d.
    for (int f = 6; f < 8; ++f)
        for (int j = 0; j < 3; ++j) {
            const cVector3f& p = box->vertices[box->faces[f].vertexIndex[j]].worldPos;
            const float d = length(light - p);
            const float expected = (0.8f - 0.5f * (26.0f / d)) / (1.0f + 0.05f * d + 0.002f * d * d);
            EXPECT_NEAR(box->faces[f].cornerColor[3 * j], expected, 1e-6f);
        }
}

TEST(Bake, BakingTwiceGivesTheSameColoursAndTouchesNoGeometry) {
    const cPointLight light = sceneValues();
    OwnedMesh<objFile> once, twice;
    meshfixture::buildSphere(once.mesh, 9, 7, 3.0f, 2.5f);
    meshfixture::buildSphere(twice.mesh, 9, 7, 3.0f, 2.5f);
    once->bakeLighting(light);
    twice->bakeLighting(light);
    twice->bakeLighting(light);
    EXPECT_TRUE(sameColours(once.mesh, twice.mesh));
    EXPECT_EQ(std::memcmp(once->vertices, twice->vertices, sizeof(objVertex) * once->vertexCount), 0);
    EXPECT_EQ(std::memcmp(once->normals, twice->normals, sizeof(objNormal) * once->normalCount), 0);
    for (std::uint32_t f = 0; f < once->faceCount; ++f)
        EXPECT_EQ(std::memcmp(&once->faces[f].plane, &twice->faces[f].plane, sizeof(plane4f)), 0);
}

TEST(Bake, APlainLightLeavesCornersBlackAndAnEmptyMeshIsLeftAlone) {
    OwnedMesh<objFile> box;
    meshfixture::buildFlatBox(box.mesh, 1.0f);
    box->bakeLighting(cLight{});
    for (std::uint32_t f = 0; f < box->faceCount; ++f)
        for (float c : box->faces[f].cornerColor) EXPECT_EQ(c, 0.0f);

    objFile never;
    never.bakeLighting(sceneValues());  // null arrays: nothing read
    OwnedMesh<objFile> noFaces;
    meshfixture::allocate(noFaces.mesh, 2, 2, 1, 0);
    noFaces->bakeLighting(sceneValues());
    EXPECT_EQ(noFaces->faceCount, 0u);
}
