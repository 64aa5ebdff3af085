// The import child from outside: damaged files that crash or hang the model library, a stand-in
// child (tests/tools/probe) that tries what the lockdown forbids, files a model names outside its
// folder or that are not files at all, and the parent's check of what a child answers.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/tools/toolRun.h"
#include "tools/importAnswer.h"
#include "tools/import.h"

namespace {

// Every test of this program that reads a model file reads it through the child the build made.
const bool kImportProgramSet = (setImportProgram(LUMIVANE_IMPORT_BINARY), true);

std::string damaged(const std::string& name) {
    return readFile(std::string(LUMIVANE_SOURCE_DIR) + "/tests/data/damaged/" + name);
}

std::vector<std::string> filesIn(const TempDir& dir) {
    std::vector<std::string> names;
    for (const char* name : {"out.obj", "out.obj.tmp", "core"})
        if (fileExists(dir.file(name))) names.push_back(name);
    return names;
}

// Found by zzuf over the model library's test models (fuzz/mutate-models), kept as they came out.
struct DamagedCase {
    const char* file;
    const char* line;
};
const DamagedCase kDamagedCases[] = {
    {"segfault.mdl",
     "the model library crashed reading it (signal 11, segmentation fault); nothing was written"},
    {"abort.lwo", "the model library crashed reading it (signal 6, aborted); nothing was written"},
    {"loop.lws", "gave up after 1 s of reading (--import-timeout SECS allows more)"},
};

}  // namespace

TEST(ImportChild, ADamagedFileIsOneLineAndStatusOneAndTheOutputStaysAsItWas) {
    ASSERT_TRUE(kImportProgramSet);
    for (const DamagedCase& c : kDamagedCases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        writeFile(dir.file(c.file), damaged(c.file));
        writeFile(dir.file("out.obj"), "# what was there before\n");
        // Within the limit and five seconds more, or the run fails the test.
        const ToolRun run = runTool(dir, {"convert", "--import-timeout", "1", c.file, "out.obj"}, 6.0);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, std::string("lumivane-assets: ") + c.file + ": " + c.line + "\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(readFile(dir.file("out.obj")), "# what was there before\n");
        EXPECT_EQ(filesIn(dir), std::vector<std::string>{"out.obj"});
    }
}

TEST(ImportChild, WhatTheLibraryPrintsIsShownOnlyWithVerbose) {
    TempDir dir;
    writeFile(dir.file("abort.lwo"), damaged("abort.lwo"));
    const ToolRun quiet = runTool(dir, {"convert", "abort.lwo", "out.obj"});
    const ToolRun verbose = runTool(dir, {"convert", "--verbose", "abort.lwo", "out.obj"});
    EXPECT_EQ(quiet.err.find('\n'), quiet.err.size() - 1) << quiet.err;
    // The failed assertion's own message comes first, then the same one line.
    EXPECT_NE(verbose.err.find("ai_assert failure"), std::string::npos) << verbose.err;
    EXPECT_NE(verbose.err.find(quiet.err), std::string::npos) << verbose.err;
}

// The stand-in child is locked down by the same code as the real one, then breaks a rule.
TEST(ImportChild, TheLockdownStopsASocketAnExecAWriteAndAReadOutsideTheFolder) {
    struct ProbeCase {
        const char* mode;
        const char* line;  // in the one line the parent makes of it
    };
    const ProbeCase cases[] = {
        {"socket", "tried what reading a model never needs (signal 31, bad system call)"},
        {"exec", "tried what reading a model never needs (signal 31, bad system call)"},
        {"write", "tried what reading a model never needs (signal 31, bad system call)"},
        {"read-outside", "blocked: Permission denied"},
        {"spin", "gave up after 1 s of reading"},
        {"garbage",
         "the model library's answer does not hold together (the format's name is longer than any"},
    };
    setImportProgram(LUMIVANE_IMPORT_PROBE);
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.mode);
        TempDir dir;
        const std::string model = dir.file(std::string(c.mode) + ".obj");
        writeFile(model, "");
        importSettings settings;
        settings.timeoutSeconds = 1.0;
        importedModel read;
        std::string error;
        EXPECT_FALSE(importModelFile(model, settings, read, error));
        if (error.find("no Landlock on this kernel") != std::string::npos)
            continue;  // the path check holds alone
        EXPECT_EQ(error.find(model + ": "), 0u) << error;
        EXPECT_NE(error.find(c.line), std::string::npos) << error;
        EXPECT_FALSE(fileExists(model + ".written"));
    }
    setImportProgram(LUMIVANE_IMPORT_BINARY);
}

namespace {

// One triangle whose positions come from `bufferUri`, textured from `imageUri`.
std::string gltfNaming(const std::string& bufferUri, const std::string& imageUri) {
    return R"({"asset":{"version":"2.0"},"buffers":[{"uri":")" + bufferUri +
           R"(","byteLength":36}],"bufferViews":[{"buffer":0,"byteLength":36}],"accessors":[{"bufferView":0,)"
           R"("componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]}],"meshes":[{"primitives":)"
           R"([{"attributes":{"POSITION":0},"material":0}]}],"materials":[{"pbrMetallicRoughness":)"
           R"({"baseColorTexture":{"index":0}}}],"textures":[{"source":0}],"images":[{"uri":")" +
           imageUri + R"("}],"nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}],"scene":0})";
}

// Three corners, (0 0 0) (1 0 0) (0 1 0), as a data URI.
const char kTriangleBuffer[] =
    "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA";

}  // namespace

TEST(ImportChild, AFileNamedOutsideTheModelsFolderIsNotReadAndTheLineSaysWhich) {
    struct OutsideCase {
        const char* name;
        std::string bufferUri, imageUri;
        bool converts;  // the model has what it needs without the file
        const char* line;
    };
    const std::string climb = "../../../../../../../../../../../../etc/passwd";
    const char* outside = "etc/passwd\": it lies outside the model's folder (--allow-outside-files reads it)";
    const OutsideCase cases[] = {
        {"a buffer up and out", climb, "tex.png", false, outside},
        // The library looks for it beneath the model's folder, where it is not.
        {"a buffer by its absolute path", "/etc/passwd", "tex.png", false,
         "could not open referenced file \"/etc/passwd\""},
        {"a texture up and out", kTriangleBuffer, climb, true, outside},
        {"a texture by its absolute path", kTriangleBuffer, "/etc/passwd", true, outside},
    };
    for (const OutsideCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_EQ(mkdir(dir.file("model").c_str(), 0755), 0);
        writeFile(dir.file("model/tri.gltf"), gltfNaming(c.bufferUri, c.imageUri));
        const ToolRun run =
            runTool(dir, {"convert", "--allow-open", "--texture-out", "t.tga", "model/tri.gltf", "out.obj"});
        const std::string& lines = c.converts ? run.out + run.err : run.err;
        EXPECT_NE(lines.find(c.line), std::string::npos) << run.out << run.err;
        EXPECT_EQ(run.exitCode, 1);  // no buffer to draw, or no texture to write
        EXPECT_EQ(fileExists(dir.file("out.obj")), c.converts);
        EXPECT_FALSE(fileExists(dir.file("t.tga")));
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
}

TEST(ImportChild, AMaterialFileThatIsAFifoIsSkippedAtOnce) {
    TempDir dir;
    writeFile(dir.file("tri.obj"), "mtllib pipe.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    ASSERT_EQ(mkfifo(dir.file("pipe.mtl").c_str(), 0644), 0);
    const ToolRun run =
        runTool(dir, {"convert", "--import-timeout", "2", "--allow-open", "tri.obj", "out.obj"}, 7.0);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("tri.obj: warning: skipped \"pipe.mtl\": it is not a regular file"),
              std::string::npos)
        << run.out;
}

// The model itself a FIFO with no writer: refused in one line, nothing opened that could block.
TEST(ImportChild, AModelThatIsAFifoIsRefusedAtOnce) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("pipe.obj").c_str(), 0644), 0);
    const ToolRun run = runTool(dir, {"convert", "--import-timeout", "2", "pipe.obj", "out.obj"}, 7.0);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err, "lumivane-assets: pipe.obj: is not a regular file\n");
    EXPECT_FALSE(fileExists(dir.file("out.obj")));
}

// What a child sends is checked in full: each damage to a sound answer is refused with what is wrong.
TEST(ImportAnswer, ASoundAnswerComesBackWholeAndEachDamageIsRefusedWithWhatIsWrong) {
    importedModel model;
    model.format = "test";
    model.mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    model.mesh.triangles = {{0, 1, 2}};
    model.mesh.cornerTexCoords = {{toolTexCoord{0.5f, 0.5f}, toolTexCoord{1, 0}, toolTexCoord{0, 1}}};
    model.changes = {"triangulated 1 polygon"};
    std::string sound;
    encodeModelAnswer(model, sound);
    importedModel back;
    std::string message;
    ASSERT_EQ(decodeAnswer(reinterpret_cast<const unsigned char*>(sound.data()), sound.size(), back, message),
              answerKind::model)
        << message;
    EXPECT_EQ(back.mesh.triangles, model.mesh.triangles);
    EXPECT_EQ(back.changes, model.changes);

    // Byte offsets into the sound answer: 9 of header, the name (4 + 4), 56 of counts, the one
    // change line (4 + 4 + 22), then the positions' count and the positions.
    const std::size_t positions = 9 + 8 + 56 + 30;
    const std::size_t triangles = positions + 8 + 36;
    auto patched = [&](std::size_t at, const void* bytes, std::size_t size) {
        std::string s = sound;
        s.replace(at, size, static_cast<const char*>(bytes), size);
        return s;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::uint32_t farIndex = 7;
    const std::uint64_t hugeCount = std::uint64_t{1} << 40;
    struct DamageCase {
        const char* name;
        std::string bytes;
        const char* message;
    };
    const DamageCase cases[] = {
        {"cut short", sound.substr(0, sound.size() - 10), "ends inside"},
        {"a byte too many", sound + "x", "bytes after the end mark"},
        {"not an answer", "GIF89a", "answer's opening mark"},
        {"a position that is NaN", patched(positions + 8, &nan, 4), "position 1 is not a finite number"},
        {"a corner past the positions", patched(triangles + 8, &farIndex, 4),
         "triangle 1 names position 8 of 3"},
        {"a count past every limit", patched(positions, &hugeCount, 8),
         "the positions: more than the import allows"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const answerKind kind = decodeAnswer(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                             c.bytes.size(), back, message);
        EXPECT_EQ(kind, answerKind::malformed);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_TRUE(back.mesh.triangles.empty());
    }
}
