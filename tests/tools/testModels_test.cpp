// convert on real files nobody here wrote: the model library's own test models (Debian's
// assimp-testmodels). Each file with a surface comes out closed, in the form the program's reader
// accepts, passes check as a caster, with the same bytes whether the model library ran in the
// import child or in this process, and converts again to those very bytes without a change, as a
// caster and laid out as the floor; a file without one is refused with one line. Skipped where the
// package is not installed.
//
// The envelope runs at a coarse detail here, so that the sanitizer build (where a grid costs
// minutes) stays quick; its default detail is measured in bench/toolsMend_bench.cpp.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mesh/objFile.h"
#include "mesh/objReader.h"
#include "tests/support/files.h"
#include "tools/assetCheck.h"
#include "tools/checkCommon.h"
#include "tools/closure.h"
#include "tools/convert.h"

namespace {

const std::string kModels = "/usr/share/assimp/models/";

enum class Outcome { closed, wrapped, noSurface, refused };

struct ModelCase {
    const char* file;
    Outcome outcome;
};

// Per format: plain closed exports, open or non-manifold ones that the mend or the envelope
// closes, files with only points or lines, and broken files the library refuses.
const ModelCase kCases[] = {
    {"OBJ/box.obj", Outcome::closed},
    {"OBJ/box_without_lineending.obj", Outcome::closed},
    {"OBJ/cube_usemtl.obj", Outcome::closed},
    {"OBJ/empty_mat.obj", Outcome::closed},
    {"OBJ/testmixed.obj", Outcome::closed},
    {"OBJ/concave_polygon.obj", Outcome::closed},
    {"OBJ/multiple_spaces.obj", Outcome::closed},
    {"OBJ/regr_3429812.obj", Outcome::closed},
    {"OBJ/box_longline.obj", Outcome::closed},
    {"OBJ/spider.obj", Outcome::closed},
    {"OBJ/regr01.obj", Outcome::wrapped},
    {"OBJ/point_cloud.obj", Outcome::noSurface},
    {"OBJ/testline.obj", Outcome::noSurface},
    {"glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", Outcome::closed},
    {"glTF2/BoxTexcoords-glTF/boxTexcoords.gltf", Outcome::closed},
    {"glTF2/IncorrectVertexArrays/Cube.gltf", Outcome::closed},
    {"glTF2/cameras/Cameras.gltf", Outcome::closed},
    {"glTF2/simple_skin/simple_skin.gltf", Outcome::closed},
    {"glTF2/TestNoRootNode/SceneWithoutNodes.gltf", Outcome::noSurface},
    {"glTF2/BoxWithInfinites-glTF-Binary/BoxWithInfinites.glb", Outcome::refused},
    {"glTF2/RecursiveNodes/RecursiveNodes.gltf", Outcome::refused},
    {"STL/triangle.stl", Outcome::closed},
    {"STL/triangle_with_two_solids.stl", Outcome::closed},
    {"STL/triangle_with_empty_solid.stl", Outcome::closed},
    {"STL/sphereWithHole.stl", Outcome::closed},
    {"STL/Wuson.stl", Outcome::wrapped},
    {"PLY/cube.ply", Outcome::closed},
    {"PLY/cube_binary.ply", Outcome::closed},
    {"PLY/cube_uv.ply", Outcome::closed},
    {"PLY/float-color.ply", Outcome::closed},
    {"PLY/points.ply", Outcome::noSurface},
    {"FBX/box.fbx", Outcome::closed},
    {"FBX/phong_cube.fbx", Outcome::closed},
    {"FBX/cubes_with_mirroring_and_pivot.fbx", Outcome::closed},
    {"FBX/huesitos.fbx", Outcome::closed},
    {"FBX/transparentTest.fbx", Outcome::refused},
    {"Collada/COLLADA.dae", Outcome::closed},  // a two-sided sheet among closed parts
};

std::string describe(const std::vector<finding>& findings) {
    std::string text;
    for (const finding& f : findings) text += formatFinding(f) + "\n";
    return text;
}

// Converting the output again changes nothing: no change line, the same bytes.
void expectConvertsAgainUnchanged(const std::string& text, const convertOptions& options) {
    convertResult again;
    std::string error;
    ASSERT_TRUE(convertModelMemory(text.data(), text.size(), "obj", options, again, error)) << error;
    EXPECT_EQ(again.report.countAt(findingLevel::changed), 0u) << describe(again.report.findings());
    EXPECT_TRUE(again.objText == text) << "the second conversion wrote other bytes";
    if (!options.place.floor) {
        EXPECT_TRUE(again.closed);
    }
}

}  // namespace

TEST(TestModels, EachFileWithASurfaceConvertsClosedAndTheRestAreRefusedWithOneLine) {
    if (!fileExists(kModels + "OBJ/box.obj")) GTEST_SKIP() << "assimp-testmodels is not installed";
    for (const ModelCase& c : kCases) {
        SCOPED_TRACE(c.file);
        convertOptions options;
        options.place.center = true;
        options.place.scaleTo = 2.0;
        options.wrapDetail = 48;
        convertResult result;
        std::string error;
        const bool ok = convertModelFile(kModels + c.file, options, result, error);
        if (c.outcome == Outcome::noSurface || c.outcome == Outcome::refused) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
            EXPECT_EQ(error.find("no surface") != std::string::npos, c.outcome == Outcome::noSurface)
                << error;
            continue;
        }
        ASSERT_TRUE(ok) << error;
        EXPECT_TRUE(result.closed);
        EXPECT_EQ(result.wrapped, c.outcome == Outcome::wrapped);

        // Read through the import child (as above) or in this process: the same bytes.
        importedModel here;
        convertResult hereResult;
        ASSERT_TRUE(importModelFileHere(kModels + c.file, false, here, error) &&
                    convertImportedModel(kModels + c.file, here, options, hereResult, error))
            << error;
        EXPECT_EQ(hereResult.objText, result.objText);

        // What the program reads back is closed by its own positions, and check finds nothing wrong
        // with it as a caster (warnings about cost aside).
        const std::string& text = result.objText;
        objFile mesh;
        objReadError readError;
        ASSERT_TRUE(readObj(text.data(), text.size(), mesh, readError)) << readError.message;
        const triangleSoup read = soupOf(mesh);
        const closure readClosure = closureOf(read.positions, read.triangles);
        EXPECT_TRUE(readClosure.sound()) << describeFaults(readClosure);
        std::vector<finding> findings;
        checkMeshText(c.file, text.data(), text.size(), meshRole::pyramid, findings);
        for (const finding& f : findings) EXPECT_NE(f.level, findingLevel::error) << describe(findings);

        expectConvertsAgainUnchanged(text, options);
    }
}

// Laid out as the floor, each file with a surface passes check as the floor and converts again to
// the same bytes; among them sheets that meet at edges shared by more than two triangles, which
// the mend separates, and parts the floor turns to face up (an engine of 115 meshes among them).
TEST(TestModels, EachFileWithASurfaceLaidOutAsTheFloorConvertsAgainToTheSameBytes) {
    if (!fileExists(kModels + "OBJ/box.obj")) GTEST_SKIP() << "assimp-testmodels is not installed";
    std::vector<std::string> files;
    for (const ModelCase& c : kCases)
        if (c.outcome == Outcome::closed || c.outcome == Outcome::wrapped) files.push_back(c.file);
    files.push_back("glTF2/draco/2CylinderEngine.gltf");
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        convertOptions options;
        options.place.floor = true;
        convertResult result;
        std::string error;
        ASSERT_TRUE(convertModelFile(kModels + file, options, result, error)) << error;
        const std::string& text = result.objText;
        // A standing model (a triangle in a wall's plane) lies on its side without --up, and
        // convert says so; any other passes check as the floor.
        const std::string lines = describe(result.report.findings());
        if (lines.find("no triangle faces up") == std::string::npos) {
            std::vector<finding> findings;
            checkFloorText(file, text.data(), text.size(), casterReach{}, casterReach{}, findings);
            for (const finding& f : findings) EXPECT_NE(f.level, findingLevel::error) << describe(findings);
        }
        expectConvertsAgainUnchanged(text, options);
    }
}

// Simplified hard, to a budget it cannot meet closed (the mesh left as far as it goes) or to one
// that flattens parts into two-sided sheets the mend then settles: the output converts again to the
// same bytes without a change line. The mend's choices go by vertex number, so they are made on
// the numbers the file is written with. A figure of many touching parts comes down only in steps
// (each a gentler budget): the simplification repeats until a further pass leaves it as it is.
TEST(TestModels, AFileSimplifiedHardConvertsAgainToTheSameBytes) {
    if (!fileExists(kModels + "OBJ/box.obj")) GTEST_SKIP() << "assimp-testmodels is not installed";
    for (const char* file :
         {"MD2/sydney.md2", "MS3D/jeep1.ms3d", "COB/dwarf.cob", "ASE/MotionCaptureROM.ase"}) {
        SCOPED_TRACE(file);
        convertOptions options;
        options.place.center = true;
        options.place.scaleTo = 2.0;
        options.maxTriangles = 300;
        options.wrapDetail = 48;
        convertResult result;
        std::string error;
        ASSERT_TRUE(convertModelFile(kModels + file, options, result, error)) << error;
        expectConvertsAgainUnchanged(result.objText, options);
    }
}
