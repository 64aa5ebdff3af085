// The lab's command line: what each option sets, and the one line a bad one gets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lab/labViews.h"
#include "lab/options.h"

namespace {

// Runs parseLabOptions on word lists built in the test, starting no process and no window, and
// checks the result it returns, the labOptions it fills and the error text. The parse helper puts
// a program name in front and lays the words out as main would receive them. The tests then either
// read the fields after a run result or walk a table of bad command lines and match how each error
// starts. Each call gets a labOptions of its own, so no setting carries over. The last test is
// apart from this: it checks the colours of the stencil view's ramp.
parseResult parse(std::vector<std::string> words, labOptions& options, std::string& error) {
    words.insert(words.begin(), "lumivane-lab");
    std::vector<char*> argv;
    // The pointers lead into the strings of words, so the program name has to be inserted before
    // this loop: growing the vector afterwards could move the strings and leave argv dangling.
    // They end with this call, when words is destroyed.
    for (std::string& w : words) argv.push_back(w.data());
    // A closing null, as main's argv has. The count passed on is words.size(), which leaves it
    // out: an empty list gives a count of 1, the program name alone.
    argv.push_back(nullptr);
    return parseLabOptions(static_cast<int>(words.size()), argv.data(), options, error);
}

struct BadCase {
    const char* name;
    std::vector<std::string> words;
    // Only the beginning of the expected message, so a row can stop after the option and its value
    // and leave the rest of the wording free.
    const char* errorStart;
};

// Most rows break one rule each. 8192 and 128 are both powers of two, so only the range can refuse
// them, while 1000 lies between them and fails for not being a power of two. The rows with "needs"
// hold well-formed options that lack a companion option.
const BadCase kBadCases[] = {
    {"unknown option", {"--colour", "red"}, "unknown or incomplete option '--colour'"},
    {"value missing at the end", {"--frames"}, "option '--frames' needs a value"},
    {"size without x", {"--size", "800"}, "--size '800'"},
    {"size of zero", {"--size", "0x600"}, "--size '0x600'"},
    {"frames not a number", {"--frames", "ten"}, "--frames 'ten'"},
    {"frames with trailing junk", {"--frames", "10s"}, "--frames '10s'"},
    {"unknown view", {"--view", "wireframe"}, "--view 'wireframe': not one of frame, volumes"},
    {"unknown method", {"--method", "magic"}, "--method 'magic': not one of demo, silhouette, depth-fail"},
    {"unknown split method", {"--split-with", "truth"}, "--split-with 'truth': not one of demo, silhouette"},
    {"unknown draw path", {"--path", "lists"}, "--path 'lists': not one of immediate, vertex-arrays"},
    {"texture without slot", {"--texture", "a.png"}, "--texture 'a.png'"},
    {"texture of unknown slot", {"--texture", "sky=a.png"}, "--texture 'sky=a.png'"},
    {"texture without file", {"--texture", "cube="}, "--texture 'cube='"},
    {"clock of no time", {"--fixed-clock", "0"}, "--fixed-clock '0'"},
    {"screenshot without frames", {"--screenshot", "a.png"}, "--screenshot needs --frames N"},
    {"stray word", {"model.obj"}, "unexpected argument 'model.obj'"},
    {"unknown pass timing", {"--pass-timing", "cpu"}, "--pass-timing 'cpu': not one of queries, finish, off"},
    {"map size not a power of two", {"--map-size", "1000"}, "--map-size '1000'"},
    {"map size past the largest", {"--map-size", "8192"}, "--map-size '8192'"},
    {"map size below the smallest", {"--map-size", "128"}, "--map-size '128'"},
    {"negative bias", {"--bias", "-0.1"}, "--bias '-0.1'"},
    {"slope bias not a number", {"--slope-bias", "nan"}, "--slope-bias 'nan'"},
    {"even filter", {"--pcf", "4"}, "--pcf '4'"},
    {"light past the largest", {"--light-size", "21"}, "--light-size '21'"},
    {"no jittered light", {"--jitter", "0"}, "--jitter '0'"},
    {"too many rays", {"--rays", "2000"}, "--rays '2000'"},
    {"compare without frames", {"--compare"}, "--compare needs --frames N"},
    {"csv without compare", {"--frames", "2", "--compare-csv", "a.csv"}, "--compare-csv needs --compare"},
    {"pictures without compare",
     {"--frames", "2", "--compare-pictures", "."},
     "--compare-pictures needs --compare"},
};

}  // namespace

// In --texture=env=e.tga the first equals sign ends the option's name and the second parts the
// slot from the path.
TEST(labOptions, EachOptionSetsWhatItNamesInBothSpellings) {
    labOptions options;
    std::string error;
    ASSERT_EQ(parse({"--cube",
                     "a.obj",
                     "--pyramid=b.obj",
                     "--floor",
                     "c.obj",
                     "--texture",
                     "cube=d.png",
                     "--texture=env=e.tga",
                     "--view=stencil",
                     "--method",
                     "depth-fail",
                     "--path",
                     "vertex-arrays",
                     "--split-with=pcss",
                     "--clamp",
                     "--paused",
                     "--hide-panel",
                     "--size=1024x768",
                     "--frames",
                     "3",
                     "--screenshot=s.png",
                     "--fixed-clock",
                     "0.5",
                     "--pass-timing",
                     "finish"},
                    options, error),
              parseResult::run)
        << error;
    EXPECT_EQ(options.cubePath, "a.obj");
    EXPECT_EQ(options.pyramidPath, "b.obj");
    EXPECT_EQ(options.floorPath, "c.obj");
    // An assertion, since the lines below index both entries. They are expected in command-line
    // order.
    ASSERT_EQ(options.textures.size(), 2u);
    EXPECT_EQ(options.textures[0].slot, "cube");
    EXPECT_EQ(options.textures[0].path, "d.png");
    EXPECT_EQ(options.textures[1].slot, "env");
    EXPECT_EQ(options.textures[1].path, "e.tga");
    // View, method and path are stored as positions counted from 0: demo, silhouette, depth-fail
    // makes depth-fail 2. Reordering one of those lists means changing these numbers too.
    EXPECT_EQ(options.view, 2u);
    EXPECT_EQ(options.method, 2u);
    EXPECT_EQ(options.path, 1u);
    // Looked up by name, so this check holds wherever pcss stands in the list of methods.
    std::size_t pcss = 0;
    ASSERT_TRUE(findMethod("pcss", pcss));
    EXPECT_EQ(options.splitWith, pcss);
    EXPECT_TRUE(options.clamping);
    EXPECT_TRUE(options.paused);
    EXPECT_TRUE(options.hidePanel);
    EXPECT_EQ(options.width, 1024);
    EXPECT_EQ(options.height, 768);
    EXPECT_EQ(options.frames, 3);
    EXPECT_EQ(options.screenshot, "s.png");
    EXPECT_DOUBLE_EQ(options.fixedClockSeconds, 0.5);
    EXPECT_EQ(options.passTiming, passTimingMode::finish);
}

TEST(labOptions, TheFamiliesOptionsSetTheirSettings) {
    labOptions options;
    std::string error;
    ASSERT_EQ(parse({"--map-size", "512", "--bias=0.5", "--slope-bias", "0", "--pcf", "7", "--light-size",
                     "2.5", "--jitter", "32", "--rays=64", "--compare", "--frames", "4", "--compare-csv",
                     "t.csv", "--compare-pictures", "out"},
                    options, error),
              parseResult::run)
        << error;
    EXPECT_EQ(options.families.map.size, 512);
    EXPECT_FLOAT_EQ(options.families.map.constantBias, 0.5f);
    // Zero is accepted as a setting here, whereas the table of bad cases has a negative bias
    // refused.
    EXPECT_FLOAT_EQ(options.families.map.slopeBias, 0.0f);
    EXPECT_EQ(options.families.map.pcfKernel, 7);
    EXPECT_FLOAT_EQ(options.families.lightSide, 2.5f);
    EXPECT_EQ(options.families.jitterCount, 32);
    EXPECT_EQ(options.families.raySamples, 64);
    EXPECT_TRUE(options.compare);
    EXPECT_EQ(options.compareCsv, "t.csv");
    EXPECT_EQ(options.comparePictures, "out");
    // Without them, the defaults the tests of the families hold to.
    labOptions defaults;
    ASSERT_EQ(parse({}, defaults, error), parseResult::run);
    EXPECT_EQ(defaults.families.map.size, 2048);
    EXPECT_EQ(defaults.families.lightSide, 0.0f);
    std::size_t rayTraced = 0;
    ASSERT_TRUE(findMethod("ray-traced", rayTraced));
    EXPECT_EQ(defaults.splitWith, rayTraced) << "the split shows the truth's own answer unless asked";
}

// The valid --frames 2 comes first, so help has to win over options already read.
TEST(labOptions, HelpWinsAndNamesEveryOption) {
    labOptions options;
    std::string error;
    EXPECT_EQ(parse({"--frames", "2", "--help"}, options, error), parseResult::help);
    // This list is kept by hand: a new option is checked against the usage text only once it is
    // added here.
    for (const char* name :
         {"--cube",   "--pyramid",    "--floor",       "--texture",          "--method",
          "--view",   "--path",       "--clamp",       "--paused",           "--size",
          "--frames", "--screenshot", "--fixed-clock", "--pass-timing",      "--map-size",
          "--bias",   "--slope-bias", "--pcf",         "--light-size",       "--jitter",
          "--rays",   "--compare",    "--compare-csv", "--compare-pictures", "--split-with"})
        EXPECT_NE(labUsage().find(name), std::string::npos) << name;
}

TEST(labOptions, BadInputIsRefusedWithOneLineNamingIt) {
    for (const BadCase& c : kBadCases) {
        // Fresh for each row. The row with --compare alone comes just before the one that expects
        // --compare to be missing, and a flag left over from it could satisfy that check.
        labOptions options;
        std::string error;
        EXPECT_EQ(parse(c.words, options, error), parseResult::bad) << c.name;
        // rfind with position 0 can match only at the very start, so 0 means the message begins
        // with errorStart and anything else gives npos.
        EXPECT_EQ(error.rfind(c.errorStart, 0), 0u) << c.name << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.name;
    }
}

// The level 128 stands for no volume entered: 129 and 130 are one and two walls deeper, 127 one
// below. The checks compare channels with each other, not with fixed colours, so the shades may be
// retuned as long as these relations hold.
TEST(LabStencilRamp, OutsideInsideAndBelowZeroLookApart) {
    unsigned char outside[3], once[3], twice[3], below[3];
    stencilRampColour(128, outside);
    stencilRampColour(129, once);
    stencilRampColour(130, twice);
    stencilRampColour(127, below);
    EXPECT_TRUE(outside[0] == outside[1] && outside[1] == outside[2]) << "outside is grey";
    EXPECT_GT(once[0], once[2]);  // warm inside a volume
    // Copied into vectors because comparing the arrays themselves would compare their addresses;
    // as int, the channels print as numbers when the check fails.
    EXPECT_NE(std::vector<int>(once, once + 3), std::vector<int>(twice, twice + 3));
    EXPECT_GT(below[2], below[0]);  // blue where more walls were left than entered
}
