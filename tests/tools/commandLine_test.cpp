// The tool as a user runs it: exit status, what it writes, what the program then makes of it; and
// every prefix and single-byte change of good files, which must be refused or converted, never crash.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/texture.h"
#include "mesh/objFile.h"
#include "mesh/objReader.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tools/assetCheck.h"
#include "tools/imageConvert.h"
#include "tools/objConvert.h"

namespace {

// A pyramid of quads and triangles in the v//n and v forms, with a relative index and no final newline.
const char kPyramid[] =
    "# pyramid\r\no pyramid\r\nv -1 0 -1\r\nv 1 0 -1\r\nv 1 0 1\r\nv -1 0 1\r\nv 0 1.5 0\r\n"
    "vn 0 -1 0\r\nf 1//1 2//1 3//1 4//1\r\nf 1 5 2\r\nf 2 5 3\r\nf 3 5 4\r\nf -2 -1 -5";

struct RunResult {
    int exitCode;
    std::string out, err;
};

RunResult runTool(const TempDir& dir, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {LUMIVANE_ASSETS_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
    ChildProcess tool(argv, dir.path(), {}, out, err);
    EXPECT_TRUE(tool.waitFor(60.0));
    return {tool.exitCode(), readFile(out), readFile(err)};
}

std::string tga2x2() {
    std::string h(18, '\0');
    h[2] = 2, h[12] = 2, h[14] = 2, h[16] = 24;
    return h + std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 12);
}

}  // namespace

TEST(CommandLine, ConvertWritesAFileTheProgramLoads) {
    TempDir dir;
    writeFile(dir.file("pyramid.obj"), kPyramid);
    const RunResult run = runTool(dir, {"convert", "--center", "--scale-to", "2", "pyramid.obj", "out.obj"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("pyramid.obj: changed: triangulated 1 quad"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("wrote out.obj: 5 vertices"), std::string::npos) << run.out;
    objFile mesh;
    ASSERT_TRUE(mesh.load(dir.file("out.obj").c_str()));
    EXPECT_EQ(mesh.faceCount, 6u);

    // And `check` passes it as both casters of a data directory.
    DemoSandbox sandbox;
    writeFile(sandbox.data("scene_cube.obj"), readFile(dir.file("out.obj")));
    writeFile(sandbox.data("scene_pyramid.obj"), readFile(dir.file("out.obj")));
    const RunResult check = runTool(sandbox, {"check"});
    EXPECT_EQ(check.exitCode, 0) << check.out;
}

TEST(CommandLine, ConvertImageWritesATextureTheLoaderReads) {
    TempDir dir;
    writeFile(dir.file("in.tga"), tga2x2());
    const RunResult run = runTool(dir, {"convert-image", "in.tga", "out.tga"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("wrote out.tga: uncompressed 24-bit TGA, 2 x 2"), std::string::npos) << run.out;
    tgaImage image;
    EXPECT_EQ(readTGA(dir.file("out.tga").c_str(), image), kTextureLoaded);
}

TEST(CommandLine, MistakesAreNamedAndNothingIsWritten) {
    struct MistakeCase {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        const char* expected;  // in standard error
    };
    const MistakeCase cases[] = {
        {"no command", {}, 2, "usage:"},
        {"unknown command", {"shrink"}, 2, "unknown command shrink"},
        {"scale without a size",
         {"convert", "bad.obj", "out.obj", "--scale-to"},
         2,
         "--scale-to needs a positive number"},
        {"negative scale",
         {"convert", "--scale-to", "-2", "bad.obj", "out.obj"},
         2,
         "needs a positive number"},
        {"one path", {"convert", "bad.obj"}, 2, "convert needs IN.obj and OUT.obj"},
        {"missing input", {"convert", "absent.obj", "out.obj"}, 1, "absent.obj: cannot be opened"},
        {"refused input",
         {"convert", "bad.obj", "out.obj"},
         1,
         "bad.obj: line 2: index 7 is past the 3 vertices"},
        {"image that is not one", {"convert-image", "bad.obj", "out.obj"}, 1, "bad.obj: not an image"},
        {"two directories to check", {"check", "a", "b"}, 2, "at most one directory"},
    };
    for (const MistakeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir.file("bad.obj"), "v 0 0 0\nf 1 2 7\nv 1 0 0\nv 0 1 0\n");
        const RunResult run = runTool(dir, c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
        EXPECT_FALSE(fileExists(dir.file("out.obj")));
    }
}

// Every prefix, and every byte replaced by each of a few troublemakers: convert either refuses
// with a reason or writes what the program's reader accepts; check and convert-image never crash.
TEST(CommandLine, DamagedFilesAreRefusedOrMendedNeverMishandled) {
    const std::string obj = kPyramid;
    const std::string programForm =
        "v -1 0 -1\nv 1 0 -1\nv 0 0 1\nv 0 1 0\nvt 0 0\nvn 0 1 0\n"
        "f 1/1/1 2/1/1 3/1/1\nf 1/1/1 4/1/1 2/1/1\nf 2/1/1 4/1/1 3/1/1\nf 3/1/1 4/1/1 1/1/1\n";
    const char replacements[] = {'/', '-', '0', '9', ' ', '\n', 'f', 'v', '\0', '\x80'};
    std::vector<std::string> variants;
    for (const std::string& base : {obj, programForm}) {
        for (std::size_t n = 0; n < base.size(); ++n) variants.push_back(base.substr(0, n));
        for (std::size_t i = 0; i < base.size(); ++i)
            for (char r : replacements) {
                std::string damaged = base;
                damaged[i] = r;
                variants.push_back(damaged);
            }
    }
    std::size_t refused = 0, mended = 0;
    for (const std::string& text : variants) {
        std::string output, error;
        convertReport report;
        if (convertObj(text.data(), text.size(), convertOptions{}, output, report, error)) {
            ++mended;
            objFile mesh;
            objReadError readError;
            EXPECT_TRUE(readObj(output.data(), output.size(), mesh, readError))
                << "from:\n"
                << text << "\nwrote:\n"
                << output << "\nrefused: " << readError.message;
        } else {
            ++refused;
            EXPECT_FALSE(error.empty());
        }
        std::vector<finding> findings;
        checkMeshText("damaged.obj", text.data(), text.size(), meshRole::cube, findings);
        EXPECT_FALSE(findings.empty());
    }
    EXPECT_GT(refused, 0u);
    EXPECT_GT(mended, 0u);

    const std::string image = tga2x2();
    for (std::size_t i = 0; i < image.size(); ++i) {
        for (char r : replacements) {
            std::string damaged = image;
            damaged[i] = r;
            for (const std::string& bytes : {damaged, image.substr(0, i)}) {
                std::string tga, error;
                imageConvertReport report;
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
