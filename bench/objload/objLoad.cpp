// lumivane_objload: one OBJ load in a fresh process, as the program does it at start-up, for
// timing whole processes side by side (the load against its baseline, in turn):
//
//   lumivane_objload grid N FILE     writes the benchmark grid of 2 N^2 faces (N = 707: 1M faces)
//   lumivane_objload load FILE       objFile::load once; status 0 when the mesh loaded
//   lumivane_objload baseline FILE   maps the file, counts its words and touches the exact arrays
//                                    (bench/objLoadBaseline.h); status 0 when it read words

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/objLoadBaseline.h"

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "grid" && argc == 4) {
        const std::string text = objbench::gridObj(std::atoi(argv[2]));
        std::ofstream out(argv[3], std::ios::binary);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        return out ? 0 : 1;
    }
    if (mode == "load" && argc == 3) {
        objFile mesh;
        return mesh.load(argv[2]) && mesh.faceCount > 0 ? 0 : 1;
    }
    if (mode == "baseline" && argc == 3) return objbench::baselineLoad(argv[2]) > 0 ? 0 : 1;
    std::fputs("usage: lumivane_objload grid N FILE | load FILE | baseline FILE\n", stderr);
    return 2;
}
