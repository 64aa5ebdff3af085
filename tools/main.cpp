// lumivane-assets: checks the program's data files, and converts ordinary OBJ files and images
// into the forms the program reads. Exit status 0 when all is well, 1 when something is not,
// 2 for a command line it does not understand.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/assetCheck.h"
#include "tools/imageConvert.h"
#include "tools/objConvert.h"

namespace {

const char kUsage[] =
    "usage: lumivane-assets check [DIR]\n"
    "           whether the program reads the six files of DIR (default data/) and casts right shadows\n"
    "       lumivane-assets convert [--center] [--scale-to SIZE] [--flat-normals] [--smooth-angle DEG]\n"
    "                               [--floor] IN.obj OUT.obj\n"
    "           an ordinary OBJ file into the triangles the program reads (SIZE 2 suits the casters;\n"
    "           --floor for scene_floor.obj: faces up, flattest triangle first)\n"
    "       lumivane-assets convert-image [--background COLOR] IN OUT.tga\n"
    "           a TGA, PNG, JPEG, BMP or GIF image into an uncompressed power-of-two TGA\n"
    "           (COLOR as #rrggbb or r,g,b: alpha drawn over it, since the program shows it black)\n";

int usage(const std::string& problem) {
    if (!problem.empty()) std::fprintf(stderr, "lumivane-assets: %s\n", problem.c_str());
    std::fputs(kUsage, stderr);
    return 2;
}

bool parsePositive(const char* text, float& value) {
    char* end = nullptr;
    const double parsed = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(parsed > 0.0) || !std::isfinite(static_cast<float>(parsed)))
        return false;
    value = static_cast<float>(parsed);
    return true;
}

std::string count(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

int runCheck(const std::vector<std::string>& args) {
    if (args.size() > 1) return usage("check takes at most one directory");
    const std::string dir = args.empty() ? "data" : args[0];
    const checkSummary summary = checkAssets(dir);
    for (const finding& f : summary.findings) std::printf("%s\n", formatFinding(f).c_str());
    std::printf("%s: %s, %s: %s\n", dir.c_str(), count(summary.errors, "error", "errors").c_str(),
                count(summary.warnings, "warning", "warnings").c_str(),
                summary.errors == 0 ? "the program reads every file and its shadows will be right"
                                    : "fix the errors above");
    return summary.errors == 0 ? 0 : 1;
}

int runConvert(const std::vector<std::string>& args) {
    convertOptions options;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--center" || a == "--centre") {
            options.center = true;
        } else if (a == "--floor") {
            options.floor = true;
        } else if (a == "--flat-normals") {
            options.flatNormals = true;
        } else if (a == "--scale-to" || a == "--smooth-angle") {
            float value = 0.0f;
            if (i + 1 == args.size() || !parsePositive(args[i + 1].c_str(), value))
                return usage(a + " needs a positive number");
            (a == "--scale-to" ? options.scaleTo : options.smoothAngleDeg) = value;
            ++i;
        } else if (a.size() > 1 && a[0] == '-') {
            return usage("unknown option " + a);
        } else {
            paths.push_back(a);
        }
    }
    if (paths.size() != 2) return usage("convert needs IN.obj and OUT.obj");
    convertReport report;
    std::string error;
    if (!convertObjFile(paths[0], paths[1], options, report, error)) {
        std::fprintf(stderr, "lumivane-assets: %s\n", error.c_str());
        return 1;
    }
    for (const std::string& change : report.changes)
        std::printf("%s: changed: %s\n", paths[0].c_str(), change.c_str());
    for (const std::string& warning : report.warnings)
        std::printf("%s: warning: %s\n", paths[0].c_str(), warning.c_str());
    std::printf("wrote %s: %s, %s, %s, %s\n", paths[1].c_str(),
                count(report.vertexCount, "vertex", "vertices").c_str(),
                count(report.texCoordCount, "texture coordinate", "texture coordinates").c_str(),
                count(report.normalCount, "normal", "normals").c_str(),
                count(report.triangleCount, "triangle", "triangles").c_str());
    return 0;
}

int runConvertImage(const std::vector<std::string>& args) {
    imageConvertOptions options;
    std::string inPath, outPath, problem;
    if (!parseImageConvertArgs(args, options, inPath, outPath, problem)) return usage(problem);
    imageConvertReport report;
    std::string error;
    if (!convertImageFile(inPath, outPath, report, error, options)) {
        std::fprintf(stderr, "lumivane-assets: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: read %s\n", inPath.c_str(), report.source.c_str());
    for (const std::string& change : report.changes)
        std::printf("%s: changed: %s\n", inPath.c_str(), change.c_str());
    std::printf("wrote %s: uncompressed %d-bit TGA, %d x %d\n", outPath.c_str(), report.depth, report.width,
                report.height);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage("");
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "check") return runCheck(args);
    if (command == "convert") return runConvert(args);
    if (command == "convert-image") return runConvertImage(args);
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    return usage("unknown command " + command);
}
