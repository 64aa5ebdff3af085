// The tool as a user runs it: exit status, what it writes, what the program then makes of it; and
// every prefix and single-byte change of good files, which must be refused or converted, never crash.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "assets/texture.h"
#include "mesh/objFile.h"
#include "mesh/objReader.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/tools/toolRun.h"
#include "tools/assetCheck.h"
#include "tools/imageConvert.h"
#include "tools/convert.h"

namespace {

// A pyramid of quads and triangles in the v//n and v forms, with a relative index and no final newline.
const char kPyramid[] =
    "# pyramid\r\no pyramid\r\nv -1 0 -1\r\nv 1 0 -1\r\nv 1 0 1\r\nv -1 0 1\r\nv 0 1.5 0\r\n"
    "vn 0 -1 0\r\nf 1//1 2//1 3//1 4//1\r\nf 1 5 2\r\nf 2 5 3\r\nf 3 5 4\r\nf -2 -1 -5";

// Builds the smallest useful image by hand, 30 bytes in all: an 18-byte TGA header, then 2 x 2
// pixels of 3 bytes each. The header starts as zeros, so only the fields that matter are set: byte
// 2 is the image type (2, uncompressed true colour), bytes 12 and 14 are the low bytes of width
// and height, and byte 16 is the bits per pixel.
std::string tga2x2() {
    std::string h(18, '\0');
    h[2] = 2, h[12] = 2, h[14] = 2, h[16] = 24;
    return h + std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 12);
}

}  // namespace

// Runs the real tool, then hands its output to the program's own reader. The pyramid's base is one
// quad, which becomes two triangles, and its four sides are triangles already: hence "1 polygon"
// and 2 + 4 = 6 triangles. The last face, -2 -1 -5, counts back from the fifth vertex and means 4
// 5 1; misread, it would leave the surface open.
TEST(CommandLine, ConvertWritesAFileTheProgramLoads) {
    TempDir dir;
    writeFile(dir.file("pyramid.obj"), kPyramid);
    const ToolRun run = runTool(dir, {"convert", "--center", "--scale-to", "2", "pyramid.obj", "out.obj"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("pyramid.obj: changed: triangulated 1 polygon"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("wrote out.obj: 5 vertices"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("6 triangles, closed\n"), std::string::npos) << run.out;
    objFile mesh;
    ASSERT_TRUE(mesh.load(dir.file("out.obj").c_str()));
    EXPECT_EQ(mesh.faceCount, 6u);

    // And `check` passes it as both casters of a data directory.
    DemoSandbox sandbox;
    // Both casters are replaced by the converted mesh, so the status of a bare `check` depends on
    // that output in either role.
    writeFile(sandbox.data("scene_cube.obj"), readFile(dir.file("out.obj")));
    writeFile(sandbox.data("scene_pyramid.obj"), readFile(dir.file("out.obj")));
    const ToolRun check = runTool(sandbox, {"check"});
    EXPECT_EQ(check.exitCode, 0) << check.out;
}

TEST(CommandLine, ConvertImageWritesATextureTheLoaderReads) {
    TempDir dir;
    writeFile(dir.file("in.tga"), tga2x2());
    const ToolRun run = runTool(dir, {"convert-image", "in.tga", "out.tga"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // The size and depth reported must match what tga2x2 put in its header.
    EXPECT_NE(run.out.find("wrote out.tga: uncompressed 24-bit TGA, 2 x 2"), std::string::npos) << run.out;
    tgaImage image;
    EXPECT_EQ(readTGA(dir.file("out.tga").c_str(), image), kTextureLoaded);
}

// Status 2 means the command line itself was wrong; status 1 means it was understood but an input
// could not be used. A new row must pick the right one, because the status also decides whether
// the one-line rule below applies.
TEST(CommandLine, MistakesAreNamedAndNothingIsWritten) {
    struct MistakeCase {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        const char* expected;  // in standard error
    };
    // The numeric rows sit at the edges of the types: 1e39 is a valid double but beyond the
    // largest float, about 3.4e38; -9223372036854775808 is the lowest signed 64-bit value; and
    // twenty nines overflow even an unsigned 64-bit integer.
    const MistakeCase cases[] = {
        {"no command", {}, 2, "usage:"},
        {"unknown command", {"shrink"}, 2, "unknown command shrink"},
        {"scale without a size",
         {"convert", "open.obj", "out.obj", "--scale-to"},
         2,
         "--scale-to needs a positive number"},
        {"negative scale",
         {"convert", "--scale-to", "-2", "open.obj", "out.obj"},
         2,
         "needs a positive number"},
        {"scale out of range",
         {"convert", "--scale-to", "1e39", "open.obj", "out.obj"},
         2,
         "1e39 is out of range"},
        {"scale not a number",
         {"convert", "--scale-to", "two", "open.obj", "out.obj"},
         2,
         "\"two\" is not a number"},
        {"up axis unknown", {"convert", "--up", "w", "open.obj", "out.obj"}, 2, "--up needs x, y or z"},
        {"rotate short of angles",
         {"convert", "open.obj", "out.obj", "--rotate", "1", "2"},
         2,
         "three angles"},
        {"budget the most negative index",
         {"convert", "--max-triangles", "-9223372036854775808", "open.obj", "out.obj"},
         2,
         "--max-triangles needs a whole number"},
        {"budget too large",
         {"convert", "--max-triangles", "99999999999999999999", "open.obj", "out.obj"},
         2,
         "is out of range"},
        {"one path", {"convert", "open.obj"}, 2, "convert needs IN and OUT.obj"},
        {"missing input", {"convert", "absent.obj", "out.obj"}, 1, "absent.obj: cannot be opened"},
        {"a directory as input", {"convert", ".", "out.obj"}, 1, ".: is a directory"},
        {"no surface", {"convert", "lines.obj", "out.obj"}, 1, "lines.obj: no surface"},
        {"image that is not one", {"convert-image", "open.obj", "out.obj"}, 1, "open.obj: not an image"},
        {"two things to check", {"check", "a", "b"}, 2, "one directory or one file"},
        {"check of neither a folder nor a file",
         {"check", "absent"},
         1,
         "absent: cannot be opened: No such file or directory"},
    };
    for (const MistakeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so that an out.obj left by one row cannot make a later one
        // fail.
        TempDir dir;
        // The rows with bad options name this good model, so the refusal has to come from the
        // option and not from the input. It is a single quad, open on all four sides.
        writeFile(dir.file("open.obj"), "v 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\nf 1 2 3 4\n");
        // Has vertices and a line element but no face, which is what the "no surface" row needs.
        writeFile(dir.file("lines.obj"), "v 0 0 0\nv 1 0 0\nl 1 2\n");
        const ToolRun run = runTool(dir, c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
        if (c.exitCode == 1) {
            // One line saying why.
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
        EXPECT_FALSE(fileExists(dir.file("out.obj")));
    }
}

// The quad is two triangles with four edges that have a triangle on one side only. By default
// convert adds two more triangles and reports 4, closed; with --allow-open it keeps the 2 and
// names the 4 open edges in a warning, still with status 0.
TEST(CommandLine, AnOpenSurfaceIsClosedUnlessAllowedOpen) {
    TempDir dir;
    writeFile(dir.file("open.obj"), "v 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\nf 1 2 3 4\n");
    const ToolRun closed = runTool(dir, {"convert", "open.obj", "closed.obj"});
    ASSERT_EQ(closed.exitCode, 0) << closed.err;
    EXPECT_NE(closed.out.find("4 triangles, closed\n"), std::string::npos) << closed.out;

    const ToolRun open = runTool(dir, {"convert", "--allow-open", "open.obj", "open-out.obj"});
    ASSERT_EQ(open.exitCode, 0) << open.err;
    EXPECT_NE(open.out.find("open.obj: warning: written open as asked (4 open edges): its shadow will leak"),
              std::string::npos)
        << open.out;
    EXPECT_NE(open.out.find("2 triangles, open\n"), std::string::npos) << open.out;
    // Open or closed, the result must load in the program: openness harms the shadow, not the
    // reading.
    for (const char* name : {"closed.obj", "open-out.obj"}) {
        objFile mesh;
        EXPECT_TRUE(mesh.load(dir.file(name).c_str())) << name;
    }
}

TEST(CommandLine, TextureOutWritesTheModelsOwnTexture) {
    const std::string models = "/usr/share/assimp/models/glTF2/";
    struct TextureCase {
        const char* name;
        std::string model;
    };
    const TextureCase cases[] = {
        {"embedded in a GLB", models + "BoxTextured-glTF-Binary/BoxTextured.glb"},
        {"a PNG beside the glTF", models + "BoxTextured-glTF/BoxTextured.gltf"},
    };
    for (const TextureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // GTEST_SKIP returns from the whole test body, not just from this case.
        if (!fileExists(c.model)) GTEST_SKIP() << "assimp-testmodels is not installed";
        TempDir dir;
        const ToolRun run = runTool(dir, {"convert", "--texture-out", "box.tga", c.model, "box.obj"});
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("wrote box.tga from"), std::string::npos) << run.out;
        tgaImage image;
        EXPECT_EQ(readTGA(dir.file("box.tga").c_str(), image), kTextureLoaded);
        objFile mesh;
        EXPECT_TRUE(mesh.load(dir.file("box.obj").c_str()));
    }
    // A model without one says so and writes no texture.
    TempDir dir;
    writeFile(dir.file("pyramid.obj"), kPyramid);
    // Asking for a texture the model lacks is a failure with status 1, not a warning, and no t.tga
    // may be left behind.
    const ToolRun run = runTool(dir, {"convert", "--texture-out", "t.tga", "pyramid.obj", "out.obj"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("has no diffuse texture of its own"), std::string::npos) << run.err;
    EXPECT_FALSE(fileExists(dir.file("t.tga")));
}

TEST(CommandLine, CheckTakesOneFileOrADataFolder) {
    TempDir dir;
    writeFile(dir.file("pyramid.obj"), kPyramid);
    // The file for the good case is made by convert itself, so this also holds the two commands to
    // the same idea of a sound mesh.
    ASSERT_EQ(runTool(dir, {"convert", "pyramid.obj", "good.obj"}).exitCode, 0);
    // One triangle in the full v/vt/vn form, so its faults are not in the syntax: each of its
    // three edges lacks a neighbour.
    writeFile(dir.file("open.obj"),
              "v 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\nf 1/1/1 2/1/1 3/1/1\nvt 0 0\nvn 0 1 0\n");
    const ToolRun good = runTool(dir, {"check", "good.obj"});
    EXPECT_EQ(good.exitCode, 0) << good.out;
    EXPECT_NE(
        good.out.find("good.obj: 0 errors, 0 warnings: the program reads it and its shadows will be right"),
        std::string::npos)
        << good.out;
    EXPECT_NE(good.out.find("a frame costs about 1 times the shipped scene's"), std::string::npos)
        << good.out;
    // The leak that convert --allow-open only warns about is an error to check, hence status 1.
    const ToolRun open = runTool(dir, {"check", "open.obj"});
    EXPECT_EQ(open.exitCode, 1) << open.out;
    EXPECT_NE(
        open.out.find("has no triangle on its other side, so the shadow leaks there (convert mends it)"),
        std::string::npos)
        << open.out;
}

// Every prefix, and every byte replaced by each of a few troublemakers: check and convert-image
// never crash (convert's side is in convert_test.cpp).
TEST(CommandLine, DamagedFilesNeverCrashCheckOrConvertImage) {
    const std::string obj = kPyramid;
    const std::string programForm =
        "v -1 0 -1\nv 1 0 -1\nv 0 0 1\nv 0 1 0\nvt 0 0\nvn 0 1 0\n"
        "f 1/1/1 2/1/1 3/1/1\nf 1/1/1 4/1/1 2/1/1\nf 2/1/1 4/1/1 3/1/1\nf 3/1/1 4/1/1 1/1/1\n";
    // The slash and minus disturb index forms and relative indices, the digits change or stretch
    // numbers, the space and newline split tokens and lines, and f and v turn one kind of line
    // into another. The last two are not text at all: a zero byte, and one that is negative where
    // char is signed.
    const char replacements[] = {'/', '-', '0', '9', ' ', '\n', 'f', 'v', '\0', '\x80'};
    std::vector<std::string> variants;
    // A base of n bytes gives n prefixes, from empty to one byte short, and 10n replacements. Some
    // replacements put back the byte already there, so the undamaged text is among the variants
    // too.
    for (const std::string& base : {obj, programForm}) {
        for (std::size_t n = 0; n < base.size(); ++n) variants.push_back(base.substr(0, n));
        for (std::size_t i = 0; i < base.size(); ++i)
            for (char r : replacements) {
                std::string damaged = base;
                damaged[i] = r;
                variants.push_back(damaged);
            }
    }
    // Calls the checker in this process rather than through the tool, so a crash ends the test
    // program. The length is passed along with the text, so a zero byte does not cut it short.
    // Even an undamaged mesh must yield at least one finding, so an empty list means the checker
    // said nothing.
    for (const std::string& text : variants) {
        std::vector<finding> findings;
        checkMeshText("damaged.obj", text.data(), text.size(), meshRole::cube, findings);
        EXPECT_FALSE(findings.empty());
    }

    const std::string image = tga2x2();
    for (std::size_t i = 0; i < image.size(); ++i) {
        for (char r : replacements) {
            std::string damaged = image;
            damaged[i] = r;
            for (const std::string& bytes : {damaged, image.substr(0, i)}) {
                std::string tga, error;
                imageConvertReport report;
                // Either outcome is allowed for damaged bytes, since a change among the last
                // twelve only alters a colour. What is not allowed is claiming success with output
                // the program's own decoder refuses.
                if (convertImage(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), tga,
                                 report, error)) {
                    tgaImage decoded;
                    EXPECT_EQ(
                        decodeTGA(reinterpret_cast<const unsigned char*>(tga.data()), tga.size(), decoded),
                        kTextureLoaded);
                }
            }
        }
    }
}
