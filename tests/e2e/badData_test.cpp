// The real program with one of its six data files spoiled: missing, empty, cut short, garbage, the
// other format, a directory, unreadable, or claiming absurd sizes. Whatever the file holds, the
// program must keep drawing, say exactly what is wrong (one stdout line per mesh load, one log
// record per texture) and nothing else anywhere, and end with status 0 when its window is closed.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/demoRun.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

// What the program must say about the spoiled file.
enum class Expect {
    kNothing,       // the file still reads as a mesh: nothing on stdout, an empty log
    kCannotOpen,    // "Error : Unable to open File" per load of the mesh
    kRefusedAt,     // per load, one "Error : " line naming the path and the line `line`
    kRefused,       // per load, one "Error : " line naming the path and some line
    kTextureRecord  // one log record: the message, a blank, the path
};

struct Outcome {
    Expect expect = Expect::kNothing;
    int line = 0;                   // kRefusedAt
    const char* message = nullptr;  // kTextureRecord
};

// A spoiled file: what to put in place of `original` (the shipped bytes), and what it must cause.
// `unreadable` files are written whole and then made unreadable; `directory` puts a directory there.
struct Spoiled {
    bool missing = false;
    bool directory = false;
    bool unreadable = false;
    std::string bytes;
    Outcome outcome;
};

struct DataFile {
    const char* name;
    bool mesh;
    int loads;  // how many scene objects read it
};

const DataFile kCubeObj{"scene_cube.obj", true, 2};
const DataFile kFloorObj{"scene_floor.obj", true, 1};
const DataFile kPyramidObj{"scene_pyramid.obj", true, 2};
const DataFile kCeilingTga{"ceiling.tga", false, 1};
const DataFile kCubeTga{"cube.tga", false, 1};
const DataFile kEnvTga{"scene_env.tga", false, 1};

std::string shipped(const std::string& name) {
    return readFile(std::string(LUMIVANE_SOURCE_DIR) + "/data/" + name);
}

// Bytes from a small fixed generator: the same garbage on every run.
std::string garbage(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 0x2545F491u;
    for (char& c : bytes) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

// 1-based line of byte `offset` in `text`.
int lineOf(const std::string& text, std::size_t offset) {
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(offset), '\n'));
}

// Offset of the first line that starts with `keyword` and a blank.
std::size_t firstRecord(const std::string& text, const std::string& keyword) {
    const std::string atStart = keyword + " ";
    if (text.compare(0, atStart.size(), atStart) == 0) return 0;
    const std::size_t found = text.find("\n" + atStart);
    return found == std::string::npos ? std::string::npos : found + 1;
}

std::string tgaHeader(int width, int height, int depth) {
    std::string header(18, '\0');
    header[2] = 2;
    header[12] = static_cast<char>(width & 0xFF);
    header[13] = static_cast<char>(width >> 8);
    header[14] = static_cast<char>(height & 0xFF);
    header[15] = static_cast<char>(height >> 8);
    header[16] = static_cast<char>(depth);
    return header;
}

Outcome refusedAt(int line) { return {Expect::kRefusedAt, line, nullptr}; }
Outcome refused() { return {Expect::kRefused, 0, nullptr}; }
Outcome record(const char* message) { return {Expect::kTextureRecord, 0, message}; }

const char* const kNotFound = "Texture File Not Found : ";
const char* const kTypeNotSupported = "Texture File Type Not Supported : ";
const char* const kNotPowerOf2 = "Texture File Not Power Of 2 : ";
const char* const kCorrupt = "Texture File Corrupt : ";

// A kind of damage, and the files it is done to. Damage that only reaches the inside of a loader
// (cuts, sizes) is done to one file of each kind plus the floor, whose mesh also gives the plane
// shadows fall on; damage that decides whether a file is read at all is done to every file.
struct Corruption {
    const char* name;
    std::vector<DataFile> files;
    std::function<Spoiled(const DataFile&)> make;
};

std::vector<Corruption> corruptions() {
    const std::vector<DataFile> all = {kCubeObj, kFloorObj, kPyramidObj, kCeilingTga, kCubeTga, kEnvTga};
    const std::vector<DataFile> meshes = {kCubeObj, kFloorObj, kPyramidObj};
    const std::vector<DataFile> someMeshes = {kCubeObj, kFloorObj};
    const std::vector<DataFile> oneTexture = {kCubeTga};
    return {
        {"Missing", all,
         [](const DataFile& f) {
             Spoiled s;
             s.missing = true;
             s.outcome = f.mesh ? Outcome{Expect::kCannotOpen} : record(kNotFound);
             return s;
         }},
        {"Directory", all,
         [](const DataFile& f) {
             Spoiled s;
             s.directory = true;
             s.outcome = f.mesh ? Outcome{Expect::kCannotOpen} : record(kNotFound);
             return s;
         }},
        {"Unreadable", all,
         [](const DataFile& f) {
             Spoiled s;
             s.unreadable = true;
             s.bytes = shipped(f.name);
             s.outcome = f.mesh ? Outcome{Expect::kCannotOpen} : record(kNotFound);
             return s;
         }},
        // A mesh without a face is no mesh to draw; a texture without a header is corrupt.
        {"Empty", all,
         [](const DataFile& f) {
             Spoiled s;
             s.outcome = f.mesh ? refused() : record(kCorrupt);
             return s;
         }},
        {"Garbage", all,
         [](const DataFile& f) {
             Spoiled s;
             s.bytes = garbage(4096);
             // Byte 1 (the colour-map type) of this garbage is not 0.
             s.outcome = f.mesh ? refused() : record(kTypeNotSupported);
             return s;
         }},
        // The other format: a shipped texture where a mesh belongs, and the reverse.
        {"OtherFormat", all,
         [](const DataFile& f) {
             Spoiled s;
             s.bytes = shipped(f.mesh ? kCubeTga.name : kCubeObj.name);
             s.outcome = f.mesh ? refused() : record(kTypeNotSupported);
             return s;
         }},
        {"CutInAVertex", meshes,
         [](const DataFile& f) {
             const std::string text = shipped(f.name);
             const std::size_t v = firstRecord(text, "v");
             Spoiled s;
             s.bytes = text.substr(0, text.find(' ', v + 2));  // "v" and its first number only
             s.outcome = refusedAt(lineOf(text, v));
             return s;
         }},
        {"CutInAFace", meshes,
         [](const DataFile& f) {
             const std::string text = shipped(f.name);
             const std::size_t face = firstRecord(text, "f");
             Spoiled s;
             s.bytes = text.substr(0, text.find(' ', face + 2));  // "f" and its first corner only
             s.outcome = refusedAt(lineOf(text, face));
             return s;
         }},
        // Cut at a line end after the first face: a smaller mesh, still a mesh.
        {"CutAfterTheFirstFace", someMeshes,
         [](const DataFile& f) {
             const std::string text = shipped(f.name);
             Spoiled s;
             s.bytes = text.substr(0, text.find('\n', firstRecord(text, "f")) + 1);
             return s;
         }},
        {"FaceIndexPastTheEnd", someMeshes,
         [](const DataFile& f) {
             std::string text = shipped(f.name);
             const std::size_t face = firstRecord(text, "f");
             text.replace(face + 2, text.find('/', face) - (face + 2), "99999999");
             Spoiled s;
             s.bytes = text;
             s.outcome = refusedAt(lineOf(text, face));
             return s;
         }},
        {"NegativeFaceIndex", someMeshes,
         [](const DataFile& f) {
             std::string text = shipped(f.name);
             const std::size_t face = firstRecord(text, "f");
             text.insert(face + 2, "-");
             Spoiled s;
             s.bytes = text;
             s.outcome = refusedAt(lineOf(text, face));
             return s;
         }},
        // Millions of keywords and not one number: the counting pass sizes arrays for them all.
        {"MillionsOfKeywords", someMeshes,
         [](const DataFile&) {
             Spoiled s;
             s.bytes.reserve(5'000'000);
             for (int i = 0; i < 500'000; ++i) s.bytes += "v vn vt f\n";
             s.outcome = refusedAt(1);
             return s;
         }},
        {"CutInTheHeader", oneTexture,
         [](const DataFile& f) {
             Spoiled s;
             s.bytes = shipped(f.name).substr(0, 10);
             s.outcome = record(kCorrupt);
             return s;
         }},
        {"CutInThePixels",
         {kCeilingTga, kCubeTga},
         [](const DataFile& f) {
             const std::string bytes = shipped(f.name);
             Spoiled s;
             s.bytes = bytes.substr(0, bytes.size() / 2);
             s.outcome = record(kCorrupt);
             return s;
         }},
        {"OneByteShort", oneTexture,
         [](const DataFile& f) {
             const std::string bytes = shipped(f.name);
             Spoiled s;
             s.bytes = bytes.substr(0, bytes.size() - 1);
             s.outcome = record(kCorrupt);
             return s;
         }},
        {"Claims65535Square", oneTexture,
         [](const DataFile&) {
             Spoiled s;
             s.bytes = tgaHeader(65535, 65535, 32) + garbage(64);
             s.outcome = record(kNotPowerOf2);
             return s;
         }},
        {"ClaimsMorePixelsThanItHolds", oneTexture,
         [](const DataFile&) {
             Spoiled s;
             s.bytes = tgaHeader(512, 512, 32) + garbage(64);
             s.outcome = record(kCorrupt);
             return s;
         }},
    };
}

struct BadDataCase {
    std::string name;  // test name: corruption and file
    DataFile file;
    std::function<Spoiled(const DataFile&)> make;
};

// Names, not bytes, in failure messages.
void PrintTo(const BadDataCase& c, std::ostream* out) { *out << c.name; }

std::vector<BadDataCase> badDataCases() {
    std::vector<BadDataCase> cases;
    for (const Corruption& c : corruptions())
        for (const DataFile& f : c.files) {
            std::string fileName = f.name;
            for (char& ch : fileName)
                if (ch == '.') ch = '_';
            cases.push_back({std::string(c.name) + "_" + fileName, f, c.make});
        }
    return cases;
}

std::string regexEscape(const std::string& text) {
    static const std::regex metacharacters(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, metacharacters, R"(\$&)");
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The stdout a mesh case must produce, checked line by line; the exact wording of a refusal is the
// reader's, but it must start "Error : " and name the path and the line.
void expectMeshOutput(const std::string& out, const DataFile& file, const Outcome& outcome) {
    const std::string path = std::string("./data/") + file.name;
    if (outcome.expect == Expect::kNothing) {
        EXPECT_EQ(out, "");
        return;
    }
    EXPECT_EQ(out.empty() ? '\n' : out.back(), '\n') << "the last line has no line end";
    const std::vector<std::string> lines = linesOf(out);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(file.loads)) << "one line per load of " << path << ":\n"
                                                                  << out;
    std::regex pattern;
    if (outcome.expect == Expect::kCannotOpen)
        pattern = std::regex("Error : Unable to open File");
    else if (outcome.expect == Expect::kRefusedAt)
        pattern = std::regex("Error : .*" + regexEscape(path) + ".*\\bline " + std::to_string(outcome.line) +
                             "\\b.*");
    else
        pattern = std::regex("Error : .*" + regexEscape(path) + ".*\\bline [0-9]+\\b.*");
    for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, pattern)) << line;
}

// Root reads every file whatever its mode: the unreadable rows run the program as nobody, in a
// sandbox nobody may read and a logs/ nobody may write.
std::vector<std::string> asUnprivilegedUser(const DemoSandbox& sandbox, std::string& whyNot) {
    if (geteuid() != 0) return {};
    const std::vector<std::string> wrapper = {"setpriv", "--reuid=nobody", "--regid=nogroup",
                                              "--clear-groups"};
    std::error_code ignored;
    fs::permissions(sandbox.path(), fs::perms(0755), ignored);
    fs::permissions(sandbox.file("data"), fs::perms(0755), ignored);
    fs::permissions(sandbox.file("logs"), fs::perms(0777), ignored);
    std::string probe;
    for (const std::string& word : wrapper) probe += word + " ";
    probe += "sh -c 'test -x \"" + lumivaneBinary() + "\" && test -r \"" +
             sandbox.file("data/scene_floor.obj") + "\" && test -w \"" + sandbox.file("logs") +
             "\"' >/dev/null 2>&1";
    if (std::system(probe.c_str()) != 0) {
        whyNot = "running as root, and the user nobody cannot run the program here (setpriv, or access to " +
                 lumivaneBinary() + " and " + sandbox.path() + ")";
        return {};
    }
    return wrapper;
}

class BadData : public testing::TestWithParam<BadDataCase> {};

TEST_P(BadData, KeepsDrawingSaysWhatIsWrongAndClosesCleanly) {
    const BadDataCase& c = GetParam();
    const Spoiled spoiled = c.make(c.file);
    DemoSandbox sandbox;
    const std::string target = sandbox.data(c.file.name);
    fs::remove(target);
    if (spoiled.directory)
        fs::create_directory(target);
    else if (!spoiled.missing)
        writeFile(target, spoiled.bytes);

    std::vector<std::string> wrapper;
    if (spoiled.unreadable) {
        std::string whyNot;
        wrapper = asUnprivilegedUser(sandbox, whyNot);
        if (!whyNot.empty()) {
            GTEST_SKIP() << whyNot;
        }
        chmod(target.c_str(), 0);
    }
    const std::set<std::string> before = listTree(sandbox.path());

    DemoRun run(sandbox.path(), wrapper);
    ASSERT_TRUE(run.serverOk());
    ASSERT_NE(run.waitForWindow(60.0), 0u) << "no window; stderr:\n" << run.standardError();
    std::string why;
    EXPECT_TRUE(run.keepsDrawing(4, 0.7, why)) << why << "\nstderr:\n" << run.standardError();
    ASSERT_TRUE(run.closeWindow(30.0)) << "still running after its window was closed";
    EXPECT_EQ(run.process().exitCode(), 0);

    const std::string expectedLog =
        spoiled.outcome.expect == Expect::kTextureRecord
            ? std::string("Error Message : ") + spoiled.outcome.message + " ./data/" + c.file.name + "\n"
            : "";
    EXPECT_EQ(sandbox.logText(), expectedLog);
    if (c.file.mesh) {
        expectMeshOutput(run.standardOutput(), c.file, spoiled.outcome);
    } else {
        EXPECT_EQ(run.standardOutput(), "");
    }
    EXPECT_EQ(run.standardError(), "");

    std::set<std::string> expectedTree = before;
    expectedTree.insert("logs/runtime_error_log.txt");
    EXPECT_EQ(listTree(sandbox.path()), expectedTree) << "files appeared or went away in the sandbox";
    if (!spoiled.missing && !spoiled.directory && !spoiled.unreadable) {
        EXPECT_EQ(readFile(target), spoiled.bytes) << "the data file was changed";
    }
}

// Run from the wrong directory: no data/ at all. Every mesh load and every texture says so, and the
// light marker and the statistics still draw.
TEST(BadData, WithoutADataDirectoryEveryFileIsReportedAndItDrawsOn) {
    DemoSandbox sandbox;
    fs::remove_all(sandbox.file("data"));
    DemoRun run(sandbox.path());
    ASSERT_TRUE(run.serverOk());
    ASSERT_NE(run.waitForWindow(60.0), 0u) << "no window; stderr:\n" << run.standardError();
    std::string why;
    EXPECT_TRUE(run.keepsDrawing(4, 0.7, why)) << why;
    ASSERT_TRUE(run.closeWindow(30.0)) << "still running after its window was closed";
    EXPECT_EQ(run.process().exitCode(), 0);
    std::string fiveLines;
    for (int i = 0; i < 5; ++i) fiveLines += "Error : Unable to open File\n";
    EXPECT_EQ(run.standardOutput(), fiveLines);
    EXPECT_EQ(sandbox.logText(),
              "Error Message : Texture File Not Found :  ./data/ceiling.tga\n"
              "Error Message : Texture File Not Found :  ./data/cube.tga\n"
              "Error Message : Texture File Not Found :  ./data/scene_env.tga\n");
    EXPECT_EQ(run.standardError(), "");
    EXPECT_EQ(listTree(sandbox.path()), (std::set<std::string>{"logs/", "logs/runtime_error_log.txt"}));
}

INSTANTIATE_TEST_SUITE_P(EachFileEachDamage, BadData, testing::ValuesIn(badDataCases()),
                         [](const testing::TestParamInfo<BadDataCase>& info) { return info.param.name; });

}  // namespace
