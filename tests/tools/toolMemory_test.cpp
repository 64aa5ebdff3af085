// The tool's own memory cap, run as a user runs it. In a suite of its own that runs after the
// convert-image tests (a later file): they measure their children's peak memory over the whole
// test process, and this child's peak (a couple of GB before the cap refuses) would count against
// theirs when the tests run in one process.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/sanitizer.h"
#include "tests/tools/toolRun.h"

#ifndef LUMIVANE_UNDER_ASAN
// A damaged Collada box (a nameless accessor parameter, a stray byte among the indices) makes the
// model library ask for 18 GB. The tool's capped address space turns that into one line, quickly.
// Not under AddressSanitizer, which needs the address space and so runs uncapped.
TEST(ToolMemory, AFileAskingForGigabytesIsRefusedWithOneLine) {
    std::string dae =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
        "<asset><up_axis>Z_UP</up_axis></asset>\n"
        "<library_geometries><geometry id=\"box\"><mesh>\n"
        "<source id=\"p\"><float_array id=\"pa\" count=\"24\">-1 -1 -1 1 -1 -1 1 1 -1 -1 1 -1 -1 -1 1 1 -1 1 "
        "1 1 1 -1 1 1</float_array><technique_common><accessor source=\"#pa\" count=\"8\" "
        "stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/><param name=\"Z\" "
        "type=\"float\"/></accessor></technique_common></source>\n"
        "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>\n"
        "<triangles count=\"12\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 3 2 0 2 1 4 5 6 "
        "4 6 7 0 1 5 0 5 4 3 7 6 3 6 2 0 4 7 0 7 3 1 2 6 1 6 5</p></triangles>\n"
        "</mesh></geometry></library_geometries>\n"
        "<library_visual_scenes><visual_scene id=\"s\"><node id=\"n\"><matrix>2 0 0 0 0 1 0 0 0 0 1 3 0 0 0 "
        "1</matrix><instance_geometry url=\"#box\"/></node></visual_scene></library_visual_scenes>\n"
        "<scene><instance_visual_scene url=\"#s\"/></scene>\n"
        "</COLLADA>\n";
    const std::string name = "<param name=\"X\"";
    dae.replace(dae.find(name), name.size(), "<param pame=\"X\"");
    const std::string indices = "3 6 2 0 4 7";
    dae.replace(dae.find(indices), indices.size(),
                "3 6 2 0\xa0"
                "4 7");
    TempDir dir;
    writeFile(dir.file("box.dae"), dae);
    const ToolRun run = runTool(dir, {"convert", "box.dae", "out.obj"}, 120.0);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("box.dae: not enough memory to read it"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(fileExists(dir.file("out.obj")));
}
#endif
