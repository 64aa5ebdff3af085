// convert: messy model files in (OBJ and a glTF written here), and what comes out read by the
// program's own reader with the same surface, closed and wound outward, passed by `check`.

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
#include "tools/convert.h"
#include "tools/writeObj.h"

namespace {

// Taken as an absolute distance for coordinates and as a fraction of the expected value for areas.
constexpr double kTolerance = 1e-4;
constexpr double kPi = 3.14159265358979323846;

// The eight corners of the cube [-1, 1]^3 and its six sides as counter-clockwise quads seen from outside.
const char kCubeVertices[] =
    "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n";
// Indices start at 1, as in OBJ. The sides come in the order z-, z+, y-, y+, x-, x+, and
// kCubeNormals must keep the same order because cubeFaces uses side + 1 as the normal's index.
const int kCubeQuads[6][4] = {{1, 4, 3, 2}, {5, 6, 7, 8}, {1, 2, 6, 5},
                              {4, 8, 7, 3}, {1, 5, 8, 4}, {2, 3, 7, 6}};
const char kCubeNormals[] = "vn 0 0 -1\nvn 0 0 1\nvn 0 -1 0\nvn 0 1 0\nvn -1 0 0\nvn 1 0 0\n";
// One texture coordinate per corner position of a quad, shared by all six sides; corner + 1 picks
// it.
const char kSquareTexCoords[] = "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";

// The ways an OBJ face may name a corner: vertex alone, with texture coordinate, with normal, with
// both, or as a vertex counted back from the latest one.
enum class cornerForm { v, vt, vn, vtn, negativeV };

// The cube's faces with each corner in the given form; `flip` lists sides written clockwise.
std::string cubeFaces(cornerForm form, std::vector<int> flip = {}, bool reverseAll = false) {
    std::ostringstream out;
    for (int side = 0; side < 6; ++side) {
        // The inequality works as an exclusive or: a side listed in `flip` is reversed on its own,
        // but with reverseAll set it is the one side left as it was.
        bool reversed = reverseAll != (std::find(flip.begin(), flip.end(), side) != flip.end());
        out << "f";
        for (int k = 0; k < 4; ++k) {
            // Reversing gives positions 3, 2, 1, 0. The vertex and its texture coordinate are both
            // looked up by this position, so a turned side keeps each vertex with its own
            // coordinate.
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
                    // Needs exactly the eight cube vertices ahead of the faces: 1 - 9 = -8 and 8 -
                    // 9 = -1. With more vertices before them the same numbers would mean other
                    // corners.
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
    // The vertices follow the corner order of kCubeVertices, so kCubeQuads describes this cube as
    // well once 8 is added to each index.
    std::string text = "v 3 0 0\nv 4 0 0\nv 4 1 0\nv 3 1 0\nv 3 0 1\nv 4 0 1\nv 4 1 1\nv 3 1 1\n";
    for (const auto& quad : kCubeQuads) {
        text += "f";
        // Counting down from 3 reverses the winding. The first side, 1 4 3 2, is written as 10 11
        // 12 9.
        for (int k = 3; k >= 0; --k) text += " " + std::to_string(quad[k] + 8);
        text += "\n";
    }
    return text;
}

// Puts a CR before each LF and expects text with bare LFs; text that already had CRLF would end up
// with two CRs.
std::string withCRLF(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Takes off every trailing line break, not just one, so the last record ends at the end of the
// text.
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
    // Nine significant digits are enough to pin down a float, whereas the stream's default of six
    // would move the corners slightly.
    out.precision(9);
    for (int level = 0; level < 2; ++level)
        for (int k = 0; k < 6; ++k)
            out << "v " << std::cos(k * kPi / 3) << ' ' << std::sin(k * kPi / 3) << ' ' << level << '\n';
    // Vertices 1 to 6 lie at height 0 and 7 to 12 at height 1. The upper cap runs
    // counter-clockwise seen from above and the lower one backwards, so both face outward.
    out << "f 7 8 9 10 11 12\nf 6 5 4 3 2 1\n";
    for (int k = 0; k < 6; ++k) {
        // The remainder closes the ring: for k = 5, a is 6 and b is 1, giving the side 6 1 7 12.
        // Adding 6 moves to the vertex directly above.
        const int a = k + 1, b = (k + 1) % 6 + 1;
        out << "f " << a << ' ' << b << ' ' << b + 6 << ' ' << a + 6 << '\n';
    }
    return out.str();
}

struct surface {
    double area = 0.0;
    cVector3f lo, hi;
};

// Area and bounding box of what the program's reader made of a text.
surface surfaceOf(const objFile& mesh) {
    surface s;
    // Starts the box inside out, so the first corner replaces both ends. A mesh without faces
    // would keep lo above hi and an area of zero.
    s.lo = {1e30f, 1e30f, 1e30f};
    s.hi = {-1e30f, -1e30f, -1e30f};
    for (std::uint32_t f = 0; f < mesh.faceCount; ++f) {
        // The box grows from the corners of faces and not from the vertex list, so a vertex that
        // no face uses cannot widen it.
        const auto& vi = mesh.faces[f].vertexIndex;
        const cVector3f& a = mesh.vertices[vi[0]].modelPos;
        const cVector3f& b = mesh.vertices[vi[1]].modelPos;
        const cVector3f& c = mesh.vertices[vi[2]].modelPos;
        // The cross product's length is the area of the parallelogram on two edges, and the
        // triangle is half of it. Winding does not affect the sum, so orientation has to be tested
        // elsewhere.
        s.area += 0.5 * length(cross(b - a, c - a));
        for (const cVector3f* p : {&a, &b, &c}) {
            s.lo = {std::min(s.lo.x, p->x), std::min(s.lo.y, p->y), std::min(s.lo.z, p->z)};
            s.hi = {std::max(s.hi.x, p->x), std::max(s.hi.y, p->y), std::max(s.hi.z, p->z)};
        }
    }
    return s;
}

// A glTF file with its buffer inline: the cube [-1, 1]^3 as 12 triangles counter-clockwise from
// outside, shown by one node with the given "scale" and "translation".
std::string gltfCube(const std::string& scale, const std::string& translation) {
    // The buffer holds 8 positions of 3 floats (96 bytes), then 36 indices of 2 bytes (72). The
    // JSON below repeats these as offsets and lengths, 168 in total, so a change to the layout has
    // to be made in both places.
    std::string bin;
    const float corners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                 {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    for (const auto& c : corners) bin.append(reinterpret_cast<const char*>(c), sizeof c);
    for (const auto& q : kCubeQuads) {
        // Each quad becomes the triangles 0 1 2 and 0 2 3, which keeps its winding. One is taken
        // off because glTF counts vertices from 0 and kCubeQuads from 1.
        const std::uint16_t tris[6] = {std::uint16_t(q[0] - 1), std::uint16_t(q[1] - 1),
                                       std::uint16_t(q[2] - 1), std::uint16_t(q[0] - 1),
                                       std::uint16_t(q[2] - 1), std::uint16_t(q[3] - 1)};
        bin.append(reinterpret_cast<const char*>(tris), sizeof tris);
    }
    static const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string b64;
    for (std::size_t i = 0; i < bin.size(); i += 3) {
        // Packs three bytes into 24 bits for four base64 digits. The casts to an unsigned byte
        // matter: a negative char would be sign-extended and overwrite the higher bits. Bytes past
        // the end count as zero.
        const std::uint32_t n = (std::uint8_t(bin[i]) << 16) |
                                (i + 1 < bin.size() ? std::uint8_t(bin[i + 1]) << 8 : 0) |
                                (i + 2 < bin.size() ? std::uint8_t(bin[i + 2]) : 0);
        b64 += kBase64[(n >> 18) & 63];
        b64 += kBase64[(n >> 12) & 63];
        // Missing bytes are shown by '=' padding. The present 168 bytes make 56 whole groups, so
        // none is needed until the buffer's size changes.
        b64 += i + 1 < bin.size() ? kBase64[(n >> 6) & 63] : '=';
        b64 += i + 2 < bin.size() ? kBase64[n & 63] : '=';
    }
    // `scale` and `translation` are pasted in as they stand and must be JSON arrays of three
    // numbers. The component types 5126 and 5123 are glTF's codes for float and unsigned short,
    // matching the bytes appended above.
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
           R"("nodes":[{"mesh":0,"scale":)" +
           scale + R"(,"translation":)" + translation +
           R"(}],)"
           R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)"
           R"("buffers":[{"byteLength":168,"uri":"data:application/octet-stream;base64,)" +
           b64 +
           R"("}],)"
           R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":96},{"buffer":0,"byteOffset":96,"byteLength":72}],)"
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":8,"type":"VEC3","min":[-1,-1,-1],"max":[1,1,1]},)"
           R"({"bufferView":1,"componentType":5123,"count":36,"type":"SCALAR"}]})";
}

// Everything one conversion gave back, so a test can look at the status, the text, the error and
// the report after a single call.
struct converted {
    bool ok = false;
    std::string text, error;
    convertResult result;
};

// Converts from memory, with no file and no tool process. As there is no file name to tell the
// format, `hint` supplies it.
converted convertText(const std::string& input, const convertOptions& options = {},
                      const char* hint = "obj") {
    converted out;
    out.ok = convertModelMemory(input.data(), input.size(), hint, options, out.result, out.error);
    // Copied whether or not the conversion succeeded, which lets the tests of refused input verify
    // that no text was left behind.
    out.text = out.result.objText;
    return out;
}

// Joins the report's findings of one level, one per line, so a test can search for part of a
// message without depending on the order or number of findings.
std::string linesAt(const converted& out, findingLevel level) {
    std::string text;
    for (const finding& f : out.result.report.findings())
        if (f.level == level) text += f.text + "\n";
    return text;
}

std::string describe(const std::vector<finding>& findings) {
    std::string text;
    for (const finding& f : findings) text += formatFinding(f) + "\n";
    return text;
}

// Runs the check on the text as a cube caster and drops the findings of level ok. An empty result
// therefore means no warnings either, not merely no errors.
std::vector<finding> checkProblems(const std::string& text) {
    std::vector<finding> findings, problems;
    checkMeshText("converted.obj", text.data(), text.size(), meshRole::cube, findings);
    for (const finding& f : findings)
        if (f.level != findingLevel::ok) problems.push_back(f);
    return problems;
}

// Read back as the program reads it; every line in the accepted form and nothing not finite.
bool readsBack(const std::string& text, objFile& mesh) {
    // Stricter than the reader needs to be: single blanks, plain decimals without exponent or plus
    // sign, and exactly three v/t/n corners with positive indices. nan, inf, comments, blank lines
    // and a stray CR all fail to match. It is static so that the pattern is compiled only once.
    static const std::regex acceptedLine(
        R"((v -?[0-9.]+ -?[0-9.]+ -?[0-9.]+)|(vt -?[0-9.]+ -?[0-9.]+)|(vn -?[0-9.]+ -?[0-9.]+ -?[0-9.]+)|)"
        R"((f [1-9][0-9]*/[1-9][0-9]*/[1-9][0-9]* [1-9][0-9]*/[1-9][0-9]*/[1-9][0-9]* [1-9][0-9]*/[1-9][0-9]*/[1-9][0-9]*))");
    std::istringstream lines(text);
    bool allAccepted = true;
    for (std::string line; std::getline(lines, line);)
        if (!std::regex_match(line, acceptedLine)) {
            // Records the failure and carries on, so each bad line of the output is listed and the
            // reader still gets its turn.
            ADD_FAILURE() << "not in the accepted form: " << line;
            allAccepted = false;
        }
    objReadError error;
    const bool read = readObj(text.data(), text.size(), mesh, error);
    // Only an expectation, because a function that returns a value cannot use the fatal form;
    // callers assert on the result before they use the mesh.
    EXPECT_TRUE(read) << "line " << error.line << ": " << error.message;
    return allAccepted && read;
}

}  // namespace

struct MessyCase {
    const char* name;
    std::string text;
    // The surface expected after conversion. It catches lost, doubled or badly cut faces that the
    // bounding box would not show.
    double area;
    cVector3f lo, hi;
    const char* expectedChange;  // a part of one reported change, or nullptr
};

TEST(Convert, MessyObjFilesComeOutClosedInTheProgramsFormWithTheSameSurface) {
    const cVector3f lo{-1, -1, -1}, hi{1, 1, 1};
    const std::string cube = kCubeVertices;
    const std::string allLists = cube + kSquareTexCoords + kCubeNormals;
    // Gives the line ends of files that use CR alone, where a reader splitting at LF would see a
    // single long line.
    auto withCR = [](std::string text) {
        for (char& c : text)
            if (c == '\n') c = '\r';
        return text;
    };
    // The figures follow from the shapes. The cube has 6 sides of 2 x 2, so 24, and its 12
    // triangles have the 36 corners that need normals or texture coordinates. One flipped side is
    // 2 triangles. The hexagonal prism has 2 caps and 6 sides, so 8 polygons. The second cube adds
    // 6 to the area, making 30, and moves the upper x to 4.
    const MessyCase cases[] = {
        {"quads, vertex only", cube + cubeFaces(cornerForm::v), 24, lo, hi, "triangulated 6 polygons"},
        {"quads, v/t", cube + kSquareTexCoords + cubeFaces(cornerForm::vt), 24, lo, hi,
         "made normals for 36"},
        {"quads, v//n", cube + kCubeNormals + cubeFaces(cornerForm::vn), 24, lo, hi,
         "made texture coordinates for 36"},
        {"quads, v/t/n", allLists + cubeFaces(cornerForm::vtn), 24, lo, hi, "triangulated 6 polygons"},
        {"negative indices", cube + cubeFaces(cornerForm::negativeV), 24, lo, hi, "triangulated 6 polygons"},
        {"CRLF line ends", withCRLF(allLists + cubeFaces(cornerForm::vtn)), 24, lo, hi, "triangulated"},
        {"CR-only line ends", withCR(allLists + cubeFaces(cornerForm::vtn)), 24, lo, hi, "triangulated"},
        {"no final newline", withoutFinalNewline(cube + cubeFaces(cornerForm::v)), 24, lo, hi,
         "triangulated"},
        {"one side flipped", cube + cubeFaces(cornerForm::v, {2}), 24, lo, hi, "turned 2 triangles round"},
        {"inside out", cube + kCubeNormals + cubeFaces(cornerForm::vn, {}, true), 24, lo, hi,
         "turned 1 closed part outward"},
        {"comments, groups, materials, tabs, a line record",
         "# exported\nmtllib box.mtl\no Box\n" + cube + "g sides\nusemtl wood\ns 1\n" +
             "# bottom\nf\t1 4 3 2\n" +
             cubeFaces(cornerForm::v).substr(cubeFaces(cornerForm::v).find("f 5 6 7 8")) + "l 1 2\n",
         24, lo, hi, "triangulated 6 polygons"},
        {"numbers as exporters write them",
         "v -1 -1 -1\nv +1 -1 -1\nv 1. 1 -1\nv -1 1 -1e0\n"
         "v -1 -1 1\nv 1 -1 1.0\nv 1 1 +1\nv -0.1e1 1 1\n" +
             cubeFaces(cornerForm::v),
         24, lo, hi, "triangulated"},
        {"n-gon caps",
         hexPrism(),
         3 * std::sqrt(3.0) + 6,
         {-1, -0.866025f, 0},
         {1, 0.866025f, 1},
         "triangulated 8 polygons"},
        {"two parts, one inside out",
         cube + cubeFaces(cornerForm::v) + secondCubeInsideOut(),
         30,
         lo,
         {4, 1, 1},
         "turned 1 closed part outward"},
        {"concave caps", kLPrism, 14, {0, 0, 0}, {2, 2, 1}, "(2 concave)"},
        {"triangles already, split at the texture seams",
         cube + kSquareTexCoords + kCubeNormals +
             "f 1/1/1 4/2/1 3/3/1\nf 1/1/1 3/3/1 2/4/1\nf 5/1/2 6/2/2 7/3/2\nf 5/1/2 7/3/2 8/4/2\n"
             "f 1/1/3 2/2/3 6/3/3\nf 1/1/3 6/3/3 5/4/3\nf 4/1/4 8/2/4 7/3/4\nf 4/1/4 7/3/4 3/4/4\n"
             "f 1/1/5 5/2/5 8/3/5\nf 1/1/5 8/3/5 4/4/5\nf 2/1/6 3/2/6 7/3/6\nf 2/1/6 7/3/6 6/4/6\n",
         24, lo, hi, nullptr},
    };
    for (const MessyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const converted out = convertText(c.text);
        // Fatal, since all that follows needs the output; it ends the whole table and not only
        // this case.
        ASSERT_TRUE(out.ok) << out.error;
        EXPECT_TRUE(out.result.closed);
        if (c.expectedChange != nullptr) {
            // Searches only the findings of level changed, so the expected words cannot be
            // satisfied by a warning or an ok line.
            EXPECT_NE(linesAt(out, findingLevel::changed).find(c.expectedChange), std::string::npos)
                << linesAt(out, findingLevel::changed);
        }
        objFile mesh;
        ASSERT_TRUE(readsBack(out.text, mesh));
        const surface s = surfaceOf(mesh);
        // The tolerance grows with the area, so 24 allows 0.0024 either way.
        EXPECT_NEAR(s.area, c.area, kTolerance * c.area);
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR((&s.lo.x)[a], (&c.lo.x)[a], kTolerance);
            EXPECT_NEAR((&s.hi.x)[a], (&c.hi.x)[a], kTolerance);
        }
        // The area and box above are blind to winding and to the finer rules, so the program's own
        // check has the last word, and even a warning fails the case.
        EXPECT_TRUE(checkProblems(out.text).empty()) << describe(checkProblems(out.text));
    }
}

// Two kinds of refusal are told apart: text from which no model can be read, and a model that
// reads but leaves no triangle with any area.
TEST(Convert, InputsWithoutASurfaceOrUnreadableAreRefusedWithOneLine) {
    struct RefusedCase {
        const char* name;
        std::string text;
        const char* expected;
    };
    // The flat triangle has its three points on one line, so a face record exists but encloses
    // nothing. The garbage is given its length of 6 because it contains a NUL that would otherwise
    // end the string early.
    const RefusedCase cases[] = {
        {"no faces", "v 0 0 0\nv 1 0 0\nv 0 1 0\n", "no surface"},
        {"empty file", "", "cannot read it"},
        {"only lines and points", "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2\np 3\n", "no surface"},
        {"one flat triangle", "v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\n", "no surface"},
        {"binary garbage", std::string("\x80\x81\x01\xff\0\x02", 6), "cannot read it"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const converted out = convertText(c.text);
        EXPECT_FALSE(out.ok);
        EXPECT_NE(out.error.find(c.expected), std::string::npos) << out.error;
        EXPECT_EQ(out.error.find('\n'), std::string::npos) << out.error;
        // A refused input must not leave a partial result that a caller could write out.
        EXPECT_TRUE(out.text.empty());
    }
}

// A glTF node scales before it translates, and both have to be applied to the vertices since OBJ
// has no nodes. A negative scale on one axis also reverses the winding, which must be undone in
// the same step.
TEST(Convert, NodeTransformsPlaceTheMeshAndAMirrorKeepsItsOutsideOut) {
    struct NodeCase {
        const char* name;
        std::string scale, translation;
        cVector3f lo, hi;
        const char* expectedChange;
    };
    // In the first case x runs from -1 * 2 + 10 = 8 to 1 * 2 + 10 = 12. In the second y moves to
    // 4..6, while the mirrored x range looks the same as before, so only the reported change and
    // the check reveal the mirroring.
    const NodeCase cases[] = {
        {"moved and scaled", "[2,1,1]", "[10,0,0]", {8, -1, -1}, {12, 1, 1}, nullptr},
        {"mirrored in x",
         "[-1,1,1]",
         "[0,5,0]",
         {-1, 4, -1},
         {1, 6, 1},
         "reversed the corners of 1 mirrored"},
    };
    for (const NodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const converted out = convertText(gltfCube(c.scale, c.translation), {}, "gltf");
        ASSERT_TRUE(out.ok) << out.error;
        EXPECT_TRUE(out.result.closed);
        if (c.expectedChange != nullptr) {
            EXPECT_NE(linesAt(out, findingLevel::changed).find(c.expectedChange), std::string::npos)
                << linesAt(out, findingLevel::changed);
        }
        // Wound outward as it came: nothing had to be turned.
        EXPECT_EQ(linesAt(out, findingLevel::changed).find("outward"), std::string::npos);
        objFile mesh;
        ASSERT_TRUE(readsBack(out.text, mesh));
        const surface s = surfaceOf(mesh);
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR((&s.lo.x)[a], (&c.lo.x)[a], kTolerance);
            EXPECT_NEAR((&s.hi.x)[a], (&c.hi.x)[a], kTolerance);
        }
        EXPECT_TRUE(checkProblems(out.text).empty()) << describe(checkProblems(out.text));
    }
}

TEST(Convert, PlacementTurnsCentresAndScales) {
    // The box x 10..14, y 20..22, z 30..32 (a 4 x 2 x 2 block).
    const std::string block =
        "v 10 20 30\nv 14 20 30\nv 14 22 30\nv 10 22 30\nv 10 20 32\nv 14 20 32\nv 14 22 32\nv 10 22 32\n" +
        cubeFaces(cornerForm::v);
    struct PlaceCase {
        const char* name;
        placeOptions place;
        cVector3f lo, hi;
    };
    // Each case changes only the fields it is about; the others keep their defaults, so the effect
    // of every option can be read from its own box.
    placeOptions center, scale, both, zUp, xUp, rotate;
    center.center = true;
    scale.scaleTo = 2.0;
    both.center = true, both.scaleTo = 2.0;
    zUp.up = upAxis::z, zUp.center = true;
    xUp.up = upAxis::x, xUp.center = true;
    // Index 1 of the angles is the turn about y. `rotate` must be set too for the angles to be
    // meant.
    rotate.rotate = true, rotate.rotateDeg[1] = 90.0, rotate.center = true;
    // The block is 4 x 2 x 2 about (12, 21, 31). Centring leaves half sizes 2, 1, 1. Scaling makes
    // the longest side 2, a factor of 0.5 applied about the origin, so x 10..14 becomes 5..7. With
    // x up the long side lies along y, and the quarter turn puts it along z.
    const PlaceCase cases[] = {
        {"centre only", center, {-2, -1, -1}, {2, 1, 1}},
        {"scale only", scale, {5, 10, 15}, {7, 11, 16}},
        {"centre and scale", both, {-1, -0.5f, -0.5f}, {1, 0.5f, 0.5f}},
        {"z up: z becomes y", zUp, {-2, -1, -1}, {2, 1, 1}},
        {"x up: x becomes y", xUp, {-1, -2, -1}, {1, 2, 1}},
        {"a quarter turn about y", rotate, {-1, -1, -2}, {1, 1, 2}},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        convertOptions options;
        options.place = c.place;
        const converted out = convertText(block, options);
        ASSERT_TRUE(out.ok) << out.error;
        objFile mesh;
        ASSERT_TRUE(readsBack(out.text, mesh));
        const surface s = surfaceOf(mesh);
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR((&s.lo.x)[a], (&c.lo.x)[a], kTolerance);
            EXPECT_NEAR((&s.hi.x)[a], (&c.hi.x)[a], kTolerance);
        }
        // Turning never turns it inside out (only a centred one fits under the light).
        if (c.place.center) {
            // The box would look the same for an inside-out result, so the check is what proves
            // that a turn kept the winding.
            EXPECT_TRUE(checkProblems(out.text).empty()) << describe(checkProblems(out.text));
        }
    }
}

TEST(Convert, AZUpSurfaceBecomesAWorkingFloor) {
    // A 2 x 2 grid of quads in the x-y plane, facing -z (down, once z is up), with a skirt.
    const std::string grid =
        "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 0 1 0\nv 1 1 0\nv 2 1 0\nv 0 2 0\nv 1 2 0\nv 2 2 0\n"
        "f 1 4 5 2\nf 2 5 6 3\nf 4 7 8 5\nf 5 8 9 6\n";
    convertOptions options;
    // Floor placement is combined with z up here, so the axis change, the size, the height and the
    // facing all have to agree in a single conversion.
    options.place.floor = true;
    options.place.up = upAxis::z;
    const converted out = convertText(grid, options);
    ASSERT_TRUE(out.ok) << out.error;
    objFile mesh;
    ASSERT_TRUE(readsBack(out.text, mesh));
    const surface s = surfaceOf(mesh);
    // The highest and lowest y are both -10, which says that the surface is level as well as at
    // the right height.
    EXPECT_NEAR(s.hi.y, -10.0, kTolerance);
    EXPECT_NEAR(s.lo.y, -10.0, kTolerance);
    // The grid is 2 wide and must come out 100 wide, centred in x. The tolerance is multiplied by
    // 100 to stay in proportion to that size.
    EXPECT_NEAR(s.hi.x - s.lo.x, 100.0, kTolerance * 100);
    EXPECT_NEAR(s.lo.x + s.hi.x, 0.0, kTolerance * 100);
    std::vector<finding> findings;
    checkFloorText("scene_floor.obj", out.text.data(), out.text.size(), casterReach{}, casterReach{},
                   findings);
    // The grid came in facing down, so a result without a single warning also means it was turned
    // to face the way a floor must.
    for (const finding& f : findings) EXPECT_EQ(f.level, findingLevel::ok) << describe(findings);
}

// What used to come out as nan or inf with exit status 0: each is now handled in double and
// written finite, or refused with one line; never written as nan or inf.
TEST(Convert, HostileNumbersAreWrittenFiniteOrRefusedNeverNanOrInf) {
    const std::string faces = cubeFaces(cornerForm::v);
    struct HostileCase {
        const char* name;
        std::string text;
        placeOptions place;
        double side;  // the largest side written, or 0: refused or written, either with its line
    };
    placeOptions scale, center;
    scale.scaleTo = 2.0, scale.center = true;
    center.center = true;
    // Each case breaks arithmetic done in float. Scaling 1e-44 up to 2 needs a factor of 2e44,
    // beyond the float range. The stray vertex at 2e35 would drag the centre away if unused
    // vertices counted. A span from -3e38 to 3e38 is 6e38, too large for a float although both
    // ends fit.
    const HostileCase cases[] = {
        {"scaled up from a tiny extent",
         "v 0 0 0\nv 1e-44 0 0\nv 1e-44 1e-44 0\nv 0 1e-44 0\nv 0 0 1e-44\nv 1e-44 0 1e-44\nv 1e-44 1e-44 "
         "1e-44\n"
         "v 0 1e-44 1e-44\n" +
             faces,
         scale, 2.0},
        {"an unused vertex at 2e35", std::string(kCubeVertices) + "v 2e35 2e35 2e35\n" + faces, center, 2.0},
        {"centred with one vertex far out",
         "v -3e38 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv 3.4e38 1 1\n" +
             faces,
         center, 0.0},
        {"a span past the float range, texture coordinates made",
         "v -3e38 -1 -1\nv 3e38 -1 -1\nv 3e38 1 -1\nv -3e38 1 -1\nv -3e38 -1 1\nv 3e38 -1 1\nv 3e38 1 1\n"
         "v -3e38 1 1\n" +
             faces,
         placeOptions{}, 0.0},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        convertOptions options;
        options.place = c.place;
        const converted out = convertText(c.text, options);
        if (!out.ok) {
            // Refusal is open only to cases with side 0; one that promises a size has to be
            // written.
            EXPECT_EQ(c.side, 0.0) << out.error;
            EXPECT_FALSE(out.error.empty());
            EXPECT_EQ(out.error.find('\n'), std::string::npos);
            continue;
        }
        // Searched for in the raw text before it is read back, so a bad number is reported as such
        // whatever the reader makes of it.
        EXPECT_EQ(out.text.find("nan"), std::string::npos);
        EXPECT_EQ(out.text.find("inf"), std::string::npos);
        objFile mesh;
        ASSERT_TRUE(readsBack(out.text, mesh));
        // Measured only where a size is promised, which also keeps surfaceOf to small coordinates
        // that its starting box can cover.
        if (c.side > 0.0) {
            const surface s = surfaceOf(mesh);
            EXPECT_NEAR(s.hi.x - s.lo.x, c.side, kTolerance);
            EXPECT_EQ(mesh.vertexCount, 8u);  // the unused vertex is not written
        }
    }
}

TEST(Convert, MadeNormalsAreFlatOrSmoothedByAngleRoundAnyNumberOfFaces) {
    // A cone of `sides` triangles round one apex over a flat base fan: above kExactValence sides
    // the smoothing goes by cells of direction, and must still keep the apex's sides apart from
    // the base and smooth round the side.
    auto cone = [](int sides) {
        std::ostringstream out;
        out.precision(9);
        // Vertex 1 is the apex, 2 the centre of the base, and the rim starts at 3. The minus sign
        // on the sine makes the rim run counter-clockwise seen from above, so the faces written
        // below point outward.
        out << "v 0 1 0\nv 0 0 0\n";
        for (int k = 0; k < sides; ++k)
            out << "v " << std::cos(2 * kPi * k / sides) << " 0 " << -std::sin(2 * kPi * k / sides) << '\n';
        for (int k = 0; k < sides; ++k) {
            // The last side wraps to the first rim vertex: with 16 sides, k = 15 gives a = 18 and
            // b = 3. Each step writes a side triangle and a base triangle that share the edge a-b
            // in opposite directions, which closes the cone.
            const int a = 3 + k, b = 3 + (k + 1) % sides;
            out << "f 1 " << a << ' ' << b << '\n' << "f 2 " << b << ' ' << a << '\n';
        }
        return out.str();
    };
    struct NormalCase {
        const char* name;
        int sides;
        bool flat;
        std::size_t normals;  // distinct normals written
    };
    const NormalCase cases[] = {
        // flat: one per side plus the base's. Smooth: the base's, one per rim vertex on the side,
        // and one per apex corner (each the sides within 45 degrees of its own).
        {"flat, few sides", 16, true, 17},
        {"flat, many sides", 400, true, 401},
        {"smooth, few sides", 16, false, 1 + 16 + 16},
        {"smooth, many sides", 400, false, 0},
    };
    for (const NormalCase& c : cases) {
        SCOPED_TRACE(c.name);
        convertOptions options;
        // The only option that varies; the cone has no vn records, so every normal in the output
        // was made by the converter.
        options.write.flatNormals = c.flat;
        const converted out = convertText(cone(c.sides), options);
        ASSERT_TRUE(out.ok) << out.error;
        objFile mesh;
        ASSERT_TRUE(readsBack(out.text, mesh));
        // A count of 0 in the table means the number is not tested; the loop over the corners
        // below still applies to that case.
        if (c.normals > 0) {
            EXPECT_EQ(mesh.normalCount, c.normals);
        }
        // Every normal is unit, and every corner's points out of its own face's side.
        for (std::uint32_t f = 0; f < mesh.faceCount; ++f) {
            const objFace& face = mesh.faces[f];
            const cVector3f& p0 = mesh.vertices[face.vertexIndex[0]].modelPos;
            // Taken from the order of the written corners and left unnormalised, since only its
            // direction is used.
            const cVector3f facing = cross(mesh.vertices[face.vertexIndex[1]].modelPos - p0,
                                           mesh.vertices[face.vertexIndex[2]].modelPos - p0);
            for (int k = 0; k < 3; ++k) {
                const cVector3f& n = mesh.normals[face.normalIndex[k]].modelNormal;
                EXPECT_NEAR(length(n), 1.0, 1e-5);
                // A positive product puts the normal on the side its face is seen from. It fails
                // for a flipped normal and for smoothing that reached too far round an edge.
                EXPECT_GT(dot(n, facing), 0.0f);
                // The base stays flat: its corners all point straight down.
                if (facing.y < 0 && std::fabs(facing.x) < 1e-6f && std::fabs(facing.z) < 1e-6f) {
                    // Smoothing across the rim would tilt these normals toward the sides, so a y
                    // of -1 shows that the base and the sides were kept apart.
                    EXPECT_NEAR(n.y, -1.0, 1e-5);
                }
            }
        }
    }
}

// Every prefix, and every byte replaced by each of a few troublemakers: convert either refuses
// with one line or writes what the program's reader accepts, with nothing not finite.
TEST(Convert, DamagedFilesAreRefusedOrWrittenInTheProgramsForm) {
    // The first base uses the looser forms, v//n, bare v and relative indices; the second is a
    // closed tetrahedron in full v/t/n form. Damage to either hits different parts of the parsing.
    const std::string bases[] = {
        "v -1 0 -1\nv 1 0 -1\nv 1 0 1\nv -1 0 1\nv 0 1.5 0\nvn 0 -1 0\n"
        "f 1//1 2//1 3//1 4//1\nf 1 5 2\nf 2 5 3\nf 3 5 4\nf -2 -1 -5",
        "v -1 0 -1\nv 1 0 -1\nv 0 0 1\nv 0 1 0\nvt 0 0\nvn 0 1 0\n"
        "f 1/1/1 2/1/1 3/1/1\nf 1/1/1 4/1/1 2/1/1\nf 2/1/1 4/1/1 3/1/1\nf 3/1/1 4/1/1 1/1/1\n"};
    const char replacements[] = {'/', '-', '0', '9', ' ', '\n', 'f', 'v', '\0', '\x80'};
    std::vector<std::string> variants;
    for (const std::string& base : bases) {
        // Prefixes are taken at every third length, while the replacements below still visit each
        // byte.
        for (std::size_t n = 0; n < base.size(); n += 3) variants.push_back(base.substr(0, n));
        for (std::size_t i = 0; i < base.size(); ++i)
            for (char r : replacements) {
                std::string damaged = base;
                damaged[i] = r;
                variants.push_back(damaged);
            }
    }
    convertOptions options;
    // Damage often removes or bends a face and so opens the surface. Allowing that sends such
    // variants on through the writer as they are.
    options.allowOpen = true;
    std::size_t refused = 0, written = 0;
    for (const std::string& text : variants) {
        const converted out = convertText(text, options);
        if (!out.ok) {
            ++refused;
            EXPECT_FALSE(out.error.empty());
            EXPECT_EQ(out.error.find('\n'), std::string::npos) << out.error;
            continue;
        }
        ++written;
        objFile mesh;
        objReadError error;
        // Only the reader's acceptance is asked for, not a particular shape, since a changed digit
        // may rightly describe another model. The input and output are both printed so that a
        // failing variant can be reproduced.
        EXPECT_TRUE(readObj(out.text.data(), out.text.size(), mesh, error))
            << "from:\n"
            << text << "\nwrote:\n"
            << out.text << "\nrefused: " << error.message;
        EXPECT_EQ(out.text.find("nan"), std::string::npos) << out.text;
        EXPECT_EQ(out.text.find("inf"), std::string::npos) << out.text;
    }
    // Both outcomes must have occurred; if every variant took the same branch, the checks in the
    // other would have tested nothing.
    EXPECT_GT(refused, 0u);
    EXPECT_GT(written, 0u);
}
