// The shipped data/ files, read with the program's own loaders, against what the program relies on:
// casters closed and wound counter-clockwise from outside (the stencil count of the shadow volumes
// needs both), the floor flat with its normal up, below every caster and the light, and large
// enough that every shadow of a long run of the real motion lands on it.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "assets/texture.h"
#include "light/cLight.h"
#include "mesh/cObjectPlane.h"
#include "shadow/cDynamicObject.h"
#include "tests/support/files.h"
#include "tests/support/recordingGL.h"

namespace {

constexpr float kTolerance = 1e-5f;
constexpr float kLightHeight = 25.0f;

std::string dataPath(const char* name) { return std::string(LUMIVANE_SOURCE_DIR) + "/data/" + name; }

cVector3f centroid(const objFile& mesh) {
    cVector3f sum{0.0f, 0.0f, 0.0f};
    for (std::uint32_t v = 0; v < mesh.vertexCount; ++v) sum = sum + mesh.vertices[v].modelPos;
    return sum * (1.0f / static_cast<float>(mesh.vertexCount));
}

float radius(const objFile& mesh) {
    float r = 0.0f;
    for (std::uint32_t v = 0; v < mesh.vertexCount; ++v) r = std::max(r, length(mesh.vertices[v].modelPos));
    return r;
}

// How often each directed edge (vertex a to vertex b) is walked by the faces.
std::map<std::pair<int, int>, int> directedEdges(const objFile& mesh) {
    std::map<std::pair<int, int>, int> edges;
    for (std::uint32_t f = 0; f < mesh.faceCount; ++f) {
        const std::int32_t* v = mesh.faces[f].vertexIndex;
        for (int j = 0; j < 3; ++j) ++edges[{v[j], v[(j + 1) % 3]}];
    }
    return edges;
}

struct CasterCase {
    const char* file;
    std::uint32_t vertices, normals, texCoords, faces;
    float orbitHeight;
};

const CasterCase kCasters[] = {
    {"scene_cube.obj", 8, 6, 4, 12, 8.0f},
    {"scene_pyramid.obj", 5, 5, 5, 6, 18.0f},
};

}  // namespace

TEST(ShippedData, CastersAreClosedWoundOutwardAndLitFlatPerSide) {
    for (const CasterCase& c : kCasters) {
        SCOPED_TRACE(c.file);
        objFile mesh;
        ASSERT_TRUE(mesh.load(dataPath(c.file).c_str()));
        EXPECT_EQ(mesh.vertexCount, c.vertices);
        EXPECT_EQ(mesh.normalCount, c.normals);
        EXPECT_EQ(mesh.texCoordCount, c.texCoords);
        EXPECT_EQ(mesh.faceCount, c.faces);

        // Closed and consistently wound: every edge walked once each way.
        const auto edges = directedEdges(mesh);
        for (const auto& [edge, count] : edges) {
            EXPECT_EQ(count, 1) << "edge " << edge.first << "-" << edge.second;
            const auto back = edges.find({edge.second, edge.first});
            EXPECT_TRUE(back != edges.end() && back->second == 1)
                << "edge " << edge.first << "-" << edge.second << " has no face on its other side";
        }

        // Outward: both meshes are convex, so the centre lies behind every face's plane. The
        // normals the light uses agree with the faces they belong to.
        const cVector3f centre = centroid(mesh);
        for (std::uint32_t f = 0; f < mesh.faceCount; ++f) {
            const objFace& face = mesh.faces[f];
            EXPECT_LT(signedDistance(face.plane, centre), -0.1f) << "face " << f;
            for (int j = 0; j < 3; ++j) {
                const cVector3f n = normalize(mesh.normals[face.normalIndex[j]].modelNormal);
                EXPECT_NEAR(dot(n, {face.plane.a, face.plane.b, face.plane.c}), 1.0f, kTolerance)
                    << "face " << f;
            }
        }

        // The orbit keeps every corner, bobbing by 1, below the light.
        EXPECT_LT(c.orbitHeight + 1.0f + radius(mesh), kLightHeight - 2.0f);
    }
}

TEST(ShippedData, FloorIsAFlatGridFacingUpBelowEveryCaster) {
    cObjectPlane floor;
    ASSERT_TRUE(floor.load(dataPath("scene_floor.obj").c_str()));
    EXPECT_GE(floor.faceCount, 2u * 32u * 32u);

    // The first face fixes the plane every shadow volume ends on: normal up.
    EXPECT_NEAR(floor.a, 0.0f, kTolerance);
    EXPECT_NEAR(floor.b, 1.0f, kTolerance);
    EXPECT_NEAR(floor.c, 0.0f, kTolerance);
    const float floorY = -floor.d;

    // Flat: every face in that plane, facing up; wound consistently (no edge walked twice the same way).
    for (std::uint32_t f = 0; f < floor.faceCount; ++f) {
        const plane4f& p = floor.faces[f].plane;
        EXPECT_NEAR(p.b, 1.0f, kTolerance) << "face " << f;
        EXPECT_NEAR(p.d, floor.d, kTolerance) << "face " << f;
    }
    for (const auto& [edge, count] : directedEdges(floor)) EXPECT_EQ(count, 1);

    // Below the lowest corner any caster can reach: the cubes' base height 8, bobbing down by 1.
    objFile cube;
    ASSERT_TRUE(cube.load(dataPath("scene_cube.obj").c_str()));
    EXPECT_LT(floorY, 8.0f - 1.0f - radius(cube) - 1.0f);
}

// The real motion of the four casters, projected from the light as every frame does: each shadow
// corner, for a long run, lands on the floor mesh's extent.
TEST(ShippedData, EveryShadowOfALongRunLandsOnTheFloor) {
    cObjectPlane floor;
    ASSERT_TRUE(floor.load(dataPath("scene_floor.obj").c_str()));
    float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
    for (std::uint32_t v = 0; v < floor.vertexCount; ++v) {
        const cVector3f& p = floor.vertices[v].modelPos;
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minZ = std::min(minZ, p.z), maxZ = std::max(maxZ, p.z);
    }
    cPointLight light;
    light.y = kLightHeight;

    struct Caster {
        const char* file;
        float radius, height, speed, angle;
    };
    const Caster kScene[] = {{"scene_cube.obj", 13, 8, 70, 0},
                             {"scene_cube.obj", 13, 8, 70, 180},
                             {"scene_pyramid.obj", 5, 18, -40, 0},
                             {"scene_pyramid.obj", 5, 18, -40, 180}};
    std::unique_ptr<cDynamicObject> casters[4];
    for (int k = 0; k < 4; ++k) {
        casters[k] = std::make_unique<cDynamicObject>();
        ASSERT_TRUE(casters[k]->load(dataPath(kScene[k].file).c_str()));
        casters[k]->orbitOffset = {kScene[k].radius, kScene[k].height, 0.0f};
        casters[k]->orbitSpeed = kScene[k].speed;
        casters[k]->orbitAngle = kScene[k].angle;
    }
    int offTheFloor = 0;
    for (int frame = 0; frame < 20000 && offTheFloor == 0; ++frame) {
        for (auto& caster : casters) {
            caster->update(1.0f / 60.0f);
            floor.projectFromLight(*caster, light);
            for (std::uint32_t v = 0; v < caster->vertexCount; ++v) {
                const cVector3f& e = caster->vertices[v].extrudedPos;
                if (!(e.x >= minX && e.x <= maxX && e.z >= minZ && e.z <= maxZ)) {
                    ++offTheFloor;
                    ADD_FAILURE() << "frame " << frame << ": shadow corner at (" << e.x << ", " << e.z << ")";
                }
            }
        }
    }
    EXPECT_EQ(offTheFloor, 0);
}

TEST(ShippedData, TexturesAreUncompressedTrueColourWithPowerOfTwoSides) {
    for (const char* name : {"ceiling.tga", "cube.tga", "scene_env.tga"}) {
        SCOPED_TRACE(name);
        const std::string bytes = readFile(dataPath(name));
        ASSERT_GE(bytes.size(), 18u);
        EXPECT_EQ(bytes[1], 0) << "no colour map";
        EXPECT_EQ(bytes[2], 2) << "uncompressed true colour";
        EXPECT_EQ(static_cast<unsigned char>(bytes[16]), 24);
        EXPECT_EQ(bytes.size(), 18u + 256u * 256u * 3u);

        recgl::reset();
        EXPECT_EQ(loadTGA(dataPath(name).c_str(), 1), kTextureLoaded);
        EXPECT_EQ(
            recgl::strings({"glTexImage2D"}),
            std::vector<std::string>{recgl::toString(
                {"glTexImage2D", {GL_TEXTURE_2D, 0, GL_RGB, 256, 256, 0, GL_RGB, GL_UNSIGNED_BYTE}, {}})});
    }
}
