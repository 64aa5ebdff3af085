// check: the findings for broken meshes and textures, and the tool run as a program on whole
// data directories (the shipped one passes; a broken one fails with the line that says why).

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tools/assetCheck.h"
#include "tools/convert.h"

namespace {

// The cube [-r, r]^3 as 12 triangles in the program's full form, counter-clockwise from outside.
// `flipped` lists triangles written the other way round; `skipped` triangles are left out.
std::string cubeText(float r = 1.0f, std::vector<int> flipped = {}, std::vector<int> skipped = {},
                     bool reverseAll = false, const std::string& extra = "") {
    // Corners are numbered from 1, as OBJ does, and each row lists one side counter-clockwise seen
    // from outside. The rows run -z, +z, -y, +y, -x, +x, the order of the vn lines below, so a
    // row's index also picks its normal.
    static const int quads[6][4] = {{1, 4, 3, 2}, {5, 6, 7, 8}, {1, 2, 6, 5},
                                    {4, 8, 7, 3}, {1, 5, 8, 4}, {2, 3, 7, 6}};
    std::ostringstream out;
    // Corners go round each square instead of counting in binary, and the rows of quads rely on
    // that. For example i = 3 gives (-r, r, -r), written as vertex 4, and i = 6 gives (r, r, r),
    // vertex 7.
    for (int i = 0; i < 8; ++i)
        out << "v " << ((i == 1 || i == 2 || i == 5 || i == 6) ? r : -r) << ' ' << ((i % 4 >= 2) ? r : -r)
            << ' ' << (i >= 4 ? r : -r) << '\n';
    out << "vt 0 0\nvt 1 0\nvt 1 1\n";
    out << "vn 0 0 -1\nvn 0 0 1\nvn 0 -1 0\nvn 0 1 0\nvn -1 0 0\nvn 1 0 0\n";
    // This lands after the eight corners and before the cube's faces. A vertex in it therefore
    // becomes number 9, faces in it can already use the vt and vn lines above, and each line in it
    // moves the cube's faces one line down.
    out << extra;
    auto has = [](const std::vector<int>& list, int t) {
        return std::find(list.begin(), list.end(), t) != list.end();
    };
    // t / 2 picks the side and t % 2 its half: (q0, q1, q2) for even t, (q0, q2, q3) for odd.
    // Triangles 6 and 7 are thus the side y = r, and 5 is the second half of y = -r. A skipped
    // triangle keeps the others' t but moves later lines up by one.
    for (int t = 0; t < 12; ++t) {
        if (has(skipped, t)) continue;
        const int* q = quads[t / 2];
        int c[3] = {q[0], q[t % 2 == 0 ? 1 : 2], q[t % 2 == 0 ? 2 : 3]};
        // The != works as an exclusive or: a triangle in `flipped` stays outward when reverseAll
        // is set. Only the vertices change places; the normal index stays, so a reversed face also
        // has normals that point against its winding.
        if (has(flipped, t) != reverseAll) std::swap(c[1], c[2]);
        out << "f";
        for (int k = 0; k < 3; ++k) out << ' ' << c[k] << '/' << k + 1 << '/' << t / 2 + 1;
        out << '\n';
    }
    return out.str();
}

// A second cube of side 1 beside cubeText's, as more "v" lines and faces after it: vertices 9 to 16.
std::string secondCube(bool inward) {
    static const int quads[6][4] = {{1, 4, 3, 2}, {5, 6, 7, 8}, {1, 2, 6, 5},
                                    {4, 8, 7, 3}, {1, 5, 8, 4}, {2, 3, 7, 6}};
    std::ostringstream out;
    // It spans x from 3 to 4 and y and z from 0 to 1, clear of cubeText's cube while r is below 3.
    // Its volume is 1, hence the signed volume -1 expected when it is inward.
    for (int i = 0; i < 8; ++i)
        out << "v " << ((i == 1 || i == 2 || i == 5 || i == 6) ? 4 : 3) << ' ' << ((i % 4 >= 2) ? 1 : 0)
            << ' ' << (i >= 4 ? 1 : 0) << '\n';
    for (int t = 0; t < 12; ++t) {
        const int* q = quads[t / 2];
        int c[3] = {q[0], q[t % 2 == 0 ? 1 : 2], q[t % 2 == 0 ? 2 : 3]};
        if (inward) std::swap(c[1], c[2]);
        out << "f";
        // The 8 skips cubeText's own corners, while the vt and vn numbers are not shifted because
        // both cubes share those lines. The text is valid only together with cubeText's, with no
        // other vertex lines between the two sets of corners.
        for (int k = 0; k < 3; ++k) out << ' ' << c[k] + 8 << '/' << k + 1 << '/' << t / 2 + 1;
        out << '\n';
    }
    return out.str();
}

// A 2 x 2 floor square at `height`, two triangles, first one counter-clockwise from above unless flipped.
std::string floorText(float height, bool firstFacesDown = false, float bump = 0.0f) {
    std::ostringstream out;
    // Only vertex 3 gets the bump, and both triangles use it. The first triangle's plane then
    // climbs from `height` at x = -40 to `height + bump` at x = 40, so with a bump of 3 vertex 4
    // lies 3 below that plane.
    out << "v -40 " << height << " -40\nv -40 " << height << " 40\nv 40 " << height + bump << " 40\nv 40 "
        << height << " -40\n";
    out << "vt 0 0\nvn 0 1 0\n";
    out << (firstFacesDown ? "f 1/1/1 3/1/1 2/1/1\n" : "f 1/1/1 2/1/1 3/1/1\n");
    out << "f 1/1/1 3/1/1 4/1/1\n";
    return out.str();
}

// The order is kept, so front() of the result is the first problem that check reported, which
// several tests compare.
std::vector<finding> problemsOf(const std::vector<finding>& findings) {
    std::vector<finding> problems;
    for (const finding& f : findings)
        if (f.level != findingLevel::ok) problems.push_back(f);
    return problems;
}

// Used as the message of failing expectations, and also searched for the text of ok findings,
// which problemsOf drops.
std::string describe(const std::vector<finding>& findings) {
    std::string text;
    for (const finding& f : findings) text += formatFinding(f) + "\n";
    return text;
}

// cubeText's first face line, after 8 v, 3 vt and 6 vn lines; triangle t stands t lines below.
constexpr std::uint32_t kFirstFaceLine = 8 + 3 + 6 + 1;

// Bytes not set here, the colour map's description and the image origin, stay zero. The pixel
// data, and an image ID if idLength is not 0, must be appended by the caller.
std::string tgaHeader(int idLength, int colourMapType, int type, int width, int height, int depth,
                      int descriptor = 0) {
    std::string h(18, '\0');
    h[0] = static_cast<char>(idLength);
    h[1] = static_cast<char>(colourMapType);
    h[2] = static_cast<char>(type);
    // TGA stores its 16-bit sizes low byte first, so a width of 2 becomes the bytes 2, 0.
    h[12] = static_cast<char>(width & 0xFF);
    h[13] = static_cast<char>(width >> 8);
    h[14] = static_cast<char>(height & 0xFF);
    h[15] = static_cast<char>(height >> 8);
    h[16] = static_cast<char>(depth);
    h[17] = static_cast<char>(descriptor);
    return h;
}

}  // namespace

// For a case whose worst level is ok, `line` and `expected` are not read, so `expected` may be
// null there.
struct MeshCase {
    const char* name;
    std::string text;
    findingLevel worst;
    std::uint32_t line;    // of the first problem; 0 for the whole file
    const char* expected;  // part of the first problem's text
};

TEST(Check, CasterFindings) {
    const MeshCase cases[] = {
        {"closed cube", cubeText(), findingLevel::ok, 0, nullptr},
        {"open box (no top)", cubeText(1.0f, {}, {6, 7}), findingLevel::error, kFirstFaceLine, "open edge"},
        {"one flipped face", cubeText(1.0f, {5}), findingLevel::error, kFirstFaceLine + 5,
         "triangle 6 is wound against its neighbours"},
        {"inward-wound cube", cubeText(1.0f, {}, {}, true), findingLevel::error, 0, "wound inside out"},
        {"triangle without area", cubeText(1.0f, {}, {}, false, "v 0.5 0.5 0.5\n") + "f 1/1/1 1/1/1 9/1/1\n",
         findingLevel::warning, kFirstFaceLine + 1 + 12, "triangle 13 has no area"},
        {"refused by the reader", cubeText() + "f 1//1 2//2 3//3\n", findingLevel::error, kFirstFaceLine + 12,
         "the program refuses this mesh"},
        {"reaches the light", cubeText(4.0f), findingLevel::error, 0, "at or above the light"},
        {"two cubes", cubeText() + secondCube(false), findingLevel::ok, 0, nullptr},
        {"two cubes, the second inside out", cubeText() + secondCube(true), findingLevel::error, 0,
         "a closed part of 12 triangles is wound inside out (clockwise seen from outside, signed volume -1)"},
    };
    for (const MeshCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<finding> findings;
        checkMeshText("scene_pyramid.obj", c.text.data(), c.text.size(), meshRole::pyramid, findings);
        const std::vector<finding> problems = problemsOf(findings);
        if (c.worst == findingLevel::ok) {
            EXPECT_TRUE(problems.empty()) << describe(findings);
            continue;
        }
        ASSERT_FALSE(problems.empty()) << describe(findings);
        // The expected level may belong to a later problem, so all of them are searched; the line
        // and text below are compared with the first one only.
        bool worstSeen = false;
        for (const finding& f : problems) worstSeen = worstSeen || f.level == c.worst;
        EXPECT_TRUE(worstSeen) << describe(findings);
        // A warning case must stay free of errors, because an error changes the tool's exit code
        // from 0 to 1.
        if (c.worst == findingLevel::warning) {
            for (const finding& f : problems) EXPECT_NE(f.level, findingLevel::error) << describe(findings);
        }
        EXPECT_EQ(problems.front().line, c.line) << describe(findings);
        EXPECT_NE(problems.front().text.find(c.expected), std::string::npos) << describe(findings);
    }
}

TEST(Check, OpenBoxNamesEachOpenEdgeAndInsideOutNamesTheVolume) {
    std::vector<finding> open;
    // Triangles 6 and 7 are the whole top. Their shared diagonal goes with them, which leaves
    // exactly the four rim edges used once.
    const std::string box = cubeText(1.0f, {}, {6, 7});
    checkMeshText("box.obj", box.data(), box.size(), meshRole::cube, open);
    std::size_t openEdges = 0;
    for (const finding& f : open) openEdges += f.text.find("open edge") != std::string::npos ? 1 : 0;
    EXPECT_EQ(openEdges, 4u) << describe(open);

    std::vector<finding> inward;
    // The side is 2, so the outward volume 8 becomes -8. The written normals still point outward,
    // against the winding, yet only the winding may be reported.
    const std::string inside = cubeText(1.0f, {}, {}, true);
    checkMeshText("inward.obj", inside.data(), inside.size(), meshRole::cube, inward);
    ASSERT_EQ(problemsOf(inward).size(), 1u) << describe(inward);  // not blamed again for its normals
    EXPECT_NE(problemsOf(inward).front().text.find("signed volume -8"), std::string::npos)
        << describe(inward);
}

// The ok line says how the mesh was found closed, and where closed parts touch: there an edge is
// used twice each way, once each way by each part.
TEST(Check, TheClosedLineSaysHowItWasFoundClosed) {
    static const int quads[6][4] = {{1, 4, 3, 2}, {5, 6, 7, 8}, {1, 2, 6, 5},
                                    {4, 8, 7, 3}, {1, 5, 8, 4}, {2, 3, 7, 6}};
    // A cube of side 2 over [1, 3] x [1, 3] x [-1, 1], vertices 9 to 16: it touches cubeText's
    // along the edge x = y = 1.
    std::ostringstream touching;
    // Vertices 9 and 13 repeat the positions of cubeText's 3 and 7 under new numbers. The shared
    // edge can be counted as one only if corners are matched by position, not by index.
    for (int i = 0; i < 8; ++i)
        touching << "v " << ((i == 1 || i == 2 || i == 5 || i == 6) ? 3 : 1) << ' ' << ((i % 4 >= 2) ? 3 : 1)
                 << ' ' << (i >= 4 ? 1 : -1) << '\n';
    for (int t = 0; t < 12; ++t) {
        const int* q = quads[t / 2];
        const int c[3] = {q[0], q[t % 2 == 0 ? 1 : 2], q[t % 2 == 0 ? 2 : 3]};
        touching << "f";
        for (int k = 0; k < 3; ++k) touching << ' ' << c[k] + 8 << '/' << k + 1 << '/' << t / 2 + 1;
        touching << '\n';
    }
    // Passed as `extra`, the touching cube gets vertex numbers 9 to 16, as its faces assume. Each
    // cube has volume 8, hence 2 parts and volume 16.
    const std::pair<std::string, const char*> cases[] = {
        {cubeText(), "ok: closed, every edge used once in each direction, wound outward (volume 8)"},
        {cubeText(1.0f, {}, {}, false, touching.str()),
         "ok: closed, every edge used once in each direction, wound outward; 1 edge where closed parts "
         "touch is used twice each way, once each way by each part (2 parts, volume 16)"},
    };
    for (const auto& [text, line] : cases) {
        std::vector<finding> findings;
        checkMeshText("mesh.obj", text.data(), text.size(), meshRole::pyramid, findings);
        EXPECT_TRUE(problemsOf(findings).empty()) << describe(findings);
        EXPECT_NE(describe(findings).find(line), std::string::npos) << describe(findings);
    }
}

struct FloorCase {
    const char* name;
    std::string text;
    float casterReach;
    findingLevel worst;
    const char* expected;
};

TEST(Check, FloorFindings) {
    // The reach is taken off the orbit's lowest height: with the floor at 5 and a reach of 2.5 the
    // cubes come down to 4.5, 0.5 below it, which puts that height at 7. A floor at 7.5 is
    // therefore too high even with a reach of 0.
    const FloorCase cases[] = {
        {"floor at -10 facing up", floorText(-10.0f), 1.0f, findingLevel::ok, nullptr},
        {"floor facing down", floorText(-10.0f, true), 1.0f, findingLevel::error, "faces down"},
        {"floor above the cubes' orbit", floorText(7.5f), 0.0f, findingLevel::error,
         "the cubes come down to"},
        {"floor just below the orbit, cubes reach through it", floorText(5.0f), 2.5f, findingLevel::error,
         "the cubes come down to 0.5 below"},
        {"floor above the light", floorText(30.0f), 0.0f, findingLevel::error,
         "the light (height 25) is not above"},
        {"floor not flat", floorText(-10.0f, false, 3.0f), 1.0f, findingLevel::warning,
         "the plane of the first one"},
    };
    for (const FloorCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<finding> findings;
        casterReach reach;
        reach.radius = c.casterReach;
        checkFloorText("scene_floor.obj", c.text.data(), c.text.size(), reach, reach, findings);
        const std::vector<finding> problems = problemsOf(findings);
        if (c.worst == findingLevel::ok) {
            EXPECT_TRUE(problems.empty()) << describe(findings);
            continue;
        }
        ASSERT_FALSE(problems.empty()) << describe(findings);
        // Here the first problem itself must have the worst level. The floor at 30 is above the
        // orbits as well as the light, so the finding about the light has to come first.
        EXPECT_EQ(problems.front().level, c.worst) << describe(findings);
        EXPECT_NE(problems.front().text.find(c.expected), std::string::npos) << describe(findings);
    }
}

struct TextureCase {
    const char* name;
    std::string bytes;
    findingLevel worst;
    const char* expected;
};

TEST(Check, TextureFindingsGiveTheLoadersResultCode) {
    const std::string pixels24(2 * 2 * 3, '\x40');
    // Several refused files carry all their pixel bytes, so only the named property can be the
    // cause: 3 x 2 at 24 bits has its 18 bytes, 2 x 2 at 16 bits its 8. In the run-length case
    // 0x83 starts a run of 4 equal pixels, the whole 2 x 2 image.
    const TextureCase cases[] = {
        {"24-bit 2 x 2", tgaHeader(0, 0, 2, 2, 2, 24) + pixels24, findingLevel::ok,
         "type 2, 24 bits, 2 x 2: loads (result 1)"},
        {"image ID skipped", tgaHeader(3, 0, 2, 2, 2, 24) + "abc" + pixels24, findingLevel::ok,
         "loads (result 1)"},
        {"run-length encoded", tgaHeader(0, 0, 10, 2, 2, 24) + "\x83\x01\x02\x03", findingLevel::error,
         "type 10, 24 bits, 2 x 2: the program refuses it with result 14 (\"Texture File Type Not "
         "Supported\")"},
        {"colour-mapped", tgaHeader(0, 1, 1, 2, 2, 8) + std::string(4, '\0'), findingLevel::error,
         "result 14"},
        {"not a power of two", tgaHeader(0, 0, 2, 3, 2, 24) + std::string(18, '\0'), findingLevel::error,
         "result 15 (\"Texture File Not Power Of 2\")"},
        {"16-bit", tgaHeader(0, 0, 2, 2, 2, 16) + std::string(8, '\0'), findingLevel::error, "result 16"},
        {"pixels one byte short", tgaHeader(0, 0, 2, 2, 2, 24) + pixels24.substr(1), findingLevel::error,
         "result 17 (\"Texture File Corrupt\")"},
        {"shorter than a header", std::string(10, '\0'), findingLevel::error,
         "10 bytes, shorter than a TGA header: the program refuses it with result 17"},
        {"8-bit", tgaHeader(0, 0, 3, 2, 2, 8) + std::string(4, '\x7f'), findingLevel::warning, "alpha-only"},
        {"top row first", tgaHeader(0, 0, 2, 2, 2, 24, 0x20) + pixels24, findingLevel::warning,
         "upside down"},
    };
    TempDir dir;
    for (const TextureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("texture.tga");
        writeFile(path, c.bytes);
        std::vector<finding> findings;
        checkTextureFile(path, findings);
        bool seen = false;
        findingLevel worst = findingLevel::ok;
        for (const finding& f : findings) {
            seen = seen || f.text.find(c.expected) != std::string::npos;
            // An error always wins, and a warning only replaces ok, so a warning after an error
            // cannot lower the result.
            if (f.level == findingLevel::error ||
                (f.level == findingLevel::warning && worst == findingLevel::ok))
                worst = f.level;
        }
        EXPECT_TRUE(seen) << describe(findings);
        EXPECT_EQ(worst, c.worst) << describe(findings);
    }
    // A file that cannot be opened gives a single finding, with nothing further about its
    // contents.
    std::vector<finding> missing;
    checkTextureFile(dir.file("absent.tga"), missing);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_NE(missing.front().text.find("result 13"), std::string::npos);
}

TEST(Check, ShippedDataPassAndABrokenDirectoryFailsAsAProgram) {
    struct DirCase {
        const char* name;
        const char* replacedFile;  // nullptr: the shipped data as they are
        std::string contents;
        bool remove;
        int exitCode;
        const char* expectedLine;
    };
    // Errors make the tool exit with 1, while warnings alone leave it at 0, as the floor that is
    // not flat shows. Findings about a whole file carry no line number: "data/scene_cube.obj:
    // error", against "data/scene_floor.obj:7: error".
    const DirCase cases[] = {
        {"shipped data", nullptr, "", false, 0, "data: 0 errors"},
        {"floor facing down", "scene_floor.obj", floorText(-10.0f, true), false, 1,
         "data/scene_floor.obj:7: error: the first triangle faces down"},
        {"inward cube", "scene_cube.obj", cubeText(1.0f, {}, {}, true), false, 1,
         "data/scene_cube.obj: error: the mesh is wound inside out"},
        {"missing texture", "cube.tga", "", true, 1, "data/cube.tga: error: cannot be opened"},
        {"a directory where a mesh belongs", "scene_pyramid.obj", "", true, 1,
         "data/scene_pyramid.obj: error: cannot be opened"},
        {"a pipe without a writer where a mesh belongs", "scene_floor.obj", "", true, 1,
         "data/scene_floor.obj: error: cannot be opened"},
        {"a pipe without a writer where a texture belongs", "ceiling.tga", "", true, 1,
         "data/ceiling.tga: error: cannot be opened"},
        {"a floor that is not flat", "scene_floor.obj", floorText(-10.0f, false, 3.0f), false, 0,
         "data: 0 errors, 1 warning: the program reads it, but its shadows will look wrong where the "
         "warnings above say"},
    };
    for (const DirCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own sandbox, so a file replaced or removed in one case does not reach
        // the next.
        DemoSandbox sandbox;
        if (c.replacedFile != nullptr) {
            const std::string path = sandbox.data(c.replacedFile);
            // The shipped file has to go first: neither a directory nor a pipe can be created
            // under a name that is taken.
            if (c.remove) std::filesystem::remove(path);
            if (!c.remove) writeFile(path, c.contents);
            // The words "directory" and "pipe" in the case's name choose what is created, so
            // renaming a case can change what it tests.
            if (std::string(c.name).find("directory") != std::string::npos)
                std::filesystem::create_directory(path);
            // A plain blocking open for reading on a pipe waits until a writer appears. A tool
            // that did so would hang, and the limit on waitFor below would fail the test.
            if (std::string(c.name).find("pipe") != std::string::npos) {
                ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            }
        }
        const std::string out = sandbox.file("out.txt");
        // The tool runs inside the sandbox with the relative name "data", which is why the
        // expected lines begin with "data/".
        ChildProcess tool({LUMIVANE_ASSETS_BINARY, "check", "data"}, sandbox.path(), {}, out);
        ASSERT_TRUE(tool.waitFor(60.0));
        EXPECT_EQ(tool.exitCode(), c.exitCode) << readFile(out);
        EXPECT_NE(readFile(out).find(c.expectedLine), std::string::npos) << readFile(out);
    }
}

TEST(Check, DefaultDirectoryIsData) {
    DemoSandbox sandbox;
    const std::string out = sandbox.file("out.txt");
    ChildProcess tool({LUMIVANE_ASSETS_BINARY, "check"}, sandbox.path(), {}, out);
    ASSERT_TRUE(tool.waitFor(60.0));
    EXPECT_EQ(tool.exitCode(), 0) << readFile(out);
    EXPECT_NE(readFile(out).find("data/scene_floor.obj: ok: the plane lies below the orbits"),
              std::string::npos)
        << readFile(out);
}

namespace {

// The options a hint names ("convert --center --scale-to 2"), for convertModelMemory.
convertOptions optionsOf(const std::string& hint) {
    convertOptions options;
    std::istringstream words(hint);
    std::string word;
    words >> word;  // "convert"
    // Words that match no option are passed over. "--scale-to" and "--up" take the next word as
    // their value, so "convert --center --scale-to 2" sets center and a scaleTo of 2.
    while (words >> word) {
        if (word == "--floor") options.place.floor = true;
        if (word == "--wrap") options.wrap = true;
        if (word == "--center") options.place.center = true;
        if (word == "--scale-to") words >> options.place.scaleTo;
        if (word == "--up") {
            words >> word;
            // Anything other than "z" or "x" counts as y.
            options.place.up = word == "z" ? upAxis::z : word == "x" ? upAxis::x : upAxis::y;
        }
    }
    // No hint word sets this, so it is fixed here for all cases; only the other options come from
    // the hint.
    options.wrapDetail = 48;
    return options;
}

// Two unit squares back to back, each of two triangles: closed, of no volume.
const char kDoubleSidedSquare[] =
    "v 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\nvt 0 0\nvn 0 1 0\nvn 0 -1 0\n"
    "f 1/1/1 3/1/1 2/1/1\nf 1/1/1 4/1/1 3/1/1\nf 1/1/2 2/1/2 3/1/2\nf 1/1/2 3/1/2 4/1/2\n";

}  // namespace

// Every hint that names convert is true: convert, run with what the hint says on the file, writes
// one in which check then finds nothing wrong. Where convert cannot mend it, the hint names what
// can instead: the line to edit, convert-image, a modelling tool.
TEST(Check, EveryHintThatNamesConvertIsTrue) {
    struct HintCase {
        const char* name;
        std::string text;
        bool floor;
        const char* hint;  // the one expected among the findings
    };
    std::string zeroNormals = cubeText();
    // The text found is the normal of the side z = -r, shared by triangles 0 and 1. The 9 is the
    // length of the text taken out, so the line break after it stays.
    zeroNormals.replace(zeroNormals.find("vn 0 0 -1"), 9, "vn 0 0 0");
    std::string inwardNormals = cubeText();
    // The side z = -r now has a normal along +z, into the cube, while its winding stays outward.
    inwardNormals.replace(inwardNormals.find("vn 0 0 -1"), 9, "vn 0 0 1");
    const HintCase cases[] = {
        {"corners without normals",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n", false, "convert"},
        {"an open edge", cubeText(1.0f, {}, {3}), false, "convert"},
        {"wound inside out", cubeText(1.0f, {}, {}, true), false, "convert"},
        {"a triangle against its neighbours", cubeText(1.0f, {4}), false, "convert"},
        {"a cube inside out beside another", cubeText(1.0f, {}, {}, false, secondCube(true)), false,
         "convert"},
        {"a closed part of no volume", kDoubleSidedSquare, false, "convert --wrap"},
        {"zero-length normals", zeroNormals, false, "convert"},
        {"normals into the mesh", inwardNormals, false, "convert"},
        {"reaching the light, off its origin", cubeText(4.0f, {}, {}, false, secondCube(false)), false,
         "convert --center --scale-to 2"},
        {"a floor facing down", floorText(-10.0f, true), true, "convert --floor"},
        {"a floor standing upright, made with z up",
         "v -40 -40 0\nv 40 -40 0\nv 40 40 0\nv -40 40 0\nvt 0 0\nvn 0 0 1\nf 1/1/1 2/1/1 3/1/1\n"
         "f 1/1/1 3/1/1 4/1/1\n",
         true, "convert --floor --up z"},
        {"a floor standing upright, its corners without normals",
         "v -40 -40 0\nv 40 -40 0\nv 40 40 0\nv -40 40 0\nf 1 2 3\nf 1 3 4\n", true,
         "convert --floor --up z"},
        {"a floor above the orbits", floorText(10.0f), true, "convert --floor"},
    };
    for (const HintCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<finding> findings;
        if (c.floor)
            checkFloorText("floor.obj", c.text.data(), c.text.size(), casterReach{}, casterReach{}, findings);
        else
            checkMeshText("mesh.obj", c.text.data(), c.text.size(), meshRole::pyramid, findings);
        bool named = false;
        // Each finding's convert hint is tried, not just the expected one, and each time on the
        // original text. A hint must therefore mend everything check finds, even when several
        // findings name different options.
        for (const finding& f : findings) {
            named = named || (f.mendable && f.mendedBy == c.hint);
            // rfind with position 0 can match only at the start, so this is a prefix test.
            if (!f.mendable || f.mendedBy.rfind("convert", 0) != 0) continue;
            SCOPED_TRACE(formatFinding(f));
            convertResult converted;
            std::string error;
            ASSERT_TRUE(convertModelMemory(c.text.data(), c.text.size(), "obj", optionsOf(f.mendedBy),
                                           converted, error))
                << error;
            const std::string& out = converted.objText;
            std::vector<finding> after;
            if (c.floor)
                checkFloorText("floor.obj", out.data(), out.size(), casterReach{}, casterReach{}, after);
            else
                checkMeshText("mesh.obj", out.data(), out.size(), meshRole::pyramid, after);
            // Warnings count too: the converted mesh has to come back with ok findings alone.
            EXPECT_TRUE(problemsOf(after).empty()) << describe(after);
        }
        EXPECT_TRUE(named) << describe(findings);
    }

    struct OtherCase {
        const char* name;
        std::string text;
        const char* says;  // in the refusal's line or its hint
    };
    std::string badCorner = cubeText();
    // The first "f 1/" is on the first face line, 8 + 3 + 6 + 1 = 18, the line number the hint
    // must give.
    badCorner.replace(badCorner.find("f 1/"), 4, "f 4x/");
    // The length is given because the bytes contain zeros: built from the pointer alone, the
    // string would end at the first one.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x02\0\0\0\x02\x08\x02\0\0\0\0\0\0\0", 33);
    const OtherCase others[] = {
        {"a corner that is no number", badCorner, "(editing line 18 mends it)"},
        {"a picture given as a mesh", png, "convert-image makes a texture of it"},
        {"no face at all", "v 0 0 0\nv 1 0 0\nv 0 1 0\n", "a modelling tool can give it one"},
    };
    for (const OtherCase& c : others) {
        SCOPED_TRACE(c.name);
        std::vector<finding> findings;
        checkMeshText("mesh.obj", c.text.data(), c.text.size(), meshRole::pyramid, findings);
        ASSERT_FALSE(findings.empty());
        EXPECT_NE(formatFinding(findings.front()).find(c.says), std::string::npos) << describe(findings);
        // The hint must not start with "convert", since converting cannot mend these inputs;
        // "convert-image" may be named only elsewhere in the line.
        EXPECT_NE(findings.front().mendedBy.rfind("convert", 0), 0u) << describe(findings);
    }
}
