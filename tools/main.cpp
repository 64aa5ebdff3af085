// lumivane-assets: converts people's models and pictures into the files the program reads, and
// checks the program's data. Exit status 0 when all is well, 1 when something is not, 2 for a
// command line it does not understand.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "tools/assetCheck.h"
#include "tools/convert.h"
#include "tools/imageConvert.h"
#include "tools/textFile.h"
#include "tools/wrap.h"

namespace {

// The usage text goes to standard error after a refused command line and to standard output when
// help is asked for. Its ranges and defaults are typed by hand, while runConvert checks against
// constants such as kMinWrapDetail, so a change to one needs the same change to the other.
const char kUsage[] =
    "usage: lumivane-assets convert [OPTIONS] IN OUT.obj\n"
    "           a model (OBJ, glTF/GLB, FBX, STL, PLY, 3DS, Collada, ...) into the closed triangles the\n"
    "           program reads. Options:\n"
    "             --up x|y|z          the model's up axis (default y)\n"
    "             --rotate X Y Z      turn it, in degrees about x, then y, then z\n"
    "             --center            move the middle of its box to the origin\n"
    "             --scale-to SIZE     make its largest side SIZE long (2 suits both casters)\n"
    "             --floor             lay it out as the floor: 100 across, top at height -10, facing up\n"
    "             --wrap              always wrap it in a closed envelope\n"
    "             --wrap-detail N     the envelope's detail: N voxels across the model, 8 to 900 (default "
    "200)\n"
    "             --max-triangles N   simplify it to at most N triangles, still closed\n"
    "             --allow-open        write it even when it is not closed (its shadow leaks)\n"
    "             --flat-normals      made normals one per triangle\n"
    "             --smooth-angle DEG  made normals smoothed over faces meeting within DEG (default 45)\n"
    "             --texture-out T.tga also write the model's own diffuse texture as T.tga\n"
    "             --import-timeout SECS  give the model library SECS seconds to read it (default 60)\n"
    "             --allow-outside-files  read materials, textures and buffers it names outside its folder\n"
    "             --verbose           show what the model library prints while it reads\n"
    "       lumivane-assets convert-image [--background COLOR] IN OUT.tga\n"
    "           a TGA, PNG, JPEG, BMP or GIF image into an uncompressed power-of-two TGA\n"
    "           (COLOR as #rrggbb or r,g,b: alpha drawn over it, since the program shows it black)\n"
    "       lumivane-assets check [DIR|FILE]\n"
    "           whether the program reads the six files of DIR (default data/), or one file, and\n"
    "           whether the shadows will be right\n";

// Hands back the exit status as well as printing, so a caller refuses with a single return
// usage(...). An empty problem prints the usage text alone, as for a run with no command.
int usage(const std::string& problem) {
    if (!problem.empty()) std::fprintf(stderr, "lumivane-assets: %s\n", problem.c_str());
    std::fputs(kUsage, stderr);
    return 2;
}

// A number of the command line: "not a number", "out of range" or the value.
bool parseNumber(const std::string& option, const std::string& text, double& value, std::string& problem) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so a stale ERANGE would
    // make a good number look out of range.
    errno = 0;
    value = std::strtod(begin, &end);
    // The whole text must be used up: for "2x" end stops at the x, and for an empty text it stays
    // at begin. strtod accepts "nan", hence the separate test.
    if (end == begin || *end != '\0' || std::isnan(value)) {
        problem = option + ": \"" + text.substr(0, 40) + "\" is not a number";
        return false;
    }
    // The bound is that of float although value is a double, since the smoothing angle is narrowed
    // to float later. So 1e39 is refused, and so is "inf", which strtod reads without an error.
    if (errno == ERANGE || !std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) {
        problem = option + ": " + text.substr(0, 40) + " is out of range";
        return false;
    }
    return true;
}

// Takes plain digits only, without the signs, spaces and exponents that parseNumber lets through.
// value is written only on success.
bool parseCount(const std::string& option, const std::string& text, std::uint32_t& value,
                std::string& problem) {
    std::size_t i = 0;
    std::uint64_t n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        n = n * 10 + static_cast<std::uint64_t>(text[i] - '0');
        // Tested after each digit, so n is at most 4294967295 when the next digit comes and n * 10
        // + 9 cannot overflow 64 bits. 4294967295 itself passes; 4294967296 is out of range.
        if (n > std::numeric_limits<std::uint32_t>::max()) {
            problem = option + ": " + text.substr(0, 40) + " is out of range";
            return false;
        }
    }
    // i is 0 for an empty text or one such as "-5"; for "12a" the loop stops at 2 of 3 characters.
    if (i == 0 || i != text.size() || n == 0) {
        problem = option + " needs a whole number of at least 1";
        return false;
    }
    value = static_cast<std::uint32_t>(n);
    return true;
}

int runConvert(const std::vector<std::string>& args) {
    convertOptions options;
    std::string textureOut;
    std::vector<std::string> paths;
    std::string problem;
    // Must be called before an option reads args[++i], which has no bounds check of its own. With
    // --rotate at i = 0, 4 arguments are enough (0 + 3 < 4) and 3 are not. It does not look at
    // what the arguments hold, so a negative angle passes as a value.
    auto needs = [&](std::size_t i, std::size_t count, const std::string& what) {
        if (i + count < args.size()) return true;
        problem = args[i] + " needs " + what;
        return false;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        // This refers to the element, not the position, so a still names the option in messages
        // after ++i has moved on to its value.
        const std::string& a = args[i];
        double value = 0.0;
        if (a == "--center" || a == "--centre") {
            options.place.center = true;
        } else if (a == "--floor") {
            options.place.floor = true;
        } else if (a == "--allow-open") {
            options.allowOpen = true;
        } else if (a == "--wrap") {
            options.wrap = true;
        } else if (a == "--allow-outside-files") {
            options.import.allowOutsideFiles = true;
        } else if (a == "--verbose") {
            options.import.verbose = true;
        } else if (a == "--import-timeout") {
            if (!needs(i, 1, "a number of seconds")) return usage(problem);
            if (!parseNumber(a, args[++i], value, problem)) return usage(problem);
            if (!(value > 0.0) || value > kMaxImportTimeoutSeconds)
                return usage("--import-timeout needs a number of seconds above 0, at most " +
                             std::to_string(static_cast<int>(kMaxImportTimeoutSeconds)));
            options.import.timeoutSeconds = value;
        } else if (a == "--flat-normals") {
            options.write.flatNormals = true;
        } else if (a == "--up") {
            if (!needs(i, 1, "x, y or z")) return usage(problem);
            const std::string& axis = args[++i];
            if (axis == "x" || axis == "X")
                options.place.up = upAxis::x;
            else if (axis == "y" || axis == "Y")
                options.place.up = upAxis::y;
            else if (axis == "z" || axis == "Z")
                options.place.up = upAxis::z;
            else
                return usage("--up needs x, y or z, not \"" + axis.substr(0, 40) + "\"");
        } else if (a == "--rotate") {
            if (!needs(i, 3, "three angles in degrees")) return usage(problem);
            // i stays on the option while the values at i + 1 to i + 3 are read, and skips them
            // only afterwards. With --rotate at 0 the angles are arguments 1, 2 and 3, i becomes
            // 3, and the loop's own ++i goes on to 4.
            for (int axis = 0; axis < 3; ++axis)
                if (!parseNumber(a, args[i + 1 + axis], options.place.rotateDeg[axis], problem))
                    return usage(problem);
            options.place.rotate = true;
            i += 3;
        } else if (a == "--wrap-detail") {
            std::uint32_t detail = 0;
            if (!needs(i, 1, "a whole number of voxels")) return usage(problem);
            if (!parseCount(a, args[++i], detail, problem)) return usage(problem);
            // Both ends of the range are allowed. The upper one also keeps detail small enough for
            // the cast to int below.
            if (detail < kMinWrapDetail || detail > kMaxWrapDetail)
                return usage("--wrap-detail needs " + std::to_string(kMinWrapDetail) + " to " +
                             std::to_string(kMaxWrapDetail) + " voxels across the model");
            options.wrapDetail = static_cast<int>(detail);
        } else if (a == "--scale-to" || a == "--smooth-angle") {
            if (!needs(i, 1, "a positive number")) return usage(problem);
            if (!parseNumber(a, args[++i], value, problem)) return usage(problem);
            // Zero is refused for both options that share this branch; they differ only in where
            // the value is stored.
            if (!(value > 0.0)) return usage(a + " needs a positive number");
            if (a == "--scale-to")
                options.place.scaleTo = value;
            else
                options.write.smoothAngleDeg = static_cast<float>(value);
        } else if (a == "--max-triangles") {
            if (!needs(i, 1, "a whole number")) return usage(problem);
            if (!parseCount(a, args[++i], options.maxTriangles, problem)) return usage(problem);
        } else if (a == "--texture-out") {
            if (!needs(i, 1, "a file name")) return usage(problem);
            textureOut = args[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" is too short to get here and counts as a path. A file whose name begins
            // with a dash has to be given as ./-name.
            return usage("unknown option " + a);
        } else {
            paths.push_back(a);
        }
    }
    // Counted after the loop, so a bad option is reported ahead of a missing path. The first path
    // is the model, the second the output.
    if (paths.size() != 2) return usage("convert needs IN and OUT.obj");

    // A long stage says how far it is as it goes, among the report's lines on standard output:
    // standard error keeps to the one line of a refusal.
    options.progress = [](const std::string& line) {
        std::printf("lumivane-assets: %s\n", line.c_str());
        // Standard output is normally block buffered when it goes to a pipe or a file; without the
        // flush the progress lines could appear only after the stage they tell of.
        std::fflush(stdout);
    };
    convertResult result;
    std::string error;
    if (!convertModelFile(paths[0], options, result, error)) {
        std::fprintf(stderr, "lumivane-assets: %s\n", error.c_str());
        return 1;
    }
    // Printed before the write, so the findings are seen even when OUT.obj cannot be written.
    for (const finding& f : result.report.findings()) std::printf("%s\n", formatFinding(f).c_str());
    if (!writeWholeFile(paths[1], result.objText, error)) {
        std::fprintf(stderr, "lumivane-assets: %s\n", error.c_str());
        return 1;
    }
    const writeCounts& c = result.counts;
    // With --floor the last word is "a floor" whether or not the result is closed, and "(wrapped)"
    // is added only to a closed one.
    std::printf("wrote %s: %s, %s, %s, %s, %s\n", paths[1].c_str(),
                countOf(c.vertices, "vertex", "vertices").c_str(),
                countOf(c.texCoords, "texture coordinate", "texture coordinates").c_str(),
                countOf(c.normals, "normal", "normals").c_str(),
                countOf(c.triangles, "triangle", "triangles").c_str(),
                options.place.floor ? "a floor"
                : result.closed     ? (result.wrapped ? "closed (wrapped)" : "closed")
                                    : "open");
    if (result.hasTexture && textureOut.empty())
        std::printf("%s: it has a texture of its own, %s: --texture-out FILE.tga writes it\n",
                    paths[0].c_str(), result.textureSource.c_str());
    if (!textureOut.empty()) {
        std::string line;
        // This comes last, so when it fails OUT.obj has already been written, though the exit
        // status is 1. It gets the model's path and the import options, so the timeout and the
        // outside-files choice are passed on here too.
        if (!writeModelTexture(paths[0], textureOut, options.import, line, error)) {
            std::fprintf(stderr, "lumivane-assets: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s\n", line.c_str());
    }
    return 0;
}

// Bad arguments end in usage and status 2, a failed conversion in status 1. convertImageFile is
// given both paths and fills the report, which the lines after it only print.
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

// Status 1 has two causes: checkPath returns false and one line goes to standard error, or the
// check ran and counted errors, with findings and verdict on standard output. Warnings alone leave
// the status at 0.
int runCheck(const std::vector<std::string>& args) {
    if (args.size() > 1) return usage("check takes one directory or one file");
    // The default is relative to the directory the tool is run from.
    const std::string target = args.empty() ? "data" : args[0];
    checkSummary summary;
    std::string error;
    if (!checkPath(target, summary, error)) {
        std::fprintf(stderr, "lumivane-assets: %s\n", error.c_str());
        return 1;
    }
    for (const finding& f : summary.findings) std::printf("%s\n", formatFinding(f).c_str());
    std::printf("%s: %s, %s: %s\n", target.c_str(), countOf(summary.errors, "error", "errors").c_str(),
                countOf(summary.warnings, "warning", "warnings").c_str(), summary.verdict.c_str());
    return summary.errors == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage("");
    const std::string command = argv[1];
    // The test of argc above makes argv + 2 a valid start: with argc 2 both ends are equal and
    // args is empty. args[0] is thus the first argument after the command.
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
