// lumivane_convert_here: convert of one model with the model library read in this process (the
// import child's own code, not locked down), for timing whole processes against the tool, which
// reads through the child:
//
//   lumivane_convert_here IN OUT.obj   what `lumivane-assets convert IN OUT.obj` does, import here
//
// Status 0 when OUT.obj was written. Built for the benchmarks only.

#include <cstdio>
#include <string>

#include "tools/convert.h"
#include "tools/textFile.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: lumivane_convert_here IN OUT.obj\n", stderr);
        return 2;
    }
    const std::string in = argv[1], out = argv[2];
    importedModel model;
    convertResult result;
    std::string error;
    if (!importModelFileHere(in, false, model, error) ||
        !convertImportedModel(in, model, convertOptions{}, result, error) ||
        !writeWholeFile(out, result.objText, error)) {
        std::fprintf(stderr, "lumivane_convert_here: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
