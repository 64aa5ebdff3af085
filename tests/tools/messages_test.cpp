// What the tool says of files it cannot use, as a user reads it: a bad OBJ line by its number and
// corner in convert as in check (which reads as the program does), the reason a file cannot be
// opened, and a picture given as a model pointed to convert-image.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/toolRun.h"

namespace {

// Four corners of a tetrahedron, each face v/t/n, so the program's own reader (check's) and the
// model library (convert's) read the same corners.
const std::string kHead = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nvt 0 0\nvn 0 0 1\n";
const std::string kFaces = "f 1/1/1 3/1/1 2/1/1\nf 1/1/1 2/1/1 4/1/1\nf 1/1/1 4/1/1 3/1/1\n";

struct BadLineCase {
    const char* name;
    std::string text;
    const char* convertSays;  // all of convert's line after "lumivane-assets: in.obj"
    const char* checkSays;    // what check's line says after "in.obj", or null: the program reads it
};

}  // namespace

TEST(ToolMessages, ABadObjLineIsNamedByItsLineAndCornerInConvertAsInCheck) {
    const char* const refuses = ": error: the program refuses this mesh and goes on without it: ";
    const BadLineCase cases[] = {
        {"letters in a number", kHead + kFaces + "f 2/1/1 3/1/1 4x/1/1\n",
         ":10: face corner 3 '4x/1/1' is not v, v/t, v//n or v/t/n with whole numbers",
         ":10: face corner 3 '4x/1/1' is not v/t/n"},
        {"a vertex past the file's", kHead + "f 2/1/1 3/1/1 9/1/1\n" + kFaces,
         ":7: face corner 3 refers to vertex 9, but the file has only 4 vertices",
         ":7: face corner 3 refers to vertex 9"},
        {"number 0", kHead + kFaces + "f 2/1/1 0/1/1 4/1/1\n",
         ":10: face corner 2 refers to vertex 0, but numbers count from 1",
         ":10: face corner 2 refers to vertex 0"},
        {"a texture number 0", kHead + kFaces + "f 2/1/1 3/0/1 4/1/1\n",
         ":10: face corner 2 refers to texture coordinate 0, but numbers count from 1",
         ":10: face corner 2 refers to texture coordinate 0"},
        {"counted back past the first", kHead + kFaces + "f -1/1/1 -2/1/1 -7/1/1\n",
         ":10: face corner 3 refers to vertex -7, but only 4 vertices come before it",
         ":10: face corner 1 refers to vertex -1"},  // the program does not count back at all
        // Where the program reads a line otherwise, check says what the program does.
        {"a comment after the corners", kHead + kFaces + "f 2/1/1 3/1/1 4/1/1 # roof\n",
         ":10: a comment after the corners of a face ('# roof'): the model library refuses it; give the "
         "comment a line of its own",
         nullptr},
        {"a face continued on the next line", kHead + kFaces + "f 2/1/1 3/1/1 \\\n  4./1/1\n",
         ":11: face corner 3 '4./1/1' is not v, v/t, v//n or v/t/n with whole numbers",
         ":10: face corner 3 '\\' is not v/t/n"},
        {"a bad line record", kHead + "l 1 x\n" + kFaces + "f 2/1/1 3/1/1 4/1/1\n",
         ":7: line corner 2 'x' is not v, v/t, v//n or v/t/n with whole numbers", nullptr},
    };
    for (const BadLineCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir.file("in.obj"), c.text);
        const ToolRun convert = runTool(dir, {"convert", "in.obj", "out.obj"});
        EXPECT_EQ(convert.exitCode, 1);
        EXPECT_EQ(convert.err, std::string("lumivane-assets: in.obj") + c.convertSays + "\n");
        EXPECT_FALSE(fileExists(dir.file("out.obj")));

        const ToolRun check = runTool(dir, {"check", "in.obj"});
        if (c.checkSays == nullptr) {
            EXPECT_NE(check.out.find("in.obj: 0 errors"), std::string::npos) << check.out;
        } else {
            const std::string said = c.checkSays;
            const std::size_t colon = said.find(": ");
            EXPECT_NE(check.out.find("in.obj" + said.substr(0, colon) + refuses + said.substr(colon + 2)),
                      std::string::npos)
                << check.out;
        }
    }
}

TEST(ToolMessages, FilesThatAreNoModelSayWhyAndWhatReadsThem) {
    struct NoModelCase {
        const char* name;
        std::vector<std::string> args;
        const char* line;
    };
    // A 2 x 2 PNG's signature and header chunk: enough for anything that looks at what a file is.
    const std::string png =
        std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x02\0\0\0\x02\x08\x02\0\0\0", 29) +
        std::string(40, '\0');
    // 16 by 16, 24 bits, uncompressed: a TGA any picture tool reads.
    std::string tga(18, '\0');
    tga[2] = 2, tga[12] = 16, tga[14] = 16, tga[16] = 24;
    tga += std::string(16 * 16 * 3, '\x40');
    const NoModelCase cases[] = {
        {"a PNG given as a model",
         {"convert", "picture.png", "out.obj"},
         "lumivane-assets: picture.png: is a picture, not a model: convert-image makes a texture of it\n"},
        {"a TGA given as a model",
         {"convert", "picture.tga", "out.obj"},
         "lumivane-assets: picture.tga: is a picture, not a model: convert-image makes a texture of it\n"},
        {"a missing model",
         {"convert", "absent.obj", "out.obj"},
         "lumivane-assets: absent.obj: cannot be opened: No such file or directory\n"},
        {"a missing file to check",
         {"check", "absent.obj"},
         "lumivane-assets: absent.obj: cannot be opened: No such file or directory\n"},
    };
    for (const NoModelCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir.file("picture.png"), png);
        writeFile(dir.file("picture.tga"), tga);
        const ToolRun run = runTool(dir, c.args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, c.line);
        EXPECT_FALSE(fileExists(dir.file("out.obj")));
    }
}
