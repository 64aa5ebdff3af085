// The real program after a pause: hidden (its window unmapped, while freeglut goes on calling idle)
// and stopped (SIGSTOP, as a suspend or a debugger does). The statistics are read off the window
// with the program's own glyph table.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "app/font.h"
#include "tests/support/demoRun.h"

namespace {

constexpr double kWaitSeconds = 60.0;

struct TextColour {
    std::uint8_t r, g, b;
};
constexpr TextColour kWhite{255, 255, 255};

// The text drawn with the built-in font in `colour`, its first glyph's cell at (x, bottom) in
// window pixels from the top left (the overlay's raster position: the cell rises from there). At
// each pen position the glyph taken is the one whose ink is exactly the pixels of that colour
// within its advance, the inkiest when several are; the text ends where nothing more is lit.
std::string readText(const RgbImage& image, int x, int bottom, TextColour colour) {
    auto lit = [&](int px, int row) {
        const int py = bottom - 1 - row;  // glyph rows count up from the bottom of the cell
        if (px < 0 || py < 0 || px >= image.width || py >= image.height) return false;
        const std::uint8_t* p = image.at(px, py);
        return p[0] == colour.r && p[1] == colour.g && p[2] == colour.b;
    };
    auto anyLit = [&](int from, int to) {
        for (int px = from; px < to; ++px)
            for (int row = 0; row < kGlyphHeight; ++row)
                if (lit(px, row)) return true;
        return false;
    };
    std::string text;
    int pen = x;
    while (pen < image.width && anyLit(pen, pen + 2 * kGlyphWidth)) {
        int best = -1, bestInk = -1;
        for (int index = 0; index + kFirstGlyph < kLastGlyph; ++index) {
            const int advance = kGlyphWidth - glyphTrim[index];
            bool same = true;
            int ink = 0;
            for (int col = 0; same && col < std::max(advance, kGlyphWidth); ++col)
                for (int row = 0; same && row < kGlyphHeight; ++row) {
                    const bool on = col < kGlyphWidth && ((glyphBitmaps[index][row] >> (7 - col)) & 1) != 0;
                    ink += on;
                    // Past the advance the next glyph begins: only the glyph's own ink is compared there.
                    if (col < advance ? lit(pen + col, row) != on : on && !lit(pen + col, row)) same = false;
                }
            if (same && ink > bestInk) best = index, bestInk = ink;
        }
        if (best < 0) return text + "<?>";
        text += static_cast<char>(best + kFirstGlyph);
        pen += kGlyphWidth - glyphTrim[best];
    }
    return text;
}

// The average frames per second of the third statistics line; a negative value when it cannot be
// read (no frame with statistics yet).
double averageFps(const RgbImage& image, std::string* line = nullptr) {
    const std::string text = readText(image, 5, 32, kWhite);
    if (line != nullptr) *line = text;
    double average = 0.0, last = 0.0;
    if (std::sscanf(text.c_str(), "Average fps: %lf : Last Frame : %lf", &average, &last) != 2) return -1.0;
    return average;
}

void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Waits until the overlay shows an average of drawn frames (not the 0.0001 of a fresh reshape).
double waitForAverageFps(DemoRun& run) {
    const double deadline = monotonicSeconds() + kWaitSeconds;
    for (;;) {
        const double fps = averageFps(run.x().grab(run.window()));
        if (fps > 0.01 || monotonicSeconds() > deadline) return fps;
        sleepFor(0.05);
    }
}

// A stopped child is continued whatever way the test leaves, so it can be closed and reaped.
struct ContinueOnExit {
    pid_t pid;
    ~ContinueOnExit() { kill(pid, SIGCONT); }
};

}  // namespace

// Hidden for three seconds, the program draws nothing while idle goes on being called. Shown again,
// the average is that of the frames drawn: counted, a hidden second's hundreds of thousands of idle
// calls would raise it as far and make every step of the motion as short.
TEST(Pauses, AfterTheWindowIsHiddenTheAverageIsAsBeforeAndItDrawsOn) {
    DemoSandbox sandbox;
    DemoRun run(sandbox.path());
    ASSERT_TRUE(run.serverOk());
    const Window window = run.waitForWindow(kWaitSeconds);
    ASSERT_NE(window, 0u) << run.standardError();
    ASSERT_GT(waitForAverageFps(run), 0.01);
    sleepFor(1.0);
    std::string line;
    const double before = averageFps(run.x().grab(window), &line);
    ASSERT_GT(before, 0.01) << line;

    const std::string id = std::to_string(window);
    ASSERT_TRUE(xdotool(run.display(), "windowunmap --sync " + id));
    sleepFor(3.0);
    ASSERT_TRUE(xdotool(run.display(), "windowmap --sync " + id));
    sleepFor(0.5);

    const RgbImage shown = run.x().grab(window);
    const double after = averageFps(shown, &line);
    ASSERT_GT(after, 0.01) << line;
    // The drawn frames' rate, give or take the machine's load; the idle calls' rate is orders above.
    EXPECT_LT(after, 3.0 * before) << "before " << before << ", after " << line;
    EXPECT_GT(after, before / 3.0) << "before " << before << ", after " << line;

    // Shown again, it goes on drawing.
    std::string why;
    EXPECT_TRUE(run.keepsDrawing(2, 0.1, why)) << why;
}

// Stopped for six seconds after running for one: the stop counts as a quarter second, so a second
// later the average is still about the rate of the frames drawn. Counted whole it would weigh as
// hundreds of frames: the average would fall to a quarter and every step would be four times long.
TEST(Pauses, AfterTheProcessIsStoppedTheAverageIsAsBefore) {
    DemoSandbox sandbox;
    DemoRun run(sandbox.path());
    ASSERT_TRUE(run.serverOk());
    const Window window = run.waitForWindow(kWaitSeconds);
    ASSERT_NE(window, 0u) << run.standardError();
    ASSERT_GT(waitForAverageFps(run), 0.01);
    // A resize restarts the statistics, so the run before the stop is one second long.
    ASSERT_TRUE(run.resize(640, 480));
    sleepFor(1.0);
    std::string line;
    const double before = averageFps(run.x().grab(window), &line);
    ASSERT_GT(before, 0.01) << line;

    {
        const ContinueOnExit continueAfterwards{run.process().pid()};
        ASSERT_EQ(kill(run.process().pid(), SIGSTOP), 0);
        sleepFor(6.0);
    }
    sleepFor(1.0);
    const double after = averageFps(run.x().grab(window), &line);
    ASSERT_GT(after, 0.01) << line;
    // Counted whole, the stop would make it about a quarter of before; counted as a quarter second,
    // about nine tenths. Only a frame rate that fell eightfold in the second after would fail this.
    EXPECT_GT(after, 0.5 * before) << "before " << before << ", after " << line;
    EXPECT_TRUE(run.process().running());
}
