// convert: messy OBJ files in, and what comes out read by the program's own reader with the same
// surface, closed and wound outward where the input was closed, passed by `check`.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/objFile.h"
#include "mesh/objReader.h"
#include "tools/assetCheck.h"
#include "tools/objConvert.h"

namespace {

// Writes small OBJ texts, converts them with convertObj and reads the result back with readObj, so
// that mostly the surface is compared and not the exact text. Helpers compose the input:
// cubeFaces, for instance, writes the same cube in several corner forms, and the vertices must
// come before it in the order of kCubeVertices. convertOrFail hands on the converted text with its
// report, surfaceOf measures what the reader made of it, and checkErrors passes it through the
// checker. Further tests cover the options, the made and given normals, the warnings and the
// inputs that must be refused.
constexpr double kTolerance = 1e-4;
constexpr double kPi = 3.14159265358979323846;

// The eight corners of the cube [-1, 1]^3 and its six sides as counter-clockwise quads seen from outside.
const char kCubeVertices[] =
    "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n";
// Indices count from 1, as in the file format. The sides come in the order -z, +z, -y, +y, -x, +x,
// which kCubeNormals has to follow.
const int kCubeQuads[6][4] = {{1, 4, 3, 2}, {5, 6, 7, 8}, {1, 2, 6, 5},
                              {4, 8, 7, 3}, {1, 5, 8, 4}, {2, 3, 7, 6}};
// One normal per side in the order of kCubeQuads, so side + 1 is the index of a side's normal.
const char kCubeNormals[] = "vn 0 0 -1\nvn 0 0 1\nvn 0 -1 0\nvn 0 1 0\nvn -1 0 0\nvn 1 0 0\n";
// One entry per corner of a quad, shared by the six sides: corner + 1 is the index.
const char kSquareTexCoords[] = "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";

// The ways a face can name a corner: vertex alone, with texture coordinate, with normal, with
// both, or by an index counted back from the latest vertex.
enum class cornerForm { v, vt, vn, vtn, negativeV };

// The cube's faces with each corner in the given form; `flip` lists sides written clockwise.
std::string cubeFaces(cornerForm form, std::vector<int> flip = {}, bool reverseAll = false) {
    std::ostringstream out;
    for (int side = 0; side < 6; ++side) {
        // The two requests cancel out: with reverseAll set, a side listed in flip is written
        // counter-clockwise again.
        bool reversed = reverseAll != (std::find(flip.begin(), flip.end(), side) != flip.end());
        out << "f";
        for (int k = 0; k < 4; ++k) {
            // The texture coordinate is chosen by this same number, so it stays with its vertex
            // when the order is reversed.
            const int corner = reversed ? 3 - k : k;
            const int v = kCubeQuads[side][corner];
            out << ' ';
            switch (form) {
                case cornerForm::v:
                    out << v;
                    break;
                case cornerForm::vt:
                    out << v << '/' << corner + 1;
                    break;
                case cornerForm::vn:
                    out << v << "//" << side + 1;
                    break;
                case cornerForm::vtn:
                    out << v << '/' << corner + 1 << '/' << side + 1;
                    break;
                case cornerForm::negativeV:
                    // Right only while exactly eight vertices have been read before the faces;
                    // further vertices in between would shift the meaning of each index.
                    out << v - 9;
                    break;  // 8 vertices read so far: -8 is vertex 1
            }
        }
        out << '\n';
    }
    return out.str();
}

// A unit cube at x 3..4 after the first one (vertices 9 to 16), its quads wound inside out.
std::string secondCubeInsideOut() {
    // The corners follow the order of kCubeVertices, so the same table of quads fits this cube.
    std::string text = "v 3 0 0\nv 4 0 0\nv 4 1 0\nv 3 1 0\nv 3 0 1\nv 4 0 1\nv 4 1 1\nv 3 1 1\n";
    for (const auto& quad : kCubeQuads) {
        text += "f";
        // Counting down reverses the winding, and adding 8 skips the first cube's vertices: its
        // quad 1 4 3 2 becomes 10 11 12 9 here.
        for (int k = 3; k >= 0; --k) text += " " + std::to_string(quad[k] + 8);
        text += "\n";
    }
    return text;
}

// Puts a carriage return before each newline, giving the line ends of a Windows text file.
std::string withCRLF(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Leaves the last face record to end with the data, so a reader that waits for a newline would
// lose it.
std::string withoutFinalNewline(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// An L-shaped prism: its two caps are concave hexagons starting at a corner from which a fan
// would cut across the notch. Surface 2 x 3 + 8 x 1 = 14.
const char kLPrism[] =
    "v 2 1 0\nv 1 1 0\nv 1 2 0\nv 0 2 0\nv 0 0 0\nv 2 0 0\n"
    "v 2 1 1\nv 1 1 1\nv 1 2 1\nv 0 2 1\nv 0 0 1\nv 2 0 1\n"
    "f 7 8 9 10 11 12\n"
    "f 6 5 4 3 2 1\n"
    "f 1 2 8 7\nf 2 3 9 8\nf 3 4 10 9\nf 4 5 11 10\nf 5 6 12 11\nf 6 1 7 12\n";

// A hexagonal prism of side 1 and height 1, caps as hexagons: surface 3 sqrt 3 + 6.
std::string hexPrism() {
    std::ostringstream out;
    // Nine significant digits are enough to carry a float through text and back unchanged.
    out.precision(9);
    for (int level = 0; level < 2; ++level)
        for (int k = 0; k < 6; ++k)
            out << "v " << std::cos(k * kPi / 3) << ' ' << std::sin(k * kPi / 3) << ' ' << level << '\n';
    // The top cap runs counter-clockwise seen from above; the bottom one is listed backwards so
    // that it faces down.
    out << "f 7 8 9 10 11 12\nf 6 5 4 3 2 1\n";
    for (int k = 0; k < 6; ++k) {
        // The remainder closes the ring: for k = 5, a is 6 and b is 1, which gives the quad 6 1 7
        // 12.
        const int a = k + 1, b = (k + 1) % 6 + 1;
        out << "f " << a << ' ' << b << ' ' << b + 6 << ' ' << a + 6 << '\n';
    }
    return out.str();
}

// What two meshes of the same shape share however they are cut into triangles, which makes it fit
// for comparing input and output.
struct surface {
    double area = 0.0;
    cVector3f lo, hi;
};

// Area and bounding box of what the program's reader made of a text.
surface surfaceOf(const objFile& mesh) {
    surface s;
    // The box starts inverted so that the first corner replaces both ends; a mesh without faces
    // would keep these values.
    s.lo = {1e30f, 1e30f, 1e30f};
    s.hi = {-1e30f, -1e30f, -1e30f};
    // Goes by faces, so a vertex that no face uses affects neither the area nor the box.
    for (std::uint32_t f = 0; f < mesh.faceCount; ++f) {
        const auto& vi = mesh.faces[f].vertexIndex;
        const cVector3f& a = mesh.vertices[vi[0]].modelPos;
        const cVector3f& b = mesh.vertices[vi[1]].modelPos;
        const cVector3f& c = mesh.vertices[vi[2]].modelPos;
        // The cross product's length is the area of the parallelogram on the two edges, and half
        // of it is the triangle. Winding makes no difference here.
        s.area += 0.5 * length(cross(b - a, c - a));
        for (const cVector3f* p : {&a, &b, &c}) {
            s.lo = {std::min(s.lo.x, p->x), std::min(s.lo.y, p->y), std::min(s.lo.z, p->z)};
            s.hi = {std::max(s.hi.x, p->x), std::max(s.hi.y, p->y), std::max(s.hi.z, p->z)};
        }
    }
    return s;
}

struct converted {
    std::string text;
    convertReport report;
};

// A failed conversion is recorded without stopping the test, so the caller goes on with whatever
// text and report were left.
converted convertOrFail(const std::string& input, const convertOptions& options = {}) {
    converted out;
    std::string error;
    EXPECT_TRUE(convertObj(input.data(), input.size(), options, out.text, out.report, error)) << error;
    return out;
}

// Joins the lines so that a test can search for a phrase without knowing which line holds it, and
// print the whole report when it fails.
std::string allChanges(const convertReport& report) {
    std::string text;
    for (const std::string& line : report.changes) text += line + "\n";
    return text;
}

std::string allWarnings(const convertReport& report) {
    std::string text;
    for (const std::string& line : report.warnings) text += line + "\n";
    return text;
}

// Keeps any finding whose level is not ok, so a warning counts as a problem as much as an error
// does.
std::vector<finding> checkErrors(const std::string& text) {
    std::vector<finding> findings;
    checkMeshText("converted.obj", text.data(), text.size(), meshRole::cube, findings);
    std::vector<finding> errors;
    for (const finding& f : findings)
        if (f.level != findingLevel::ok) errors.push_back(f);
    return errors;
}

std::string describe(const std::vector<finding>& findings) {
    std::string text;
    for (const finding& f : findings) text += formatFinding(f) + "\n";
    return text;
}

}  // namespace

// One input with the area and bounding box its converted surface must have. A null expectedChange
// means that no change may be reported.
struct MessyCase {
    const char* name;
    std::string text;
    double area;
    cVector3f lo, hi;
    const char* expectedChange;  // a part of one reported change
};

TEST(Convert, MessyFilesComeOutInTheProgramsFormWithTheSameSurface) {
    const cVector3f lo{-1, -1, -1}, hi{1, 1, 1};
    const std::string cube = kCubeVertices;
    const std::string allLists = cube + kSquareTexCoords + kCubeNormals;
    // A cube of side 2 has a surface of 24. Its 6 quads become 12 triangles and hold 24 corners,
    // which gives the counts in the expected phrases. The case with comments writes the first two
    // sides by hand, one with a continued line and one with tabs, and takes the others from
    // cubeFaces starting at its third side. The second cube adds a surface of 6, making 30.
    const MessyCase cases[] = {
        {"quads, vertex only", cube + cubeFaces(cornerForm::v), 24, lo, hi, "triangulated 6 quads"},
        {"quads, v/t", cube + kSquareTexCoords + cubeFaces(cornerForm::vt), 24, lo, hi,
         "made normals for 12"},
        {"quads, v//n", cube + kCubeNormals + cubeFaces(cornerForm::vn), 24, lo, hi,
         "made texture coordinates for 12"},
        {"quads, v/t/n", allLists + cubeFaces(cornerForm::vtn), 24, lo, hi, "triangulated 6 quads"},
        {"negative indices", cube + cubeFaces(cornerForm::negativeV), 24, lo, hi, "resolved 24 negative"},
        {"CRLF line ends", withCRLF(allLists + cubeFaces(cornerForm::vtn)), 24, lo, hi,
         "triangulated 6 quads"},
        {"no final newline", withoutFinalNewline(cube + cubeFaces(cornerForm::v)), 24, lo, hi,
         "triangulated"},
        {"one side flipped", cube + cubeFaces(cornerForm::v, {2}), 24, lo, hi, "turned 2 triangles round"},
        {"inside out", cube + kCubeNormals + cubeFaces(cornerForm::vn, {}, true), 24, lo, hi,
         "turned 1 closed part outward"},
        {"comments, groups, materials, continuations, tabs",
         "# exported\nmtllib box.mtl\no Box\n" + cube + "g sides\nusemtl wood\ns 1\n" + "f 1 4 \\\n 3 2\n" +
             "f\t5\t6\t7\t8 # top\n" +
             cubeFaces(cornerForm::v).substr(cubeFaces(cornerForm::v).find("f 1 2 6 5")) + "l 1 2\n",
         24, lo, hi, "triangulated 6 quads"},
        {"n-gon caps",
         hexPrism(),
         3 * std::sqrt(3.0) + 6,
         {-1, -0.866025f, 0},
         {1, 0.866025f, 1},
         "2 larger polygons"},
        {"two parts, one inside out",
         cube + cubeFaces(cornerForm::v) + secondCubeInsideOut(),
         30,
         lo,
         {4, 1, 1},
         "turned 1 closed part outward"},
        {"concave caps", kLPrism, 14, {0, 0, 0}, {2, 2, 1}, "2 concave, by ear clipping"},
        {"triangles already",
         cube + kSquareTexCoords + kCubeNormals +
             "f 1/1/1 4/2/1 3/3/1\nf 1/1/1 3/3/1 2/4/1\nf 5/1/2 6/2/2 7/3/2\nf 5/1/2 7/3/2 8/4/2\n"
             "f 1/1/3 2/2/3 6/3/3\nf 1/1/3 6/3/3 5/4/3\nf 4/1/4 8/2/4 7/3/4\nf 4/1/4 7/3/4 3/4/4\n"
             "f 1/1/5 5/2/5 8/3/5\nf 1/1/5 8/3/5 4/4/5\nf 2/1/6 3/2/6 7/3/6\nf 2/1/6 7/3/6 6/4/6\n",
         24, lo, hi, nullptr},
    };
    // The accepted form is plain decimals without exponents, and triangles whose corners have
    // three positive indices each. The whole line must match, so a blank line, a comment or a
    // leftover carriage return fails.
    const std::regex acceptedLine(
        R"((v -?[0-9.]+ -?[0-9.]+ -?[0-9.]+)|(vt -?[0-9.]+ -?[0-9.]+)|(vn -?[0-9.]+ -?[0-9.]+ -?[0-9.]+)|)"
        R"((f [1-9][0-9]*/[1-9][0-9]*/[1-9][0-9]* [1-9][0-9]*/[1-9][0-9]*/[1-9][0-9]* [1-9][0-9]*/[1-9][0-9]*/[1-9][0-9]*))");
    for (const MessyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const converted out = convertOrFail(c.text);
        if (c.expectedChange != nullptr) {
            EXPECT_NE(allChanges(out.report).find(c.expectedChange), std::string::npos)
                << allChanges(out.report);
        } else {
            EXPECT_TRUE(out.report.changes.empty()) << allChanges(out.report);
        }
        // Only these inputs leave something to say: a record that is dropped, a model off its origin.
        const std::map<std::string, const char*> kWarned = {
            {"comments, groups, materials, continuations, tabs", "skipped 1 \"l\" record"},
            {"two parts, one inside out", "the middle of the model is at (1.5, 0, 0)"},
            {"concave caps", "the middle of the model is at (1, 1, 0.5)"},
        };
        // Looked up by the case's name, so renaming a case means changing the map too. The middle
        // is that of the bounding box: x from -1 to 4 gives 1.5. The hexagonal prism, with its
        // middle at (0, 0, 0.5), is expected to draw no warning.
        const auto warned = kWarned.find(c.name);
        if (warned != kWarned.end()) {
            EXPECT_NE(allWarnings(out.report).find(warned->second), std::string::npos)
                << allWarnings(out.report);
        } else {
            EXPECT_TRUE(out.report.warnings.empty()) << allWarnings(out.report);
        }

        // Checks the text itself before the reader sees it, since a reader may accept more than
        // the converter is meant to write.
        std::istringstream lines(out.text);
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(std::regex_match(line, acceptedLine)) << "not in the accepted form: " << line;

        objFile mesh;
        objReadError error;
        // Fatal, because the measurements below need a mesh that was read in full.
        ASSERT_TRUE(readObj(out.text.data(), out.text.size(), mesh, error))
            << "line " << error.line << ": " << error.message;
        const surface s = surfaceOf(mesh);
        // The area shows lost, doubled or badly cut faces, such as a fan across a notch; the box
        // shows vertices that moved.
        EXPECT_NEAR(s.area, c.area, kTolerance);
        EXPECT_NEAR(s.lo.x, c.lo.x, kTolerance);
        EXPECT_NEAR(s.lo.y, c.lo.y, kTolerance);
        EXPECT_NEAR(s.lo.z, c.lo.z, kTolerance);
        EXPECT_NEAR(s.hi.x, c.hi.x, kTolerance);
        EXPECT_NEAR(s.hi.y, c.hi.y, kTolerance);
        EXPECT_NEAR(s.hi.z, c.hi.z, kTolerance);

        // The checker must have nothing to say beyond ok, which is stricter than the reader
        // accepting the text.
        const std::vector<finding> problems = checkErrors(out.text);
        EXPECT_TRUE(problems.empty()) << describe(problems);
    }
}

TEST(Convert, LineAndPointRecordsAreSkippedAndSaidSo) {
    // The cube gives the file something to convert, so the two records must be skipped without
    // making the conversion fail.
    const converted out =
        convertOrFail(std::string(kCubeVertices) + cubeFaces(cornerForm::v) + "l 1 2\np 3\n");
    EXPECT_NE(allWarnings(out.report).find("skipped 1 \"l\" record"), std::string::npos)
        << allWarnings(out.report);
    EXPECT_NE(allWarnings(out.report).find("skipped 1 \"p\" record"), std::string::npos)
        << allWarnings(out.report);
}

TEST(Convert, CentreAndScaleFitTheModelAroundTheOrigin) {
    // A 4 x 2 x 2 box whose corner sits at (10, 20, 30).
    std::string text =
        "v 10 20 30\nv 14 20 30\nv 14 22 30\nv 10 22 30\nv 10 20 32\nv 14 20 32\nv 14 22 32\nv 10 22 32\n";
    // The box's vertices are listed in the order of kCubeVertices, so the cube's faces fit it.
    text += cubeFaces(cornerForm::v);
    struct ScaleCase {
        const char* name;
        bool center;
        float scaleTo;
        cVector3f lo, hi;
    };
    // A scaleTo of 0 leaves the size alone; 2 brings the longest side, 4, down to 2, a factor of
    // 0.5. Without centring the scaling is about the origin, so the corner (10, 20, 30) goes to
    // (5, 10, 15). Centring takes away the middle, (12, 21, 31), and leaves -2 to 2 along x.
    const ScaleCase cases[] = {
        {"centre only", true, 0.0f, {-2, -1, -1}, {2, 1, 1}},
        {"scale only", false, 2.0f, {5, 10, 15}, {7, 11, 16}},
        {"centre and scale", true, 2.0f, {-1, -0.5f, -0.5f}, {1, 0.5f, 0.5f}},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.name);
        convertOptions options;
        options.center = c.center;
        options.scaleTo = c.scaleTo;
        const converted out = convertOrFail(text, options);
        objFile mesh;
        objReadError error;
        ASSERT_TRUE(readObj(out.text.data(), out.text.size(), mesh, error)) << error.message;
        const surface s = surfaceOf(mesh);
        EXPECT_NEAR(s.lo.x, c.lo.x, kTolerance);
        EXPECT_NEAR(s.lo.y, c.lo.y, kTolerance);
        EXPECT_NEAR(s.lo.z, c.lo.z, kTolerance);
        EXPECT_NEAR(s.hi.x, c.hi.x, kTolerance);
        EXPECT_NEAR(s.hi.y, c.hi.y, kTolerance);
        EXPECT_NEAR(s.hi.z, c.hi.z, kTolerance);
    }
}

// Made normals: the cube's sides meet at 90 degrees, so below that they stay flat, above it the
// corners share the average of their three sides.
TEST(Convert, MadeNormalsAreFlatOrSmoothedByAngle) {
    const std::string text = std::string(kCubeVertices) + cubeFaces(cornerForm::v);
    struct NormalCase {
        const char* name;
        bool flat;
        float angleDeg;
        bool expectSmooth;
        std::size_t normalCount;
    };
    // Flat sides need one normal each, so 6; smoothed corners need one each, so 8. The 36 triangle
    // corners must share them, so equal normals are expected to be written once.
    const NormalCase cases[] = {
        {"flat", true, 45.0f, false, 6},
        {"smooth within 45 degrees", false, 45.0f, false, 6},
        {"smooth within 100 degrees", false, 100.0f, true, 8},
    };
    for (const NormalCase& c : cases) {
        SCOPED_TRACE(c.name);
        convertOptions options;
        options.flatNormals = c.flat;
        options.smoothAngleDeg = c.angleDeg;
        const converted out = convertOrFail(text, options);
        objFile mesh;
        objReadError error;
        ASSERT_TRUE(readObj(out.text.data(), out.text.size(), mesh, error)) << error.message;
        // The flat cases below compare with face.plane, so this must come before the loop.
        mesh.computeFacePlanes();  // as objFile::load does after reading
        EXPECT_EQ(mesh.normalCount, c.normalCount);
        for (std::uint32_t f = 0; f < mesh.faceCount; ++f) {
            const objFace& face = mesh.faces[f];
            for (int k = 0; k < 3; ++k) {
                const cVector3f n = mesh.normals[face.normalIndex[k]].modelNormal;
                EXPECT_NEAR(length(n), 1.0f, kTolerance);
                if (c.expectSmooth) {
                    // Pointing out through the corner: (±1, ±1, ±1) / sqrt 3, the sign of the position.
                    const cVector3f p = mesh.vertices[face.vertexIndex[k]].modelPos;
                    // The position has length sqrt 3, so a unit normal reaches this value only
                    // when it points the same way. Each side has to weigh the same: counting a
                    // side twice because two of its triangles meet at the corner would give (2, 1,
                    // 1) / sqrt 6 and a product of about 1.633 instead of 1.732.
                    EXPECT_NEAR(dot(n, p), std::sqrt(3.0f), kTolerance);
                } else {
                    // Two unit vectors have a product of 1 only when they agree, so each corner
                    // must carry its own triangle's direction.
                    EXPECT_NEAR(dot(n, cVector3f{face.plane.a, face.plane.b, face.plane.c}), 1.0f,
                                kTolerance);
                }
            }
        }
    }
}

TEST(Convert, MadeTextureCoordinatesSpanTheModelOnEachSide) {
    // The input has no vt records, so the coordinates read back below are ones the converter made.
    const converted out = convertOrFail(std::string(kCubeVertices) + cubeFaces(cornerForm::v));
    objFile mesh;
    objReadError error;
    ASSERT_TRUE(readObj(out.text.data(), out.text.size(), mesh, error)) << error.message;
    for (std::uint32_t f = 0; f < mesh.faceCount; ++f) {
        // The starting values lie outside 0 to 1 on the wrong side, so the first corner replaces
        // them.
        float uMin = 2, uMax = -1, vMin = 2, vMax = -1;
        for (int k = 0; k < 3; ++k) {
            const objTexCoord& t = mesh.texCoords[mesh.faces[f].texCoordIndex[k]];
            uMin = std::min(uMin, t.u), uMax = std::max(uMax, t.u);
            vMin = std::min(vMin, t.v), vMax = std::max(vMax, t.v);
        }
        // Each triangle is half a side: it spans the whole texture in both directions.
        EXPECT_FLOAT_EQ(uMin, 0.0f);
        EXPECT_FLOAT_EQ(uMax, 1.0f);
        EXPECT_FLOAT_EQ(vMin, 0.0f);
        EXPECT_FLOAT_EQ(vMax, 1.0f);
    }
}

TEST(Convert, GivenNormalsOfAnInsideOutMeshTurnWithIt) {
    // Wound inside out with normals to match (pointing in): both turn; outward normals stay.
    std::string inwardNormals = "vn 0 0 1\nvn 0 0 -1\nvn 0 1 0\nvn 0 -1 0\nvn 1 0 0\nvn -1 0 0\n";
    struct NormalTurnCase {
        const char* name;
        std::string normals;
        bool expectTurned;
    };
    const NormalTurnCase cases[] = {{"normals inward too", inwardNormals, true},
                                    {"normals already outward", kCubeNormals, false}};
    for (const NormalTurnCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every side is written backwards but still names the normal of its own number, so only
        // the list of normals differs between the two cases.
        const converted out = convertOrFail(kCubeVertices + c.normals + cubeFaces(cornerForm::vn, {}, true));
        // Works both ways: the report must mention the reversal when the normals were turned and
        // must not when they were kept.
        EXPECT_EQ(allChanges(out.report).find("reversed the normals") != std::string::npos, c.expectTurned)
            << allChanges(out.report);
        objFile mesh;
        objReadError error;
        ASSERT_TRUE(readObj(out.text.data(), out.text.size(), mesh, error)) << error.message;
        mesh.computeFacePlanes();  // as objFile::load does after reading
        for (std::uint32_t f = 0; f < mesh.faceCount; ++f) {
            const objFace& face = mesh.faces[f];
            // The converter has turned the windings by now, so the plane of a face gives the
            // outward direction.
            const cVector3f outward{face.plane.a, face.plane.b, face.plane.c};
            // Only the side matters here; 0.5 is the cosine of 60 degrees, well away from both an
            // inward and a sideways normal.
            for (int k = 0; k < 3; ++k)
                EXPECT_GT(dot(mesh.normals[face.normalIndex[k]].modelNormal, outward), 0.5f);
        }
    }
}

TEST(Convert, OpenMeshesAreWrittenButTheyAreToldTheShadowWillBeWrong) {
    // A single quad: its four sides belong to one triangle each and are open, while the diagonal
    // between its two triangles is shared and does not count.
    const converted out = convertOrFail("v 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\nf 1 2 3 4\n");
    EXPECT_NE(allWarnings(out.report).find("4 open edges"), std::string::npos) << allWarnings(out.report);
    objFile mesh;
    objReadError error;
    EXPECT_TRUE(readObj(out.text.data(), out.text.size(), mesh, error)) << error.message;
    EXPECT_EQ(mesh.faceCount, 2u);
}

TEST(Convert, RefusedInputsNameTheLine) {
    struct RefusedCase {
        const char* name;
        const char* text;
        const char* expected;
    };
    const RefusedCase cases[] = {
        {"index past the end", "v 0 0 0\nv 1 0 0\nv 0 1 0\n\nf 1 2 9\n",
         "line 5: index 9 is past the 3 vertices"},
        {"index zero", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n", "line 4: index 0"},
        {"relative index before the first", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -1 -2 -4\n",
         "line 4: index -4 reaches back"},
        {"texture index past the end", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/2 3/1\n",
         "line 5: index 2 is past the 1 texture coordinates"},
        {"not a number", "v 0 0 0\nv 1 zero 0\n", "line 2: \"zero\" is not a number"},
        {"not a finite number", "v 0 0 nan\n", "line 1: \"nan\" is not a number"},
        {"short vertex", "v 0 0\n", "line 1: vertex has fewer than three numbers"},
        {"four fields in a corner", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1/1/1 2 3\n", "line 4: corner"},
        {"no faces", "v 0 0 0\nv 1 0 0\nv 0 1 0\n", "no faces"},
        {"empty file", "", "no faces"},
        {"binary garbage", "f \x80\x81 \x01 \xff\n", "line 1: \"??\" is not an index"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts out filled, so that the check for an empty output shows that a refused conversion
        // clears it.
        std::string output = "left over";
        convertReport report;
        std::string error;
        EXPECT_FALSE(convertObj(c.text, std::strlen(c.text), convertOptions{}, output, report, error));
        // Looks for a part of the message, so the wording after the line number and the cause may
        // change freely.
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_TRUE(output.empty());
    }
}

TEST(Convert, FacesOfFewerThanThreeCornersAreDroppedAndCounted) {
    const converted out =
        convertOrFail(std::string(kCubeVertices) + "f 1 2\n" + cubeFaces(cornerForm::v) + "f 3\n");
    EXPECT_NE(allWarnings(out.report).find("dropped 2 faces with fewer than three corners (first on line 9"),
              std::string::npos)
        << allWarnings(out.report);
    // The six good quads still give their 12 triangles.
    EXPECT_EQ(out.report.triangleCount, 12u);
}

// A floor exported facing down, its first quad standing on edge: --floor turns it up and puts a
// flat triangle first, which `check` then takes for the plane the shadows end on.
TEST(Convert, FloorOptionTurnsAnOpenSurfaceUpAndPutsAFlatTriangleFirst) {
    // Corners 1 to 4 are the floor at y = -10; 5 and 6 lie two units below the edge from 1 to 2.
    std::string floor =
        "v -40 -10 -40\nv 40 -10 -40\nv 40 -10 40\nv -40 -10 40\nv -40 -12 -40\nv 40 -12 -40\n";
    // It comes first in the file so that the first triangle is not flat unless the converter
    // reorders them. It runs along the shared edge from 2 to 1 and the floor from 1 to 2, so the
    // two form one consistently wound part, which is turned as a whole.
    floor += "f 2 1 5 6\n";  // a skirt hanging from one edge, wound to agree with the floor
    floor += "f 1 2 3 4\n";  // the floor itself, clockwise seen from above
    struct FloorCase {
        const char* name;
        bool floorOption;
        bool checkPasses;
    };
    const FloorCase cases[] = {{"as exported", false, false}, {"with --floor", true, true}};
    for (const FloorCase& c : cases) {
        SCOPED_TRACE(c.name);
        convertOptions options;
        options.floor = c.floorOption;
        const converted out = convertOrFail(floor, options);
        std::vector<finding> findings;
        checkFloorText("scene_floor.obj", out.text.data(), out.text.size(), casterReach{}, casterReach{},
                       findings);
        bool error = false;
        // Only findings of level error count here, unlike in checkErrors, so a warning does not
        // fail the case.
        for (const finding& f : findings) error = error || f.level == findingLevel::error;
        // The floor as exported has to fail the check, which shows that it is the option that
        // makes it pass.
        EXPECT_EQ(!error, c.checkPasses) << describe(findings);
        if (c.floorOption) {
            EXPECT_NE(allChanges(out.report).find("turned 1 open part to face up"), std::string::npos)
                << allChanges(out.report);
            EXPECT_NE(allChanges(out.report).find("to the front"), std::string::npos)
                << allChanges(out.report);
        }
    }
}
