// The OBJ reader: word-by-word semantics on small fixtures, the exact float reading, every kind of
// refused input (message, result, empty mesh; these run under ASan/UBSan too), opening failures,
// face planes, a second load on the same mesh, allocations that fail, a file that changes while it
// is mapped or cannot be mapped, the record arrays, and the threaded reader held equal to the plain
// one, however it cuts the text.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <new>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mesh/objFile.h"
#include "mesh/objFileText.h"
#include "mesh/objReader.h"
#include "mesh/objReaderFast.h"
#include "tests/support/files.h"
#include "tests/support/sanitizer.h"

namespace {

#ifdef LUMIVANE_UNDER_ASAN
// A constant instead of an #ifdef around the test that needs it: the test body is compiled in both
// kinds of build and decides at run time whether to skip.
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// Filled by position throughout, in the order vertices, normals, texture coordinates, faces. That
// differs from a face corner, where the texture number stands before the normal: the cube's {8, 6,
// 4, 12} means 6 normals and 4 texture coordinates.
struct Counts {
    std::uint32_t vertices, normals, texCoords, faces;
};

// EXPECT rather than ASSERT, so one failure shows all four counts. A caller that goes on to index
// the arrays gets no protection from this check.
void expectCounts(const objFile& mesh, const Counts& expected) {
    EXPECT_EQ(mesh.vertexCount, expected.vertices);
    EXPECT_EQ(mesh.normalCount, expected.normals);
    EXPECT_EQ(mesh.texCoordCount, expected.texCoords);
    EXPECT_EQ(mesh.faceCount, expected.faces);
}

// Zero counts alone do not prove that the arrays went back: a mesh allocated with counts of 0
// still has a non-null faces pointer. An empty mesh therefore means both, counts of 0 and null
// pointers.
void expectEmpty(const objFile& mesh) {
    expectCounts(mesh, {0, 0, 0, 0});
    EXPECT_EQ(mesh.vertices, nullptr);
    EXPECT_EQ(mesh.normals, nullptr);
    EXPECT_EQ(mesh.texCoords, nullptr);
    EXPECT_EQ(mesh.faces, nullptr);
}

// Compares exactly, which works because the fixtures that use it hold small whole numbers that a
// float represents without rounding. w must be 1 although the file never supplies it; a fourth
// number on a vertex line is skipped.
void expectPoint(const cVector3f& p, float x, float y, float z) {
    EXPECT_EQ(p.x, x);
    EXPECT_EQ(p.y, y);
    EXPECT_EQ(p.z, z);
    EXPECT_EQ(p.w, 1.0f);
}

// The arguments follow the v/t/n order of the file but are 0-based, as stored: the corner 6/1/2 is
// expected as 5, 0, 1.
void expectCorners(const objFace& face, int corner, int vertex, int texCoord, int normal) {
    EXPECT_EQ(face.vertexIndex[corner], vertex) << "corner " << corner;
    EXPECT_EQ(face.texCoordIndex[corner], texCoord) << "corner " << corner;
    EXPECT_EQ(face.normalIndex[corner], normal) << "corner " << corner;
}

// Writes `text` into a file and loads it, capturing what load prints.
struct Loaded {
    // Starts as a failure, so a result that is not filled in does not pass for a successful load.
    bool ok = false;
    std::string output;
};

// GoogleTest allows one capture of stdout at a time, so nothing between starting and ending it may
// return early. A failed ASSERT there would leave the capture open for the next call.
Loaded loadFile(objFile& mesh, const std::string& path) {
    testing::internal::CaptureStdout();
    Loaded result;
    result.ok = mesh.load(path.c_str());
    result.output = testing::internal::GetCapturedStdout();
    return result;
}

// Uses the same file name for each call, so a loop can reuse one directory, and a test can build
// the expected message from dir.file("mesh.obj").
Loaded loadText(objFile& mesh, const TempDir& dir, const std::string& text) {
    const std::string path = dir.file("mesh.obj");
    writeFile(path, text);
    return loadFile(mesh, path);
}

// Two triangles for each of the six sides, each pair naming the one normal of its side. The
// corners are shared between sides, which gives 8 vertices for 36 face corners.
const char* const kCube =
    "# a unit cube, faces counter-clockwise seen from outside\n"
    "v -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\nv -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "vn 0 0 1\nvn 0 0 -1\nvn 1 0 0\nvn -1 0 0\nvn 0 1 0\nvn 0 -1 0\n"
    "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n"
    "f 6/1/2 5/2/2 8/3/2\nf 6/1/2 8/3/2 7/4/2\n"
    "f 2/1/3 6/2/3 7/3/3\nf 2/1/3 7/3/3 3/4/3\n"
    "f 5/1/4 1/2/4 4/3/4\nf 5/1/4 4/3/4 8/4/4\n"
    "f 4/1/5 3/2/5 7/3/5\nf 4/1/5 7/3/5 8/4/5\n"
    "f 5/1/6 6/2/6 2/3/6\nf 5/1/6 2/3/6 1/4/6\n";

// The same triangle in every fixture below that needs one valid face.
const char* const kTriangle = "v 0 0 0\nv 1 0 0\nv 0 0 -1\nvt 0.25 0.75\nvn 0 1 0\n";

}  // namespace

TEST(ObjReader, CubeLoadsWithExactCountsValuesAndOutwardPlanes) {
    TempDir dir;
    objFile mesh;
    const Loaded loaded = loadText(mesh, dir, kCube);
    ASSERT_TRUE(loaded.ok);
    // A load that succeeds prints nothing; output is reserved for the one error line.
    EXPECT_EQ(loaded.output, "");
    expectCounts(mesh, {8, 6, 4, 12});

    expectPoint(mesh.vertices[0].modelPos, -1, -1, 1);
    expectPoint(mesh.vertices[6].modelPos, 1, 1, -1);
    // After loading, the world position equals the model position, and the extruded position is
    // still at its default, the origin with w 1.
    for (std::uint32_t i = 0; i < mesh.vertexCount; ++i) {
        const objVertex& v = mesh.vertices[i];
        expectPoint(v.worldPos, v.modelPos.x, v.modelPos.y, v.modelPos.z);
        expectPoint(v.extrudedPos, 0, 0, 0);
    }
    for (std::uint32_t i = 0; i < mesh.normalCount; ++i) {
        const objNormal& n = mesh.normals[i];
        expectPoint(n.worldNormal, n.modelNormal.x, n.modelNormal.y, n.modelNormal.z);
    }
    expectPoint(mesh.normals[2].modelNormal, 1, 0, 0);
    EXPECT_EQ(mesh.texCoords[2].u, 1.0f);
    EXPECT_EQ(mesh.texCoords[2].v, 1.0f);

    // Corners in file order, 0-based.
    expectCorners(mesh.faces[2], 0, 5, 0, 1);
    // The third face line is 6/1/2 5/2/2 8/3/2. Less 1 each, its vertices are 5, 4, 7, its texture
    // coordinates 0, 1, 2, and its normal is 1 at all three corners.
    expectCorners(mesh.faces[2], 1, 4, 1, 1);
    expectCorners(mesh.faces[2], 2, 7, 2, 1);

    // Each face's plane normal is the normal the file gives it, and its corners lie on the plane:
    // an answer independent of how the plane is computed.
    for (std::uint32_t i = 0; i < mesh.faceCount; ++i) {
        const objFace& face = mesh.faces[i];
        const cVector3f& fileNormal = mesh.normals[face.normalIndex[0]].modelNormal;
        // Exact comparison holds because the arithmetic stays exact: the edges are made of twos,
        // the cross product has a single component of size 4, and 4 · (1 / 4) is 1. For the first
        // face it is (2, 0, 0) × (2, 2, 0) = (0, 0, 4).
        EXPECT_EQ(face.plane.a, fileNormal.x) << "face " << i;
        EXPECT_EQ(face.plane.b, fileNormal.y) << "face " << i;
        EXPECT_EQ(face.plane.c, fileNormal.z) << "face " << i;
        for (int corner = 0; corner < 3; ++corner)
            EXPECT_EQ(signedDistance(face.plane, mesh.vertices[face.vertexIndex[corner]].worldPos), 0.0f);
        // Loading does no lighting, so the nine colour values of a face still hold their start
        // value of 0.5.
        for (float colour : face.cornerColor) EXPECT_EQ(colour, 0.5f);
    }
}

// Word-by-word reading: what each quirk of the format does to the arrays.
struct WordCase {
    const char* name;
    std::string text;
    Counts counts;
    // A plain function pointer, so the lambdas in the table must capture nothing. It runs after a
    // reading that succeeded, and may index the records that the row's own text supplies.
    void (*check)(const objFile&);
};

// clang-format off
const WordCase kWordCases[] = {
    {"fourth corner is ignored", std::string(kTriangle) + "v 5 5 5\nf 1/1/1 2/1/1 3/1/1 4/1/1\n", {4, 1, 1, 1},
     [](const objFile& m) { expectCorners(m.faces[0], 2, 2, 0, 0); }},
    {"third texture number is skipped as a word", std::string(kTriangle) + "vt 0.5 0.5 0\nf 1/2/1 2/1/1 3/1/1\n",
     {3, 1, 2, 1},
     [](const objFile& m) { EXPECT_EQ(m.texCoords[1].u, 0.5f); EXPECT_EQ(m.texCoords[1].v, 0.5f); }},
    {"a v inside a comment starts a vertex", std::string("# v 1 2 3\n") + kTriangle + "f 2/1/1 3/1/1 4/1/1\n",
     {4, 1, 1, 1}, [](const objFile& m) { expectPoint(m.vertices[0].modelPos, 1, 2, 3); }},
    {"v after the ninth face number is counted but not read",
     std::string(kTriangle) + "f 1/1/1 2/1/1 3/1/1 v 7 8 9\nv 4 5 6\n", {5, 1, 1, 1},
     [](const objFile& m) {
         expectPoint(m.vertices[3].modelPos, 4, 5, 6);
         expectPoint(m.vertices[4].modelPos, 0, 0, 0);
         expectPoint(m.vertices[4].worldPos, 0, 0, 0);
     }},
    {"vn and vt after the ninth face number keep initial values",
     std::string(kTriangle) + "f 1/1/1 2/1/1 3/1/1 vn 1 1 1 vt 1 1\n", {3, 2, 2, 1},
     [](const objFile& m) {
         expectPoint(m.normals[1].modelNormal, 0, 0, 0);
         expectPoint(m.normals[1].worldNormal, 0, 0, 0);
         EXPECT_EQ(m.texCoords[1].u, 0.0f);
         EXPECT_EQ(m.texCoords[1].v, 0.0f);
     }},
    {"keywords count only as whole, exact words",
     std::string(kTriangle) + "vx 1 2 3\nV 1 2 3\nv1 2 3 4\nfv\nVN 1 2 3\nvtn 1 2\nf 1/1/1 2/1/1 3/1/1\n", {3, 1, 1, 1},
     [](const objFile& m) { expectPoint(m.vertices[2].modelPos, 0, 0, -1); }},
    {"a record's numbers may run over lines", "v\n1\n2\n3\nv 0 0 0 v 0 1 0\nvt\n0.5\n0.5\nvn\t0\t0\t1\n"
     "f 1/1/1 2/1/1 3/1/1\n", {3, 1, 1, 1},
     [](const objFile& m) { expectPoint(m.vertices[0].modelPos, 1, 2, 3); expectPoint(m.vertices[2].modelPos, 0, 1, 0); }},
    {"a fourth vertex number is skipped", "v 1 2 3 0.5\nv 4 5 6 1\nv 7 8 9\nvt 0 0\nvn 0 0 1\nf 1/1/1 2/1/1 3/1/1\n",
     {3, 1, 1, 1}, [](const objFile& m) { expectPoint(m.vertices[1].modelPos, 4, 5, 6); }},
    {"CR LF line ends and every white space separate words",
     "v 1 2 3\r\nv\t4\v5\f6\r\nv 7 8 9\r\nvt 0 1\r\nvn 0 0 1\r\nf 1/1/1\t2/1/1 3/1/1\r\n", {3, 1, 1, 1},
     [](const objFile& m) { expectPoint(m.vertices[1].modelPos, 4, 5, 6); expectCorners(m.faces[0], 2, 2, 0, 0); }},
    {"faces may refer to records further down", "f 3/1/1 2/1/1 1/1/1\n" + std::string(kTriangle), {3, 1, 1, 1},
     [](const objFile& m) { expectCorners(m.faces[0], 0, 2, 0, 0); expectCorners(m.faces[0], 2, 0, 0, 0); }},
    {"comments, groups, materials and smoothing are skipped",
     "# header\no thing\ng part\nmtllib x.mtl\nusemtl red\ns off\n" + std::string(kTriangle) +
     "f 1/1/1 2/1/1 3/1/1 # trailing comment\n", {3, 1, 1, 1},
     [](const objFile& m) { expectCorners(m.faces[0], 2, 2, 0, 0); }},
    {"long lines and long words are read whole",
     std::string(kTriangle) + "# " + std::string(5000, 'x') + " v 9 9 9\n" + std::string(3000, 'y') + "\nf" +
     std::string(2000, ' ') + "1/1/1" + std::string(500, '\t') + "4/1/1 3/1/1 " + std::string(4000, '7') + "\n",
     {4, 1, 1, 1},
     [](const objFile& m) { expectPoint(m.vertices[3].modelPos, 9, 9, 9); expectCorners(m.faces[0], 1, 3, 0, 0); }},
    {"the last line may lack its line end", std::string(kTriangle) + "f 1/1/1 2/1/1 3/1/1", {3, 1, 1, 1},
     [](const objFile& m) { expectCorners(m.faces[0], 2, 2, 0, 0); }},
    {"leading zeros in face numbers", std::string(kTriangle) + "f 001/01/1 0002/1/001 3/1/1\n", {3, 1, 1, 1},
     [](const objFile& m) { expectCorners(m.faces[0], 1, 1, 0, 0); }},
    {"face numbers of seven to ten digits", std::string(kTriangle) +
     "f 0000003/00000001/000000001 0000000002/1/1 00000000001/1/0000000000001\n", {3, 1, 1, 1},
     [](const objFile& m) { expectCorners(m.faces[0], 0, 2, 0, 0); expectCorners(m.faces[0], 1, 1, 0, 0); }},
    {"face numbers with a plus sign", std::string(kTriangle) + "f +1/+1/+1 +2/1/+01 3/+1/1\n", {3, 1, 1, 1},
     [](const objFile& m) { expectCorners(m.faces[0], 0, 0, 0, 0); expectCorners(m.faces[0], 1, 1, 0, 0); }},
    {"a byte-order mark at the very start is skipped", "\xEF\xBB\xBF" + std::string(kTriangle) +
     "f 1/1/1 2/1/1 3/1/1\n", {3, 1, 1, 1},
     [](const objFile& m) { expectPoint(m.vertices[0].modelPos, 0, 0, 0); expectPoint(m.vertices[1].modelPos, 1, 0, 0); }},
    {"a zero byte inside a word is a word byte", std::string(kTriangle) + "v" + std::string(1, '\0') +
     " 1 2 3\nf 1/1/1 2/1/1 3/1/1\n" + std::string(1, '\0') + "f\n", {3, 1, 1, 1},
     [](const objFile& m) { expectPoint(m.vertices[2].modelPos, 0, 0, -1); }},
    {"a byte-order mark further on is an ordinary word", std::string(kTriangle) +
     "\xEF\xBB\xBFv 7 7 7\nf 1/1/1 2/1/1 3/1/1\n", {3, 1, 1, 1},
     [](const objFile& m) { expectPoint(m.vertices[2].modelPos, 0, 0, -1); }},
};
// clang-format on

TEST(ObjReader, WordByWordReading) {
    // These rows go straight to readObj, which takes a pointer and a length, so no file is needed
    // and the text does not have to end in a zero byte as far as the interface goes.
    for (const WordCase& c : kWordCases) {
        SCOPED_TRACE(c.name);
        objFile mesh;
        objReadError error;
        // Must be an ASSERT: a refused text leaves the mesh empty, and the row's check would then
        // read through null pointers.
        ASSERT_TRUE(readObj(c.text.data(), c.text.size(), mesh, error))
            << error.line << ": " << error.message;
        expectCounts(mesh, c.counts);
        c.check(mesh);
    }
}

TEST(ObjReader, NumbersReadAsTheCLibraryRoundsThem) {
    // Forms a user may write, halfway and boundary cases, random round-trip decimals and short
    // plain ones: each must give the float strtof gives, bit for bit.
    std::vector<std::string> numbers = {
        "+1",
        "-2.5e-1",
        ".5",
        "1.",
        "-0",
        "0.1",
        "1e-40",
        "1.4e-45",
        "1e-60",
        "-1e-60",
        "3.4028235e38",
        "1.17549435e-38",
        "16777217",
        "1.00000005960464477539",
        "0.300000011920928955078125",
        "7.038531e-26",
        "000123.4500",
        "1E3",
        "2.5E+2",
        "123456789012345678901234567890",
        // Where the eight-digit reading hands over: digits on either side of the point, a point
        // at either end, more than 2^24 once the point is dropped.
        "-.5",
        "+.5",
        "0.",
        "1234567.8",
        ".1234567",
        ".12345678",
        "12345678",
        "9999999.9",
        "1677721.7",
        "16777216",
        "-0.0000001",
    };
    std::mt19937 random(20261222u);  // fixed, so a failure repeats
    std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-40, 38);
    // Large enough for each format below. The longest is a negative %.17g value with leading
    // zeros, such as -0.00012345678901234567, at 24 characters and the closing zero.
    char text[64];
    for (int i = 0; i < 3000; ++i) {
        // Nine significant digits are enough to bring back any float and seventeen any double, so
        // odd rounds give the shorter exact form and even rounds a longer one, where more digits
        // have to be weighed in the rounding.
        std::snprintf(text, sizeof text, i % 2 ? "%.9g" : "%.17g",
                      std::ldexp(mantissa(random), exponent(random)));
        numbers.push_back(text);
        // Short plain decimals, the form exporters write, with 0 to 8 digits after the point.
        const int places = static_cast<int>(random() % 9);
        // The scale is at most 2 to the 24th, 16777216, so the whole part has at most eight
        // digits. With up to eight places after the point, the texts fall on both sides of the
        // eight-digit limit.
        std::snprintf(text, sizeof text, "%.*f", places,
                      std::ldexp(mantissa(random), static_cast<int>(random() % 25)));
        numbers.push_back(text);
    }
    // Each number once with text after it and once as the last bytes of the text, where fewer
    // than eight bytes are left to read at once.
    const std::string records = "vt 0 0\nvn 0 0 1\nf 1/1/1 1/1/1 1/1/1\n";
    for (const std::string& number : numbers) {
        // The C library's strtof is the yardstick. It rounds the decimal text straight to float;
        // reading a double first and narrowing it could round twice and miss the last bit.
        const float expected = std::strtof(number.c_str(), nullptr);
        for (const bool atTheEnd : {false, true}) {
            // In the first form the number is the x of a vertex with plenty of text behind it. In
            // the second it is the z and the last word, without a line end, so the other records
            // have to come first.
            const std::string obj =
                atTheEnd ? records + "v 0 0 " + number : "v " + number + " 0 0\n" + records;
            objFile mesh;
            objReadError error;
            ASSERT_TRUE(readObj(obj.data(), obj.size(), mesh, error)) << number << ": " << error.message;
            const cVector3f& p = mesh.vertices[0].modelPos;
            const float got = atTheEnd ? p.z : p.x;
            // The bits are compared because == takes -0 and 0 as equal. Both \"-0\" and
            // \"-1e-60\", which underflows, must keep their sign.
            std::uint32_t gotBits = 0, wantBits = 0;
            std::memcpy(&gotBits, &got, sizeof gotBits);
            std::memcpy(&wantBits, &expected, sizeof wantBits);
            EXPECT_EQ(gotBits, wantBits) << number;
        }
    }
}

// Input outside the accepted format: refused with one line naming the path, the line and the fault.
struct RefusedCase {
    const char* name;
    std::string text;
    std::uint32_t line;
    const char* says;  // part of the message
};

// Faces refer to the one vertex, normal and texture coordinate that follow them, so that the line
// numbers are those of the fixture's first lines.
const std::string kRecords = "\nv 0 0 0\nvt 0 0\nvn 0 0 1\n";
// The literal is split after \\x7f because a hex escape takes in all the hex digits that follow,
// and the E would be one. It also holds zero bytes, so its row passes the length, less the closing
// zero; a string made from the pointer alone would stop at the first of them.
const char kBinary[] =
    "\x7f"
    "ELF\x02\x01\x00\x00 f \x01\x02\x03\xff";
// Without a zero byte the text gets past that check and reaches the word f. Its first corner is
// then four unprintable bytes, which the message shows as four question marks.
const char kBinaryWithoutZeros[] =
    "\x7f"
    "ELF\x02\x01 f \x01\x02\x03\xff";

// clang-format off
const RefusedCase kRefusedCases[] = {
    {"vertex number that is not a number",   "v 1 x 3\n",                       1, "'v' needs 3 numbers, 'x' is not a number"},
    {"vertex number with trailing letters",  "v 1 2 3.5abc\n",                  1, "'3.5abc' is not a number"},
    {"vertex with a double sign",            "v 1 +-2 3\n",                     1, "'+-2' is not a number"},
    {"vertex cut short by the next record",  "v 1 2\nv 4 5 6\n",                2, "'v' is not a number"},
    {"vertex cut short by the file end",     "v 1 2",                           1, "'v' needs 3 numbers, the file ends after 2"},
    {"normal that is not a number",          "vn 0 one 0\n",                    1, "'vn' needs 3 numbers, 'one' is not a number"},
    {"texture coordinate cut short",         "\n\nvt 0.5\n",                    3, "'vt' needs 2 numbers, the file ends after 1"},
    {"not a number",                         "v nan 0 0\n",                     1, "'nan' is not a number"},
    {"infinity",                             "v 0 -inf 0\n",                    1, "'-inf' is not a number"},
    {"too large for a float",                "v 0 0 1e39\n",                    1, "'1e39' is too large for a float"},
    {"hexadecimal",                          "v 0x10 0 0\n",                    1, "'0x10' is not a number"},
    // The same faults with room after them to read sixteen bytes at once.
    {"two points, with room after",          "v 1 2.3.4 3 # room after\n",      1, "'2.3.4' is not a number"},
    {"a point alone, with room after",       "v 1 . 3 # room after\n",          1, "'.' is not a number"},
    {"a sign alone, with room after",        "v 1 - 3 # room after\n",          1, "'-' is not a number"},
    {"trailing letters, with room after",    "v 1 2 3.5abc # room after\n",     1, "'3.5abc' is not a number"},
    {"face of vertex numbers alone",         "f 1 2 3\n" + kRecords,            1, "face corner 1 '1' is not v/t/n"},
    {"face of vertex and texture numbers",   "f 1/1 2/2 3/3\n" + kRecords,      1, "face corner 1 '1/1' is not v/t/n"},
    {"face of vertex and normal numbers",    "f 1//1 2//2 3//3\n" + kRecords,   1, "face corner 1 '1//1' is not v/t/n"},
    {"face corner with trailing letters",    "f 1/1/1 1/1/1 1/1/1x\n" + kRecords, 1, "face corner 3 '1/1/1x' is not v/t/n"},
    {"negative face number",                 "f 1/1/1 -1/1/1 1/1/1\n" + kRecords, 1, "face corner 2 refers to vertex -1, but numbers count from 1"},
    {"negative zero",                        "f 1/1/1 1/1/-0 1/1/1\n" + kRecords, 1, "face corner 2 refers to normal 0, but numbers count from 1"},
    {"face number with two signs",           "f 1/1/1 1/+-1/1 1/1/1\n" + kRecords, 1, "face corner 2 '1/+-1/1' is not v/t/n"},
    {"face number that is a sign alone",     "f 1/1/1 1/1/1 +/1/1\n" + kRecords, 1, "face corner 3 '+/1/1' is not v/t/n"},
    {"face with two corners",                "f 1/1/1 1/1/1\n1/1/1\n" + kRecords, 1, "a face needs three corners v/t/n, this line has 2"},
    {"face corners on the next line",        "f\n1/1/1 1/1/1 1/1/1\n" + kRecords, 1, "a face needs three corners v/t/n, this line has 0"},
    {"face number 0",                        "f 1/1/1 1/0/1 1/1/1\n" + kRecords, 1, "face corner 2 refers to texture coordinate 0, but numbers count from 1"},
    {"vertex past the end",                  "f 1/1/1 1/1/1 2/1/1\n" + kRecords, 1, "face corner 3 refers to vertex 2, but there are only 1"},
    {"normal past the end",                  "f 1/1/1 1/1/9 1/1/1\n" + kRecords, 1, "face corner 2 refers to normal 9, but there are only 1"},
    {"number far past any count",            "f 1/1/1 1/1/1 1/99999999999999999999/1\n" + kRecords, 1, "face corner 3 refers to texture coordinate above 4294967295, but there are only 1"},
    {"corner longer than one read ahead",    "f " + std::string(40, '7') + "/1/1 1/1/1 1/1/1\n" + kRecords, 1, "face corner 1 refers to vertex above 4294967295, but there are only 1"},
    {"an f after the ninth number",          "f 1/1/1 1/1/1 1/1/1 f 1/1/1 1/1/1 1/1/1\n" + kRecords, 1, "an 'f' after the third corner of a face line starts no face"},
    {"empty file",                           "",                                1, "no face in the file"},
    {"white space only",                     " \n\t\r\n\n",                     1, "no face in the file"},
    {"vertices but no face",                 "v 1 2 3\nv 4 5 6\n\n",            2, "no face in the file"},
    {"binary garbage",                       std::string(kBinary, sizeof kBinary - 1), 1, "face corner 1 '\?\?\?\?' is not v/t/n"},
    {"unprintable bytes are shown as '?'",   kBinaryWithoutZeros,               1, "face corner 1 '\?\?\?\?' is not v/t/n"},
    {"a rest of zero bytes",                 kRecords + "f 1/1/1 1/1/1 1/1/1\n" + std::string(1, '\0'), 6, "a zero byte: this is not a text file"},
    {"a rest of zero bytes after a word",    kRecords + "f 1/1/1 1/1/1 1/1/1 x" + std::string(3000, '\0'), 5, "a zero byte: this is not a text file"},
    {"a zero byte before a rest of them",    kRecords + "f 1/1/1 1/1/1 1/1/1 x" + std::string(1, '\0') + "\n" + std::string(9, '\0'), 6, "a zero byte: this is not a text file"},
    {"a keyword just before a zero byte",    kRecords + "f 1/1/1 1/1/1 1/1/1\nv" + std::string(1, '\0'), 6, "'v' needs 3 numbers, the file ends after 0"},
    {"a fault before a zero byte comes first", "v 1 x 3\n" + std::string(1000, '\0'), 1, "'x' is not a number"},
    {"line numbers count from the mark",     "\xEF\xBB\xBF\nv 1 2 x\n",           2, "'x' is not a number"},
    {"a mark alone",                         "\xEF\xBB\xBF",                   1, "no face in the file"},
};
// clang-format on

TEST(ObjReader, RefusedInputsLeaveTheMeshEmptyAndNameTheLine) {
    TempDir dir;
    for (const RefusedCase& c : kRefusedCases) {
        // Names the row in the output of each failed check, since all rows share the same lines of
        // code.
        SCOPED_TRACE(c.name);
        objFile mesh;
        const Loaded loaded = loadText(mesh, dir, c.text);
        EXPECT_FALSE(loaded.ok);
        expectEmpty(mesh);
        // load puts the path and the line in front of the message that readObj gives, so the
        // prefix is built from the same path that loadText wrote to.
        const std::string prefix =
            "Error : " + dir.file("mesh.obj") + " line " + std::to_string(c.line) + ": ";
        // rfind with start position 0 can match nowhere but at the front, which makes this a test
        // that the output begins with the prefix.
        EXPECT_EQ(loaded.output.rfind(prefix, 0), 0u) << loaded.output;
        EXPECT_NE(loaded.output.find(c.says), std::string::npos) << loaded.output;
        // One line, ended.
        EXPECT_EQ(loaded.output.find('\n'), loaded.output.size() - 1) << loaded.output;
    }
}

TEST(ObjReader, RefusalNamesTheLineOfTheFaultInALongFile) {
    // CR LF ends, long lines and records that run over lines must not throw the count off.
    std::string text = std::string(kTriangle) + "# " + std::string(10000, '#') + "\r\n" + "v\n1\n2\n3\r\n";
    for (int i = 0; i < 200; ++i) text += "f 1/1/1 2/1/1 3/1/1\r\n";
    // The terms of the sum are the 5 lines of kTriangle, the long comment, the vertex spread over
    // 4 lines, the 200 faces, and this line itself: 211 in all.
    text += "f" + std::string(3000, ' ') + "1/1/1 2/1/1 3/1/5\r\n";  // line 5 + 1 + 4 + 200 + 1
    objFile mesh;
    objReadError error;
    EXPECT_FALSE(readObj(text.data(), text.size(), mesh, error));
    EXPECT_EQ(error.line, 211u);
    // Compared whole and without a path, as readObj knows only the text. The count of 1 is the one
    // normal in kTriangle.
    EXPECT_EQ(error.message, "face corner 3 refers to normal 5, but there are only 1");
    expectEmpty(mesh);
}

TEST(ObjReader, FileThatCannotBeOpenedIsReportedInTheFixedWords) {
    TempDir dir;
    // On Linux a directory can be opened for reading, so a successful open does not yet mean there
    // is a file to read; the same words are expected as for a missing one.
    ASSERT_EQ(mkdir(dir.file("folder.obj").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(dir.file("pipe.obj").c_str(), 0644), 0);  // no writer: opening must not wait for one
    // The device in this list can be opened too, but it has no end. A loader that read until the
    // end of the file would not come back.
    std::vector<std::string> paths = {dir.file("missing.obj"), dir.file("folder.obj"), dir.file("pipe.obj"),
                                      "/dev/zero", ""};
    writeFile(dir.file("locked.obj"), kCube);
    chmod(dir.file("locked.obj").c_str(), 0);
    // Clearing the permission bits does not stop root, so the test tries the file itself. The path
    // joins the list only where it really cannot be opened, and the test gives the same result for
    // both kinds of user.
    if (std::FILE* file = std::fopen(dir.file("locked.obj").c_str(), "rb"))
        std::fclose(file);  // root reads it anyway
    else
        paths.push_back(dir.file("locked.obj"));
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        objFile mesh;
        const Loaded loaded = loadFile(mesh, path);
        EXPECT_FALSE(loaded.ok);
        // These failures come before there is any text to point at, so the message has neither
        // path nor line, unlike that of a refused text.
        EXPECT_EQ(loaded.output, "Error : Unable to open File\n");
        expectEmpty(mesh);
    }
}

TEST(ObjReader, FacePlanesFollowTheCornerOrder) {
    struct PlaneCase {
        const char* name;
        const char* face;
        float a, b, c, d;
    };
    // clang-format off
    const PlaneCase cases[] = {
        {"counter-clockwise from above",   "f 1/1/1 2/1/1 3/1/1\n", 0,  1, 0, 0},
        {"the same corners reversed",      "f 3/1/1 2/1/1 1/1/1\n", 0, -1, 0, 0},
        {"raised triangle keeps its d",    "f 4/1/1 5/1/1 6/1/1\n", 0,  1, 0, -2},
        {"zero area gives the zero plane", "f 1/1/1 2/1/1 7/1/1\n", 0,  0, 0, 0},
        {"coincident corners",             "f 1/1/1 1/1/1 1/1/1\n", 0,  0, 0, 0},
    };
    // clang-format on
    TempDir dir;
    for (const PlaneCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The four added vertices are numbers 4 to 7. Numbers 4, 5 and 6 repeat the triangle at
        // height 2, which gives d = -2; number 7 lies on the line through 1 and 2, so the face 1,
        // 2, 7 has no area.
        const std::string text = std::string(kTriangle) + "v 0 2 0\nv 1 2 0\nv 0 2 -1\nv 2 0 0\n" + c.face;
        // The reader leaves the planes to load.
        objFile read;
        objReadError error;
        ASSERT_TRUE(readObj(text.data(), text.size(), read, error)) << error.message;
        // b is the component to look at because the first three cases end with it at 1 or -1. A
        // value of 0 here shows that readObj has not worked the plane out.
        EXPECT_EQ(read.faces[0].plane.b, 0.0f);
        objFile mesh;
        ASSERT_TRUE(loadText(mesh, dir, text).ok);
        // Exact values are fair because the triangles with an area have edges of length 1 along
        // the axes, so neither the cross product nor the scaling rounds.
        EXPECT_EQ(mesh.faces[0].plane.a, c.a);
        EXPECT_EQ(mesh.faces[0].plane.b, c.b);
        EXPECT_EQ(mesh.faces[0].plane.c, c.c);
        EXPECT_EQ(mesh.faces[0].plane.d, c.d);
    }
}

// ---- The threaded reader against the plain one, on generated files in the accepted form and on
// every refused text above.

namespace {

std::string randomNumber(std::mt19937& random) {
    // Magnitudes go up to 2 to the 20th, small enough for the cast to int in case 3 and for the
    // fixed-point forms to stay short.
    const float value = std::ldexp(std::uniform_real_distribution<float>(-1.0f, 1.0f)(random),
                                   std::uniform_int_distribution<int>(-20, 20)(random));
    char text[64];
    switch (random() % 6) {
        case 0:
            std::snprintf(text, sizeof text, "%.9g", value);
            break;
        case 1:
            std::snprintf(text, sizeof text, "%g", value);
            break;
        case 2:
            // Small values lose their digits here but keep their sign: -0.0001 is written as
            // -0.000, which has to be read as negative zero to pass the byte comparison.
            std::snprintf(text, sizeof text, "%.3f", value);
            break;
        case 3:
            std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
            break;
        case 4:
            std::snprintf(text, sizeof text, "%+.6e", value);
            break;
        default:
            std::snprintf(text, sizeof text, "%.12f", value);
            break;
    }
    return text;
}

// A file in the accepted form with the quirks people's files have: comments holding keywords,
// extra numbers, quads, records over lines, CR LF, keywords after the ninth face number.
std::string randomObj(std::mt19937& random) {
    // Picked once for the whole text, so a file has one kind of line end throughout.
    const char* end = random() % 2 ? "\n" : "\r\n";
    const int vertices = 3 + static_cast<int>(random() % 40);
    // Normals and texture coordinates are written inside the vertex loop, one a round at most. A
    // count above the number of vertices would let faces name records that the text does not
    // contain.
    const int normals = 1 + static_cast<int>(random() % vertices);  // one per vertex line at most
    const int texCoords = 1 + static_cast<int>(random() % vertices);
    std::string text = std::string("# generated") + end;
    // Counts the vertices that come from comments such as \"# v 0.5 1 2\". They are read like any
    // other, so faces may refer to them too, and pick is given the larger total.
    int extraVertices = 0;
    for (int i = 0; i < vertices; ++i) {
        // Eight styles of equal chance: 0 to 4 each add one quirk, and 5 to 7 leave the vertex
        // plain.
        const unsigned style = random() % 8;
        if (style == 0) text += "# v " + randomNumber(random) + " 1 2" + end, ++extraVertices;
        // Style 1 breaks the vertex after its first number, so that the record runs over two
        // lines; style 2 adds a fourth number, which must be skipped.
        text += "v " + randomNumber(random) + (style == 1 ? end : " ") + randomNumber(random) + " " +
                randomNumber(random) + (style == 2 ? " 1.0" : "") + end;
        if (i < normals)
            text +=
                "vn " + randomNumber(random) + " " + randomNumber(random) + " " + randomNumber(random) + end;
        if (i < texCoords)
            text +=
                "vt " + randomNumber(random) + "\t" + randomNumber(random) + (style == 3 ? " 0" : "") + end;
        if (style == 4) text += std::string("g part") + end + "s 1" + end;
    }
    const int faces = 1 + static_cast<int>(random() % 60);
    // Now and then with the sign %d also reads.
    const auto pick = [&](int count) {
        // The remainder runs from 0 to count - 1, so the result stays within 1 to count, the range
        // in which a face number is accepted.
        return (random() % 8 == 0 ? "+" : "") + std::to_string(1 + random() % count);
    };
    for (int i = 0; i < faces; ++i) {
        text += "f";
        // About a quarter of the faces get a fourth corner, which both readings must ignore.
        const int corners = random() % 4 == 0 ? 4 : 3;
        for (int corner = 0; corner < corners; ++corner)
            text += std::string(1 + random() % 3, ' ') + pick(vertices + extraVertices) + "/" +
                    pick(texCoords) + "/" + pick(normals);
        // Four of the ten values add something behind the corners. An f is not among them because
        // it would make the reader refuse the text. The v, vn and vt added here are counted but
        // not read, and pick does not know of them, so no face names one.
        const unsigned tail = random() % 10;
        if (tail == 0) text += " v 1 2 3";
        if (tail == 1) text += " vn";
        if (tail == 2) text += " vt 5 5";
        if (tail == 3) text += " # note";
        text += end;
    }
    return text;
}

// Stricter than ==: it tells -0 from 0. It looks at each byte of T, padding included, so it suits
// types that consist of nothing but their values, as the vectors and texture coordinates compared
// here do.
template <typename T>
bool sameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace

namespace {

// Whole records, byte for byte: the records of both meshes and their counts.
testing::AssertionResult sameRecords(const objFile& a, const objFile& b) {
    // Has to come first: the comparisons below take their length from a alone and would read past
    // the end of b if it were shorter.
    if (a.vertexCount != b.vertexCount || a.normalCount != b.normalCount ||
        a.texCoordCount != b.texCoordCount || a.faceCount != b.faceCount)
        return testing::AssertionFailure() << "the counts differ";
    // memcmp must not be given a null pointer, even for a length of 0, so arrays without records
    // are settled before the call.
    const auto same = [](const void* x, const void* y, std::size_t bytes) {
        return bytes == 0 || std::memcmp(x, y, bytes) == 0;
    };
    if (!same(a.vertices, b.vertices, a.vertexCount * sizeof(objVertex)))
        return testing::AssertionFailure() << "vertices";
    if (!same(a.normals, b.normals, a.normalCount * sizeof(objNormal)))
        return testing::AssertionFailure() << "normals";
    if (!same(a.texCoords, b.texCoords, a.texCoordCount * sizeof(objTexCoord)))
        return testing::AssertionFailure() << "texture coordinates";
    if (!same(a.faces, b.faces, a.faceCount * sizeof(objFace))) return testing::AssertionFailure() << "faces";
    // Whole records are compared, so beyond the numbers from the text this also covers world
    // positions, extruded positions, colours and planes at their start values.
    return testing::AssertionSuccess();
}

}  // namespace

// The threaded reader cuts a big text into stretches read side by side; the cuts fall anywhere,
// also inside a record that runs over lines. Read whole or cut, it must give the records, or the
// refusal, of the plain reader, byte for byte.
TEST(ObjReader, TheThreadedReaderReadsAsThePlainOneHoweverItCutsTheText) {
    const unsigned partsTried[] = {1, 2, 3, 5, 8};
    std::mt19937 random(11u);  // fixed, so a failure repeats
    for (int fileIndex = 0; fileIndex < 300; ++fileIndex) {
        const std::string text = randomObj(random);
        objFile whole;
        objReadError error;
        ASSERT_TRUE(readObj(text.data(), text.size(), whole, error)) << error.message;
        objFile fast;
        ASSERT_TRUE(readObjFast(text.data(), text.size(), fast, error)) << error.message;
        ASSERT_TRUE(sameRecords(whole, fast)) << text;
        for (const unsigned parts : partsTried) {
            objFile cut;
            ASSERT_TRUE(readObjFastInParts(text.data(), text.size(), parts, cut, error))
                << parts << ": " << error.message;
            ASSERT_TRUE(sameRecords(whole, cut)) << parts << " parts of\n" << text;
        }
    }
    // Faults early and late, and several in one text (in different stretches once it is cut):
    // the first one in the file is named.
    std::vector<std::string> refused;
    for (const RefusedCase& c : kRefusedCases) refused.push_back(c.text);
    std::string sound = kTriangle;
    for (int i = 0; i < 300; ++i) sound += "f 1/1/1 2/1/1 3/1/1\n";
    refused.push_back(sound + "v 1 x 3\n" + sound + "f 1/1/1 2/1/1 3/1/9\n" + sound);
    refused.push_back(sound + sound + sound + "vt 0 nan\n");
    refused.push_back(sound + "f 1/1/1 2/1/1 3/1/1 f\n" + sound + "f 1/1/1\n");
    for (const std::string& text : refused) {
        objFile whole;
        objReadError expected;
        ASSERT_FALSE(readObj(text.data(), text.size(), whole, expected));
        objFile fast;
        objReadError fastError;
        EXPECT_FALSE(readObjFast(text.data(), text.size(), fast, fastError));
        EXPECT_EQ(fastError.line, expected.line) << expected.message;
        EXPECT_EQ(fastError.message, expected.message);
        expectEmpty(fast);
        for (const unsigned parts : partsTried) {
            objFile cut;
            objReadError got;
            EXPECT_FALSE(readObjFastInParts(text.data(), text.size(), parts, cut, got));
            EXPECT_EQ(got.line, expected.line) << parts << " parts, " << expected.message;
            EXPECT_EQ(got.message, expected.message) << parts << " parts";
            expectEmpty(cut);
        }
    }
}

TEST(ObjReader, ABigTextReadsOnAllItsThreadsAsOnOneAndAsThePlainReaderReadsIt) {
    // About 10 MB, with 9 MB of faces: past the sizes at which the threaded reader counts, checks
    // and stores side by side and computeFacePlanes shares the faces out.
    std::string text;
    char line[96];
    const int side = 320;
    for (int i = 0; i < side * side; ++i) {
        std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\nvt %.4f %.4f\nvn 0 1 0\n", i * 0.001, -i * 0.002,
                      i * 0.0005, (i % side) * 0.003, (i / side) * 0.003);
        text += line;
    }
    for (int i = 1; i + 2 <= side * side; ++i) {
        std::snprintf(line, sizeof line, "f %d/%d/1 %d/%d/1 %d/%d/1\n", i, i, i + 1, i + 1, i + 2, i + 2);
        text += line;
    }
    ASSERT_GT(text.size(), 8u << 20);
    objFile onAll, onOne, plain;
    objReadError error;
    ASSERT_TRUE(readObjFast(text.data(), text.size(), onAll, error)) << error.message;
    ASSERT_TRUE(readObjFastInParts(text.data(), text.size(), 1, onOne, error)) << error.message;
    ASSERT_TRUE(readObj(text.data(), text.size(), plain, error)) << error.message;
    EXPECT_TRUE(sameRecords(onAll, onOne));
    EXPECT_TRUE(sameRecords(onAll, plain));
    ASSERT_GT(onAll.faceCount * sizeof(objFace), 8u << 20);
    onAll.computeFacePlanes();
    for (std::uint32_t i = 0; i < onAll.faceCount; ++i) {
        const objFace& face = onAll.faces[i];
        const plane4f plane = planeFromPoints(onAll.vertices[face.vertexIndex[0]].worldPos,
                                              onAll.vertices[face.vertexIndex[1]].worldPos,
                                              onAll.vertices[face.vertexIndex[2]].worldPos);
        ASSERT_TRUE(sameBytes(face.plane, plane)) << "face " << i;
    }
    // And refused at the same place when its last line is at fault.
    text += "f 1/1/1 2/2/1 3/3/102401\n";
    objReadError onAllError, onOneError, plainError;
    EXPECT_FALSE(readObjFast(text.data(), text.size(), onAll, onAllError));
    EXPECT_FALSE(readObjFastInParts(text.data(), text.size(), 1, onOne, onOneError));
    EXPECT_FALSE(readObj(text.data(), text.size(), plain, plainError));
    EXPECT_EQ(onAllError.line, onOneError.line);
    EXPECT_EQ(onAllError.line, plainError.line);
    EXPECT_EQ(plainError.message, onAllError.message);
    EXPECT_EQ(onAllError.message, "face corner 3 refers to normal 102401, but there are only 102400");
    expectEmpty(onAll);
}

TEST(ObjRecords, ArraysOfEverySizeStartAtTheirDefaultsAndGoBackEmpty) {
    // Small arrays come from malloc, big ones in huge pages; each record at its defaults.
    for (std::uint32_t count : {0u, 1u, 1000u, 200000u}) {
        SCOPED_TRACE(count);
        objFile mesh;
        ASSERT_TRUE(allocateRecords(mesh, {count, count, count, count}, recordStart::defaults));
        expectCounts(mesh, {count, count, count, count});
        // Holds for a count of 0 as well, so a null pointer from the allocation can mean failure
        // and nothing else.
        ASSERT_NE(mesh.faces, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(mesh.faces) % alignof(objFace), 0u);
        if (count > 0) {
            // The last record is the one to look at: a fill that stopped short, or shared out its
            // range wrongly, would miss the end first.
            const objFace& last = mesh.faces[count - 1];
            EXPECT_EQ(last.cornerColor[8], 0.5f);
            EXPECT_EQ(last.plane.d, 0.0f);
            EXPECT_EQ(last.vertexIndex[2], 0);
            expectPoint(mesh.vertices[count - 1].extrudedPos, 0, 0, 0);
            expectPoint(mesh.normals[count - 1].worldNormal, 0, 0, 0);
            EXPECT_EQ(mesh.texCoords[count - 1].v, 0.0f);
        }
        // Releasing must reset the counts and pointers as well as free the memory, or the second
        // call below would free the same arrays again.
        releaseRecords(mesh);
        expectEmpty(mesh);
        releaseRecords(mesh);  // an empty mesh has nothing to free
        expectEmpty(mesh);
    }
    // A size no machine has is refused before any allocator sees it.
    EXPECT_EQ(allocateRecordBytes(SIZE_MAX - 1), nullptr);
}

TEST(ObjRecords, ArraysThereIsNoMemoryForLeaveTheMeshEmpty) {
    // The address sanitizer reports a failed allocation of this size itself.
    if (kUnderAddressSanitizer) GTEST_SKIP() << "needs a build without the address sanitizer";
    objFile mesh;
    // Gives the mesh real arrays first, so the failing call has something to clear away.
    ASSERT_TRUE(allocateRecords(mesh, {3, 1, 1, 1}, recordStart::defaults));
    // Hundreds of gigabytes of faces: more than any test machine has.
    EXPECT_FALSE(allocateRecords(mesh, {3, 1, 1, 0xFFFFFFFFu}, recordStart::uninitialised));
    // The three small arrays of the failed request could be had without trouble, so they must be
    // given back too, along with the ones from the first call.
    expectEmpty(mesh);
}

// ---- One mesh loaded twice, a file that changes while it is mapped.

namespace {

// Bytes the allocator has handed out and not had back, mapped chunks included.
std::size_t bytesInUse() {
    // glibc hands out large blocks by mapping them, and uordblks leaves those out; hblkhd adds
    // them. Memory that did not come through malloc is in neither figure.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A flat grid with (side + 1)² vertices and one triangle for each cell, so side² faces: a side of
// 60 gives 3721 vertices and 3600 faces.
std::string gridText(int side) {
    std::string text = "vt 0 0\nvn 0 1 0\n";
    for (int j = 0; j <= side; ++j)
        for (int i = 0; i <= side; ++i) text += "v " + std::to_string(i) + " 0 " + std::to_string(-j) + "\n";
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            // The numbers count from 1: a is the cell's own corner, b the next one in x and c the
            // one in the next row. For a side of 60 the first cell gives 1, 2 and 62. In this
            // order the faces look towards +y, like the one normal.
            const int a = j * (side + 1) + i + 1, b = a + 1, c = a + side + 1;
            text += "f " + std::to_string(a) + "/1/1 " + std::to_string(b) + "/1/1 " + std::to_string(c) +
                    "/1/1\n";
        }
    return text;
}

}  // namespace

TEST(ObjReader, ASecondLoadReplacesTheFirstMeshAndFreesItsArrays) {
    TempDir dir;
    writeFile(dir.file("big.obj"), gridText(60));  // 3600 faces: about 400 kB of arrays
    writeFile(dir.file("cube.obj"), kCube);
    objFile mesh;
    ASSERT_TRUE(loadFile(mesh, dir.file("big.obj")).ok);
    // Taken while one copy of the mesh is held. If the second load kept the first arrays, the
    // figure would rise by their 400 kB, well past the 64 kB allowed for everything else.
    const std::size_t afterFirst = bytesInUse();
    ASSERT_TRUE(loadFile(mesh, dir.file("big.obj")).ok);
    // The first arrays went back (the sanitizer build's leak check says the same at exit).
    EXPECT_LT(bytesInUse(), afterFirst + 64 * 1024);
    expectCounts(mesh, {61 * 61, 1, 1, 3600});

    ASSERT_TRUE(loadFile(mesh, dir.file("cube.obj")).ok);
    expectCounts(mesh, {8, 6, 4, 12});
    // The last face of the cube is on the side facing -y. In the grid the planes face up, so a
    // plane left over from it would have b = 1.
    EXPECT_EQ(mesh.faces[11].plane.b, -1.0f);
    // A load that fails leaves the mesh empty, whatever it held.
    const Loaded missing = loadFile(mesh, dir.file("missing.obj"));
    EXPECT_FALSE(missing.ok);
    expectEmpty(mesh);
    // Fills the mesh again so that the next failure, a refused text this time, also starts from a
    // mesh with records in it.
    ASSERT_TRUE(loadFile(mesh, dir.file("cube.obj")).ok);
    writeFile(dir.file("bad.obj"), "v 1 2 x\n");
    EXPECT_FALSE(loadFile(mesh, dir.file("bad.obj")).ok);
    expectEmpty(mesh);
}

TEST(ObjReader, ABigFileLoadsThroughTheThreadedReaderAsThePlainOneReadsIt) {
    TempDir dir;
    const std::string text = gridText(260);  // about 2 MB: past the size load reads plainly
    ASSERT_GE(text.size(), kFastReaderMinBytes);
    writeFile(dir.file("big.obj"), text);
    objFile loaded, plain;
    ASSERT_TRUE(loadFile(loaded, dir.file("big.obj")).ok);
    objReadError error;
    ASSERT_TRUE(readObj(text.data(), text.size(), plain, error)) << error.message;
    plain.computeFacePlanes();
    EXPECT_TRUE(sameRecords(loaded, plain));
    // A rest of zero bytes past the big text, refused on its line by either reader.
    writeFile(dir.file("zeros.obj"), text + std::string(5000, '\0'));
    const Loaded zeros = loadFile(loaded, dir.file("zeros.obj"));
    EXPECT_FALSE(zeros.ok);
    const std::uint32_t lines = static_cast<std::uint32_t>(std::count(text.begin(), text.end(), '\n'));
    EXPECT_EQ(zeros.output, "Error : " + dir.file("zeros.obj") + " line " + std::to_string(lines + 1) +
                                ": a zero byte: this is not a text file\n");
}

// ---- Allocations that fail, and a file that changes while it is mapped or cannot be mapped.

#ifndef LUMIVANE_UNDER_ASAN  // the address sanitizer keeps new and delete for itself

namespace {

// Allocations through operator new left before the next one fails; negative: none fails.
std::atomic<long> allocationsBeforeFailure{-1};

// Out of line, so that the compiler does not pair this free with the new it sees inlined.
__attribute__((noinline)) void freeBlock(void* block) noexcept { std::free(block); }

}  // namespace

void* operator new(std::size_t bytes) {
    if (allocationsBeforeFailure.load() >= 0 && allocationsBeforeFailure.fetch_sub(1) == 0)
        throw std::bad_alloc();
    if (void* block = std::malloc(bytes == 0 ? 1 : bytes)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { freeBlock(block); }
void operator delete(void* block, std::size_t) noexcept { freeBlock(block); }

TEST(ObjReader, AnAllocationThatFailsIsTheRefusalNotEnoughMemory) {
    // Every allocation of a read fails in turn, until one read needs no more than were let through:
    // each read either gives the result of a read with all its memory or refuses for memory, and
    // leaves the mesh empty then.
    std::string big;
    for (int i = 0; i < 64; ++i) big += gridText(60);  // 8 MB and more: several threads
    big += "f 1/1/1 2/1/1 3/1/99\n";
    const std::string texts[] = {kCube, "v 1 x 3\n",
                                 kRecords + "f 1/1/1 1/1/1 1/1/1\n" + std::string(9, '\0'), big};
    using TextReader = bool (*)(const char*, std::size_t, objFile&, objReadError&);
    const TextReader readers[] = {readObj, readObjFast};
    for (const std::string& text : texts) {
        for (const TextReader read : readers) {
            objFile expected;
            objReadError expectedError;
            const bool accepted = read(text.data(), text.size(), expected, expectedError);
            bool failed = true;
            for (long allowed = 0; failed && allowed < 10000; ++allowed) {
                objFile mesh;
                objReadError error;
                allocationsBeforeFailure = allowed;
                const bool got = read(text.data(), text.size(), mesh, error);
                failed = allocationsBeforeFailure.exchange(-1) < 0;
                SCOPED_TRACE(allowed);
                if (failed && error.message == "not enough memory") {
                    EXPECT_FALSE(got);
                    expectEmpty(mesh);
                    continue;
                }
                EXPECT_EQ(got, accepted);
                EXPECT_EQ(error.message, expectedError.message);
                if (accepted) {
                    EXPECT_TRUE(sameRecords(mesh, expected));
                }
            }
            EXPECT_FALSE(failed) << "a read that needs more than 10000 allocations";
        }
    }
}

#endif

namespace {

// File mappings (not anonymous ones) fail while this is set, as on a file system that cannot map.
std::atomic<bool> fileMappingsFail{false};

}  // namespace

extern "C" void* mmap(void* address, std::size_t length, int protection, int flags, int fd,
                      off_t offset) noexcept {
    if (fileMappingsFail && fd >= 0) {
        errno = ENODEV;
        return MAP_FAILED;
    }
    return reinterpret_cast<void*>(syscall(SYS_mmap, address, length, protection, flags, fd, offset));
}

TEST(ObjFileText, AFileThatCannotBeMappedIsReadInstead) {
    TempDir dir;
    const std::string text = gridText(260);
    writeFile(dir.file("big.obj"), text);
    objFile mapped, read;
    ASSERT_TRUE(loadFile(mapped, dir.file("big.obj")).ok);
    fileMappingsFail = true;
    const Loaded loaded = loadFile(read, dir.file("big.obj"));
    const objFileHandle file(dir.file("big.obj").c_str());
    objFileText bytes;
    const bool opened = bytes.open(file);
    fileMappingsFail = false;
    EXPECT_TRUE(loaded.ok) << loaded.output;
    EXPECT_TRUE(sameRecords(mapped, read));
    ASSERT_TRUE(opened);
    EXPECT_EQ(std::string(bytes.data(), bytes.size()), text);
    EXPECT_FALSE(bytes.changed());
}

TEST(ObjFileText, AFileCutShortUnderItsMappingReadsAsZerosAndCountsAsChanged) {
    TempDir dir;
    const std::string path = dir.file("mesh.obj");
    const std::string text = gridText(100);  // a few hundred kB: many pages
    writeFile(path, text);
    const objFileHandle handle(path.c_str());
    objFileText file;
    ASSERT_TRUE(file.open(handle));
    ASSERT_EQ(file.size(), text.size());
    EXPECT_FALSE(file.changed());
    // Cut at a page boundary: the pages after it are gone, and reading them is a bus error.
    const std::size_t cut = 2 * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(cut)), 0);
    EXPECT_TRUE(file.changed());
    // Every byte reads, those past the cut as zeros; the reader refuses what it sees.
    objFile mesh;
    objReadError error;
    EXPECT_FALSE(readObjFast(file.data(), file.size(), mesh, error));
    expectEmpty(mesh);
    EXPECT_EQ(std::string(file.data(), cut), text.substr(0, cut));
    EXPECT_EQ(file.data()[cut], '\0');
    EXPECT_EQ(file.data()[file.size() - 1], '\0');
}

TEST(ObjFileText, AFileThatGrowsIsReadAsItWasAndCountsAsChangedOneOnlyTouchedDoesNot) {
    TempDir dir;
    const std::string path = dir.file("mesh.obj");
    writeFile(path, kCube);
    const objFileHandle handle(path.c_str());
    objFileText file;
    ASSERT_TRUE(file.open(handle));
    // A new modification time, the bytes as they were.
    const timespec later[2] = {{0, UTIME_OMIT}, {123456789, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    EXPECT_FALSE(file.changed());
    if (std::FILE* out = std::fopen(path.c_str(), "ab")) {
        std::fputs("v 9 9 9\n", out);
        std::fclose(out);
    }
    EXPECT_TRUE(file.changed());
    EXPECT_EQ(std::string(file.data(), file.size()), kCube);
}

TEST(ObjFileText, AHoleToTheEndIsMappedOnlyAsFarAsItsFirstPage) {
    TempDir dir;
    const std::string path = dir.file("mesh.obj");
    writeFile(path, kCube);
    // A terabyte with nothing written after the cube, where the file system holds one.
    if (truncate(path.c_str(), off_t{1} << 40) != 0) GTEST_SKIP() << "no sparse terabyte here";
    const objFileHandle handle(path.c_str());
    objFileText file;
    ASSERT_TRUE(file.open(handle));
    EXPECT_LE(file.size(), std::size_t{1} << 20);
    EXPECT_EQ(std::string(file.data(), std::strlen(kCube)), kCube);
    objFile mesh;
    objReadError error;
    EXPECT_FALSE(readObjFast(file.data(), file.size(), mesh, error));
    EXPECT_EQ(error.message, "a zero byte: this is not a text file");
    const std::string cube = kCube;
    EXPECT_EQ(error.line, 1 + std::count(cube.begin(), cube.end(), '\n'));  // the line after the cube's last
}

TEST(ObjFileText, BusErrorsElsewhereReachTheHandlerThereWasBefore) {
    static volatile std::sig_atomic_t seen = 0;
    struct sigaction mine {
    }, before{};
    mine.sa_handler = [](int) { seen = 1; };
    sigemptyset(&mine.sa_mask);
    ASSERT_EQ(sigaction(SIGBUS, &mine, &before), 0);
    {
        TempDir dir;
        writeFile(dir.file("mesh.obj"), kCube);
        const objFileHandle handle(dir.file("mesh.obj").c_str());
        objFileText file;
        ASSERT_TRUE(file.open(handle));
        raise(SIGBUS);
        EXPECT_EQ(seen, 1);
    }
    // With no file mapped any more, the handler is ours again.
    struct sigaction now {};
    sigaction(SIGBUS, nullptr, &now);
    EXPECT_TRUE(now.sa_handler == mine.sa_handler);
    sigaction(SIGBUS, &before, nullptr);
}
