// The tool's own stages within its memory and its numbers, run as a user runs it: a model too large
// to write, a wrap too fine for the memory or for the model's numbers. Each is refused at once with
// one line that names what helps, status 1, and an output that was there stays as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/sanitizer.h"
#include "tests/tools/toolRun.h"
#include "tools/wrap.h"

namespace {

// A closed torus of 2 x ring x ring triangles as glTF buffer bytes (positions, then 32-bit indices).
std::string torusBuffer(int ring, std::size_t& positionBytes, std::size_t& indexCount) {
    std::vector<float> positions;
    std::vector<std::uint32_t> indices;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < ring; ++i)
        for (int j = 0; j < ring; ++j) {
            const double u = 2 * pi * i / ring, v = 2 * pi * j / ring;
            positions.push_back(float((1 + 0.3 * std::cos(v)) * std::cos(u)));
            positions.push_back(float(0.3 * std::sin(v)));
            positions.push_back(float((1 + 0.3 * std::cos(v)) * std::sin(u)));
        }
    for (int i = 0; i < ring; ++i)
        for (int j = 0; j < ring; ++j) {
            const std::uint32_t p = i * ring + j, q = ((i + 1) % ring) * ring + j,
                                r = ((i + 1) % ring) * ring + (j + 1) % ring, s = i * ring + (j + 1) % ring;
            indices.insert(indices.end(), {p, r, q, p, s, r});
        }
    positionBytes = positions.size() * sizeof(float);
    indexCount = indices.size();
    std::string bytes(positionBytes + indices.size() * sizeof(std::uint32_t), '\0');
    std::memcpy(&bytes[0], positions.data(), positionBytes);
    std::memcpy(&bytes[positionBytes], indices.data(), indices.size() * sizeof(std::uint32_t));
    return bytes;
}

// A valid glTF of `instances` nodes sharing one torus mesh of 2 x ring x ring triangles, its buffer
// in `binName` beside it: a few hundred kilobytes that import as millions of triangles.
std::string instancedTorusGltf(int ring, int instances, const std::string& binName, std::string& bin) {
    std::size_t positionBytes = 0, indexCount = 0;
    bin = torusBuffer(ring, positionBytes, indexCount);
    std::string nodes, roots;
    for (int n = 0; n < instances; ++n) {
        if (n > 0) nodes += ",", roots += ",";
        nodes += "{\"mesh\":0,\"translation\":[" + std::to_string(3 * (n % 50)) + ",0," +
                 std::to_string(3 * (n / 50)) + "]}";
        roots += std::to_string(n);
    }
    const std::string vertices = std::to_string(ring * ring);
    return "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[" + roots +
           "]}],\"nodes\":[" + nodes +
           "],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1}]}]," +
           "\"buffers\":[{\"byteLength\":" + std::to_string(bin.size()) + ",\"uri\":\"" + binName + "\"}]," +
           "\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":" + std::to_string(positionBytes) +
           "},{\"buffer\":0,\"byteOffset\":" + std::to_string(positionBytes) +
           ",\"byteLength\":" + std::to_string(bin.size() - positionBytes) + "}]," +
           "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":" + vertices +
           ",\"type\":\"VEC3\",\"min\":[-1.3,-0.3,-1.3],\"max\":[1.3,0.3,1.3]}," +
           "{\"bufferView\":1,\"componentType\":5125,\"count\":" + std::to_string(indexCount) +
           ",\"type\":\"SCALAR\"}]}";
}

// The unit box scaled by `size`, as an OBJ of quads.
std::string boxObj(const std::string& size) {
    std::string text;
    for (int corner = 0; corner < 8; ++corner)
        text += std::string("v ") + (corner & 4 ? size : "0") + " " + (corner & 2 ? size : "0") + " " +
                (corner & 1 ? size : "0") + "\n";
    return text + "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n";
}

// `count` parallel unit squares 1 / count apart: little volume, a great deal of surface.
std::string stackedSheetsObj(int count) {
    std::string text;
    for (int s = 0; s < count; ++s) {
        const std::string y = std::to_string(double(s) / count);
        text += "v 0 " + y + " 0\nv 1 " + y + " 0\nv 1 " + y + " 1\nv 0 " + y + " 1\n";
        const int b = 4 * s + 1;
        text += "f " + std::to_string(b) + " " + std::to_string(b + 1) + " " + std::to_string(b + 2) + " " +
                std::to_string(b + 3) + "\n";
    }
    return text;
}

}  // namespace

TEST(ToolLimits, WhatCannotFitOrCannotBeWrappedIsOneLineAndLeavesTheOutputAlone) {
    struct LimitCase {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> expected;  // in the one line on standard error
    };
    const std::string top = std::to_string(kMaxWrapDetail);
    const LimitCase cases[] = {
        // 2 000 instances of a 9 800-triangle torus: 19.6 million triangles, under the import's
        // limit, whose text and tables cannot fit in 4 GiB.
        {"an instanced scene too large to write",
         {"convert", "--import-timeout", "600", "instanced.gltf", "out.obj"},
         {"instanced.gltf: writing 19 600 000 triangles needs about ", "--max-triangles "}},
        {"a box 1e-40 across wrapped",
         {"convert", "--wrap", "subnormal.obj", "out.obj"},
         {"subnormal.obj: cannot be wrapped: a voxel ", "too fine for the precision of its numbers"}},
        // Forty sheets hold twenty times a cube's surface: at the top detail their grid is far
        // more than the memory; the line names the detail that fits.
        {"the top detail on a model of much surface",
         {"convert", "--wrap", "--wrap-detail", top, "sheets.obj", "out.obj"},
         {"sheets.obj: cannot be wrapped: wrapping it at " + top + " voxels across needs about ",
          "--wrap-detail ", " or less fits"}},
    };
    TempDir dir;
    std::string bin;
    writeFile(dir.file("instanced.gltf"), instancedTorusGltf(70, 2000, "instanced.bin", bin));
    writeFile(dir.file("instanced.bin"), bin);
    writeFile(dir.file("subnormal.obj"), boxObj("1e-40"));
    writeFile(dir.file("sheets.obj"), stackedSheetsObj(40));
    const std::string before = "an earlier output, kept whole\n";
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.file("out.obj"), before);
        // Reading 19.6 million triangles takes most of a minute in the sanitizer build.
        const ToolRun run = runTool(dir, c.args, 400.0);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        for (const std::string& part : c.expected)
            EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
        EXPECT_EQ(readFile(dir.file("out.obj")), before);
    }
}

// A model a millimetre across wraps as any other: the grid works in voxels, so OpenVDB never sees
// a voxel size it could take for zero.
TEST(ToolLimits, ASmallModelWrapsAsALargeOneDoes) {
    TempDir dir;
    for (const char* size : {"1", "0.001", "1e-6"}) {
        SCOPED_TRACE(size);
        writeFile(dir.file("box.obj"), boxObj(size));
        const ToolRun run = runTool(dir, {"convert", "--wrap", "--wrap-detail", "40", "box.obj", "out.obj"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("closed (wrapped)"), std::string::npos) << run.out;
    }
}

#ifndef LUMIVANE_UNDER_ASAN
// A stage that runs out of memory on its own (the mend of 2.9 million triangles in half a gigabyte)
// ends in the one line too. Not under AddressSanitizer, which cannot run in so small an address space.
TEST(ToolLimits, AStageThatRunsOutOfMemoryIsOneLine) {
    TempDir dir;
    std::string bin;
    writeFile(dir.file("instanced.gltf"), instancedTorusGltf(70, 300, "instanced.bin", bin));
    writeFile(dir.file("instanced.bin"), bin);
    const std::string before = "an earlier output, kept whole\n";
    writeFile(dir.file("out.obj"), before);
    const ToolRun run =
        runInFolder(dir,
                    {"/bin/sh", "-c", "ulimit -v 500000 && exec \"$0\" \"$@\"", LUMIVANE_ASSETS_BINARY,
                     "convert", "--max-triangles", "1000", "instanced.gltf", "out.obj"},
                    120.0);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("instanced.gltf: ran out of memory mending it (the tool may use 488.3 MiB)"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(readFile(dir.file("out.obj")), before);
}
#endif

#ifndef LUMIVANE_UNDER_ASAN
// With no --wrap-detail the envelope keeps within its budget, 4 times the model's triangles or
// 50 000, whichever is more: a building of thin parts at the default detail, and a scatter of
// specks whose envelope at the default is twice the budget, made again coarser with a line that
// says so; where even the coarser one is over, a warning names --max-triangles. Not under
// AddressSanitizer, where one envelope at the default detail takes minutes.
TEST(ToolLimits, AWrapWithNoDetailGivenKeepsWithinItsBudget) {
    std::string house;
    {
        const double width = 10, wall = 0.2, door = 0.45;
        int vertices = 0;
        auto box = [&](double x0, double y0, double z0, double x1, double y1, double z1) {
            for (int c = 0; c < 8; ++c)
                house += "v " + std::to_string(c & 4 ? x1 : x0) + " " + std::to_string(c & 2 ? y1 : y0) +
                         " " + std::to_string(c & 1 ? z1 : z0) + "\n";
            const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                     {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
            for (const auto& q : quads)
                house += "f " + std::to_string(vertices + q[0] + 1) + " " +
                         std::to_string(vertices + q[1] + 1) + " " + std::to_string(vertices + q[2] + 1) +
                         " " + std::to_string(vertices + q[3] + 1) + "\n";
            vertices += 8;
        };
        for (int storey = 0; storey < 2; ++storey) {
            const double y = 3.0 * storey, floorTop = y + 0.15, top = y + 3, lintel = y + 2.2;
            box(0, y, 0, width, floorTop, width);
            for (int line = 0; line <= 4; ++line)
                for (int room = 0; room < 4; ++room) {
                    const double p = line * width / 4, a = room * width / 4, b = a + width / 4,
                                 mid = (a + b) / 2;
                    box(p, floorTop, a, p + wall, top, mid - door);
                    box(p, floorTop, mid + door, p + wall, top, b);
                    box(p, lintel, mid - door, p + wall, top, mid + door);
                    box(a, floorTop, p, mid - door, top, p + wall);
                    box(mid + door, floorTop, p, b, top, p + wall);
                    box(mid - door, lintel, p, mid + door, top, p + wall);
                }
        }
    }
    std::string scatter;
    {
        const int n = 12;
        int vertices = 0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                for (int k = 0; k < n; ++k) {
                    const double x = double(i) / n, y = double(j) / n, z = double(k) / n, s = 0.35 / n;
                    scatter +=
                        "v " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + "\n";
                    scatter += "v " + std::to_string(x + s) + " " + std::to_string(y) + " " +
                               std::to_string(z) + "\n";
                    scatter += "v " + std::to_string(x) + " " + std::to_string(y + s) + " " +
                               std::to_string(z) + "\n";
                    scatter += "v " + std::to_string(x) + " " + std::to_string(y) + " " +
                               std::to_string(z + s) + "\n";
                    const int b = vertices + 1;
                    const int faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
                    for (const auto& f : faces)
                        scatter += "f " + std::to_string(b + f[0]) + " " + std::to_string(b + f[1]) + " " +
                                   std::to_string(b + f[2]) + "\n";
                    vertices += 4;
                }
    }
    struct BudgetCase {
        const char* file;
        const std::string* text;
        bool madeAgain;  // the default detail is over the budget
    };
    const BudgetCase cases[] = {{"house.obj", &house, false}, {"scatter.obj", &scatter, true}};
    TempDir dir;
    for (const BudgetCase& c : cases) {
        SCOPED_TRACE(c.file);
        writeFile(dir.file(c.file), *c.text);
        const ToolRun run = runTool(dir, {"convert", "--wrap", c.file, "out.obj"}, 300.0);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("closed (wrapped)"), std::string::npos) << run.out;
        const std::size_t at = run.out.find("in a closed envelope of ");
        ASSERT_NE(at, std::string::npos) << run.out;
        std::string digits;
        for (std::size_t i = at + 24;
             i < run.out.size() &&
             (std::isdigit(static_cast<unsigned char>(run.out[i])) || run.out[i] == ' ');
             ++i)
            if (run.out[i] != ' ') digits += run.out[i];
        const std::size_t triangles = std::stoul(digits);
        const bool madeAgain =
            run.out.find("over the budget of 50 000; making it again at ") != std::string::npos;
        EXPECT_EQ(madeAgain, c.madeAgain) << run.out;
        if (triangles > 50000) {
            EXPECT_NE(run.out.find("over the budget of 50 000 even at "), std::string::npos) << run.out;
        }
        EXPECT_LT(triangles, 100000u) << run.out;
    }
}
#endif
