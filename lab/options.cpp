/*
 * Turns the lab's command line into a filled labOptions, or into one line of error text.
 * parseLabOptions walks argv with getopt_long, whose table maps each long name to an id, and a
 * switch on that id stores a flag or path or hands the value to a small reader that checks its
 * range. Names of methods, views and paths are looked up in the lab's own tables, and names()
 * lists those tables for both the help text and the messages. Parsing stops at the first bad
 * value; rules that join two options are checked after the loop, so their order on the command
 * line is free. The parser drives getopt's global state, so two threads must not parse at once.
 */
#include "lab/options.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "lab/labModes.h"

namespace {

// Ids start at 1000, above every character code, so none can be taken for the '?' or ':' that
// getopt_long returns for trouble. A new option needs three things: an id here, a row in
// kLongOptions and a case in parseLabOptions; with no case it would fall to the default there and
// be reported as unknown.
enum optionId {
    kCube = 1000,
    kPyramid,
    kFloor,
    kTexture,
    kMethod,
    kView,
    kPath,
    kSplitWith,
    kClamp,
    kEyeInside,
    kTruth,
    kPaused,
    kHidePanel,
    kSize,
    kFrames,
    kScreenshot,
    kFixedClock,
    kPassTiming,
    kMapSize,
    kBias,
    kSlopeBias,
    kPcf,
    kLightSize,
    kJitter,
    kRays,
    kCompare,
    kCompareCsv,
    kComparePictures,
    kImportTimeout,
    kAllowOutsideFiles,
    kKeepPlacement,
    kVerbose,
    kHelp,
};

// A null third field makes getopt_long return the fourth, the id, instead of storing it somewhere.
// The all-zero last row ends the table and must stay last. getopt_long also takes any unambiguous
// beginning of a name: --pau means --paused, while --pa could be path, paused or pass-timing and
// is refused, so a new name can make a shorthand stop working. An exact name wins, which keeps
// --compare usable beside --compare-csv.
const option kLongOptions[] = {
    {"cube", required_argument, nullptr, kCube},
    {"pyramid", required_argument, nullptr, kPyramid},
    {"floor", required_argument, nullptr, kFloor},
    {"texture", required_argument, nullptr, kTexture},
    {"method", required_argument, nullptr, kMethod},
    {"view", required_argument, nullptr, kView},
    {"path", required_argument, nullptr, kPath},
    {"split-with", required_argument, nullptr, kSplitWith},
    {"clamp", no_argument, nullptr, kClamp},
    {"eye-inside", no_argument, nullptr, kEyeInside},
    {"truth", no_argument, nullptr, kTruth},
    {"paused", no_argument, nullptr, kPaused},
    {"hide-panel", no_argument, nullptr, kHidePanel},
    {"size", required_argument, nullptr, kSize},
    {"frames", required_argument, nullptr, kFrames},
    {"screenshot", required_argument, nullptr, kScreenshot},
    {"fixed-clock", required_argument, nullptr, kFixedClock},
    {"pass-timing", required_argument, nullptr, kPassTiming},
    {"map-size", required_argument, nullptr, kMapSize},
    {"bias", required_argument, nullptr, kBias},
    {"slope-bias", required_argument, nullptr, kSlopeBias},
    {"pcf", required_argument, nullptr, kPcf},
    {"light-size", required_argument, nullptr, kLightSize},
    {"jitter", required_argument, nullptr, kJitter},
    {"rays", required_argument, nullptr, kRays},
    {"compare", no_argument, nullptr, kCompare},
    {"compare-csv", required_argument, nullptr, kCompareCsv},
    {"compare-pictures", required_argument, nullptr, kComparePictures},
    {"import-timeout", required_argument, nullptr, kImportTimeout},
    {"allow-outside-files", no_argument, nullptr, kAllowOutsideFiles},
    {"keep-placement", no_argument, nullptr, kKeepPlacement},
    {"verbose", no_argument, nullptr, kVerbose},
    {"help", no_argument, nullptr, kHelp},
    {nullptr, 0, nullptr, 0},
};

// A whole decimal integer from 1 to `most`; nothing after it.
bool readCount(const char* text, long most, int& value) {
    // strtol sets errno on overflow but does not clear it on success, so an old error left there
    // would make a good number look refused.
    errno = 0;
    char* end = nullptr;
    const long read = std::strtol(text, &end, 10);
    // end == text means no digits were read, and a character left at end means something follows
    // them: "12x" stops at the x and is refused. `most` must fit an int, since this test is what
    // makes the cast below exact. On refusal `value` keeps what it had.
    if (errno != 0 || end == text || *end != '\0' || read < 1 || read > most) return false;
    value = static_cast<int>(read);
    return true;
}

// "WxH", each side 1 to 8192.
bool readSize(const char* text, int& width, int& height) {
    // Splits at the first x: "800x600" gives "800" and "600". With "800x600x2" the second part is
    // "600x2", which readCount refuses for its tail, and "x600" fails on the empty width.
    const char* x = std::strchr(text, 'x');
    if (x == nullptr) return false;
    // The width needs a copy of its own because readCount insists that the number runs to the end
    // of its string; the height already ends where the argument does.
    const std::string w(text, x);
    return readCount(w.c_str(), 8192, width) && readCount(x + 1, 8192, height);
}

// A finite decimal above 0 and up to `most`, with nothing after it. Zero is refused because a
// fixed clock of 0 means that none was asked for; the default limit is an hour, and
// --import-timeout passes a day instead.
bool readSeconds(const char* text, double& seconds, double most = 3600.0) {
    errno = 0;
    char* end = nullptr;
    const double read = std::strtod(text, &end);
    // strtod also reads "nan" and "inf". A NaN answers false to both range comparisons, so without
    // isfinite it would get through.
    if (errno != 0 || end == text || *end != '\0' || !std::isfinite(read) || read <= 0.0 || read > most)
        return false;
    seconds = read;
    return true;
}

// A finite decimal from 0 to `most`; nothing after it.
bool readAmount(const char* text, double most, float& value) {
    errno = 0;
    char* end = nullptr;
    const double read = std::strtod(text, &end);
    // Differs from readSeconds in letting 0 through, which is a real setting here: no bias, or a
    // light that is a point. The range is tested on the double, before it is narrowed to float.
    if (errno != 0 || end == text || *end != '\0' || !std::isfinite(read) || read < 0.0 || read > most)
        return false;
    value = static_cast<float>(read);
    return true;
}

// Which of the lab's tables names() reads.
enum class nameList { views, methods, paths };

// The names of one table joined as "a, b, c", in table order. Because the help and the refusals
// both call it, a row added to a table appears in both without a change here.
std::string names(nameList which) {
    std::size_t count = which == nameList::views ? kLabViewCount : kLabPathCount;
    // For methods, labMethods sets `count` itself, replacing the path count that the line above
    // put there; for views and paths the pointer stays null and is not read.
    const labMethod* methods = which == nameList::methods ? labMethods(count) : nullptr;
    std::string list;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) list += ", ";
        list += which == nameList::views     ? kLabViews[i].name
                : which == nameList::methods ? methods[i].name
                                             : kLabPaths[i].name;
    }
    return list;
}

}  // namespace

// Builds the text afresh at each call, with the three name lists spliced in from the tables. The
// numbers are typed by hand: a changed limit or default has to be changed here, in the parser's
// check and message, and where labOptions or the settings it holds set the default.
std::string labUsage() {
    return "Usage: lumivane-lab [OPTION]...\n"
           "Draws the demo's scene and takes its shadows apart. Run from a directory holding data/.\n"
           "\n"
           "  --cube FILE          both cubes from FILE (any model lumivane-assets convert reads)\n"
           "  --pyramid FILE       both pyramids from FILE\n"
           "  --floor FILE         the floor from FILE; its first triangle gives the shadow plane\n"
           "  --keep-placement     a cube or pyramid model keeps its own place and size (by default it is\n"
           "                       placed as convert --center --scale-to 2 places it, to fit the orbit)\n"
           "  --texture SLOT=FILE  a picture for SLOT: ceiling (floor and cubes), cube (pyramids), env\n"
           "  --method NAME        how the stencil counts shadows: " +
           names(nameList::methods) +
           "\n"
           "  --view NAME          what is shown: " +
           names(nameList::views) +
           "\n"
           "  --path NAME          how the scene and its volumes are drawn: " +
           names(nameList::paths) +
           "\n"
           "  --split-with NAME    the method of the split view's right half (default ray-traced)\n"
           "  --clamp              clamping stencil operations (GL_INCR, GL_DECR) instead of the demo's:\n"
           "                       counts stop at 0 and 255, and behind a dense mesh the shadow then\n"
           "                       comes out wrong where the demo's frame has it right\n"
           "  --eye-inside         put the eye inside a cube's shadow volume (with --frames: in the last)\n"
           "  --paused             start with the motion stopped\n"
           "  --hide-panel         start with the panel hidden\n"
           "  --size WxH           the scene's size (default 800x600); the panel lies beside it\n"
           "  --frames N           draw N frames, then exit (status 1 when a file given was not used)\n"
           "  --screenshot FILE    with --frames: save the last frame as a PNG picture\n"
           "  --truth              with --frames: ray-cast the last frame, paint where the stencil\n"
           "                       disagrees in magenta and print the agreement\n"
           "  --fixed-clock SECS   every clock reading advances by SECS: the motion and the statistics\n"
           "                       come out the same in every run\n"
           "  --pass-timing MODE   how each pass is timed: queries (GL timer queries where the GL has\n"
           "                       them, else glFinish; the default), finish (glFinish around each), off\n"
           "  --map-size N         the shadow map's faces, N x N texels: a power of two, 256 to 4096\n"
           "                       (default 2048)\n"
           "  --bias D             the shadow map's constant bias, scene units (default 0.02)\n"
           "  --slope-bias K       its slope bias, texels times the tangent of the light's angle (default "
           "2)\n"
           "  --pcf N              its filter: N x N samples, N odd from 1 (none, the default) to 7\n"
           "  --light-size S       the side of the square light of the soft methods, 0 (a point, the\n"
           "                       default) to 20 scene units\n"
           "  --jitter N           light points of the jittered volumes, 1 to 256 (default 16)\n"
           "  --rays K             rays a pixel of the soft ray tracing, 1 to 1024 (default 16)\n"
           "  --compare            with --frames N: every method draws the same N frames, its last one is\n"
           "                       judged by the ray-cast truth; prints a Markdown table, then exits\n"
           "  --compare-csv FILE   with --compare: the table as CSV in FILE too\n"
           "  --compare-pictures DIR  with --compare: each method's picture and error picture in DIR\n"
           "  --import-timeout SECS  give the model library SECS seconds to read a model (default 60)\n"
           "  --allow-outside-files  read materials, textures and buffers a model names outside its folder\n"
           "  --verbose            show what the model library prints while it reads\n"
           "  --help               this text\n"
           "\n"
           "Keys: Space pause, . step one frame, V next view, M next method, D next draw path,\n"
           "E eye inside a cube's shadow volume, T truth check, R reset the view, H hide the panel,\n"
           "P save a PNG screenshot, O open a model (its path typed in the panel), Esc quit.\n"
           "ALT+mouse moves the view as in the demo. A model in place is read again when its file\n"
           "is saved.\n";
}

// Options are stored as they are met, so a repeated one replaces the earlier value, except
// --texture, which adds to a list. After a return of bad, `options` may be partly filled and only
// `error` is of use. Fields that are not named on the command line keep what the caller passed in.
parseResult parseLabOptions(int argc, char** argv, labOptions& options, std::string& error) {
    optind = 0;  // GNU: start afresh, so the parser can be called more than once
    // Keeps getopt from printing messages of its own; the caller gets the one line in `error`
    // instead.
    opterr = 0;
    for (;;) {
        // The short option string is a lone colon: there are no short options, and the leading
        // colon makes a missing value come back as ':' rather than '?', so the default case can
        // tell the two apart.
        const int id = getopt_long(argc, argv, ":", kLongOptions, nullptr);
        if (id == -1) break;
        // Null for the options declared with no_argument, so only cases whose table row says
        // required_argument may read it.
        const char* value = optarg;
        switch (id) {
            // Paths are stored as given; whether the file exists or can be read is not looked at
            // during parsing.
            case kCube:
                options.cubePath = value;
                break;
            case kPyramid:
                options.pyramidPath = value;
                break;
            case kFloor:
                options.floorPath = value;
                break;
            case kTexture: {
                // Only the first '=' divides, so a file name may contain more: "cube=a=b.png"
                // gives slot cube and file a=b.png. The form --texture=cube=a.png works too, since
                // getopt_long has already cut at its own first '='. "cube=" is refused for its
                // empty file name.
                const char* equals = std::strchr(value, '=');
                const std::string slot = equals != nullptr ? std::string(value, equals) : std::string();
                if (equals == nullptr || equals[1] == '\0' ||
                    (slot != "ceiling" && slot != "cube" && slot != "env")) {
                    error = std::string("--texture '") + value +
                            "': expected SLOT=FILE with SLOT ceiling, cube or env";
                    return parseResult::bad;
                }
                options.textures.push_back({slot, equals + 1});
                break;
            }
            case kMethod:
                // The field receives an index into the method table, not the name, so the order of
                // that table must not change between parsing and use.
                if (!findMethod(value, options.method)) {
                    error = std::string("--method '") + value + "': not one of " + names(nameList::methods);
                    return parseResult::bad;
                }
                break;
            case kView:
                if (!findView(value, options.view)) {
                    error = std::string("--view '") + value + "': not one of " + names(nameList::views);
                    return parseResult::bad;
                }
                break;
            case kPath:
                if (!findPath(value, options.path)) {
                    error = std::string("--path '") + value + "': not one of " + names(nameList::paths);
                    return parseResult::bad;
                }
                break;
            case kSplitWith:
                if (!findMethod(value, options.splitWith)) {
                    error =
                        std::string("--split-with '") + value + "': not one of " + names(nameList::methods);
                    return parseResult::bad;
                }
                break;
            case kClamp:
                options.clamping = true;
                break;
            case kEyeInside:
                options.eyeInside = true;
                break;
            case kTruth:
                options.truth = true;
                break;
            case kPaused:
                options.paused = true;
                break;
            case kHidePanel:
                options.hidePanel = true;
                break;
            case kSize:
                if (!readSize(value, options.width, options.height)) {
                    error = std::string("--size '") + value + "': expected WxH, each from 1 to 8192";
                    return parseResult::bad;
                }
                break;
            case kFrames:
                // The count starts at 1, so a value of 0 in options.frames can only mean that the
                // option was not given. The checks after the loop rely on this.
                if (!readCount(value, 1000000, options.frames)) {
                    error =
                        std::string("--frames '") + value + "': expected a whole number from 1 to 1000000";
                    return parseResult::bad;
                }
                break;
            case kScreenshot:
                options.screenshot = value;
                break;
            case kFixedClock:
                if (!readSeconds(value, options.fixedClockSeconds)) {
                    error =
                        std::string("--fixed-clock '") + value + "': expected seconds above 0, at most 3600";
                    return parseResult::bad;
                }
                break;
            // The braces are needed: `mode` is initialised inside the case, and C++ does not let
            // the jump to a later label pass over that.
            case kPassTiming: {
                const std::string mode = value;
                if (mode == "queries") {
                    options.passTiming = passTimingMode::queries;
                } else if (mode == "finish") {
                    options.passTiming = passTimingMode::finish;
                } else if (mode == "off") {
                    options.passTiming = passTimingMode::off;
                } else {
                    error = "--pass-timing '" + mode + "': not one of queries, finish, off";
                    return parseResult::bad;
                }
                break;
            }
            case kMapSize: {
                int size = 0;
                // A power of two has a single bit set, so taking away 1 leaves no bit in common:
                // 2048 & 2047 is 0, while 3000 & 2999 is 2992. The local `size` keeps a refused
                // number out of the settings, and readCount stands first because the other two
                // tests read what it wrote.
                if (!readCount(value, kShadowMapMaxSize, size) || size < kShadowMapMinSize ||
                    (size & (size - 1)) != 0) {
                    error =
                        std::string("--map-size '") + value + "': expected a power of two from 256 to 4096";
                    return parseResult::bad;
                }
                options.families.map.size = size;
                break;
            }
            case kBias:
            case kSlopeBias:
                // Both options share a range and differ only in the target. The conditional picks
                // the field itself, not a copy, because both sides are floats of the same kind, so
                // readAmount writes straight into it.
                if (!readAmount(
                        value, 100.0,
                        id == kBias ? options.families.map.constantBias : options.families.map.slopeBias)) {
                    error = std::string(id == kBias ? "--bias '" : "--slope-bias '") + value +
                            "': expected a number from 0 to 100";
                    return parseResult::bad;
                }
                break;
            case kPcf:
                // An even number such as 4 passes readCount, is stored and is then refused by the
                // remainder test; that does no harm, as parsing ends there. The panel keeps the
                // size odd as well, by setting it to 2k + 1.
                if (!readCount(value, kShadowMapMaxKernel, options.families.map.pcfKernel) ||
                    options.families.map.pcfKernel % 2 == 0) {
                    error = std::string("--pcf '") + value + "': expected 1, 3, 5 or 7";
                    return parseResult::bad;
                }
                break;
            case kLightSize:
                // This limit and the two below are wider than the panel's sliders, which end at 8
                // units, 64 lights and 64 rays.
                if (!readAmount(value, 20.0, options.families.lightSide)) {
                    error = std::string("--light-size '") + value + "': expected a number from 0 to 20";
                    return parseResult::bad;
                }
                break;
            case kJitter:
                if (!readCount(value, 256, options.families.jitterCount)) {
                    error = std::string("--jitter '") + value + "': expected a whole number from 1 to 256";
                    return parseResult::bad;
                }
                break;
            case kRays:
                if (!readCount(value, 1024, options.families.raySamples)) {
                    error = std::string("--rays '") + value + "': expected a whole number from 1 to 1024";
                    return parseResult::bad;
                }
                break;
            case kCompare:
                options.compare = true;
                break;
            case kCompareCsv:
                options.compareCsv = value;
                break;
            case kComparePictures:
                options.comparePictures = value;
                break;
            case kImportTimeout:
                if (!readSeconds(value, options.importTimeoutSeconds, 86400.0)) {
                    error = std::string("--import-timeout '") + value +
                            "': expected seconds above 0, at most 86400";
                    return parseResult::bad;
                }
                break;
            case kAllowOutsideFiles:
                options.allowOutsideFiles = true;
                break;
            case kKeepPlacement:
                options.keepPlacement = true;
                break;
            case kVerbose:
                options.verbose = true;
                break;
            // Returns at once, so what follows --help is not examined, nor are the checks after
            // the loop. A bad option before it still wins: "--frames 0 --help" is an error,
            // "--help --frames 0" shows the help.
            case kHelp:
                return parseResult::help;
            default: {
                // optind has moved past the word getopt could not use.
                const char* word = optind > 0 && optind <= argc ? argv[optind - 1] : "?";
                // A ':' means the value is missing, as when --frames is the last word. The rest
                // arrive as '?': an unknown name, a shorthand that fits several options, or a
                // value given to a flag, as in --clamp=1.
                if (id == ':')
                    error = std::string("option '") + word + "' needs a value";
                else
                    error = std::string("unknown or incomplete option '") + word + "'";
                return parseResult::bad;
            }
        }
    }
    // GNU getopt moves words that are not options behind the others as it goes, so after the loop
    // optind stands at the first of them. "foo --paused" is therefore refused by naming foo,
    // although it came first.
    if (optind < argc) {
        error = std::string("unexpected argument '") + argv[optind] + "'";
        return parseResult::bad;
    }
    // The checks from here on wait until every option is read, so "--screenshot a.png --frames 5"
    // is as good as the reverse order.
    if (!options.screenshot.empty() && options.frames == 0) {
        error = "--screenshot needs --frames N";
        return parseResult::bad;
    }
    if (options.compare && options.frames == 0) {
        error = "--compare needs --frames N";
        return parseResult::bad;
    }
    // When both the table and the pictures are asked for without --compare, the message names
    // --compare-csv. With --compare present but no frame count, the check above has already
    // answered.
    if ((!options.compareCsv.empty() || !options.comparePictures.empty()) && !options.compare) {
        error = std::string(options.compareCsv.empty() ? "--compare-pictures" : "--compare-csv") +
                " needs --compare";
        return parseResult::bad;
    }
    if (options.truth && options.frames == 0) {
        error = "--truth needs --frames N";
        return parseResult::bad;
    }
    return parseResult::run;
}
