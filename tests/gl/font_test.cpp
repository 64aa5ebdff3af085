// The font through real GL: glyph pixels read back from the window under the overlay's
// window-pixel projection, compared with images worked out from the glyph rows and advances.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <vector>

#include "app/font.h"
#include "tests/support/glWindow.h"

namespace {

constexpr int kW = kGlWindowWidth;
constexpr int kH = kGlWindowHeight;

// The overlay's projection: one unit per pixel, origin top left, y growing downwards.
void overlaySetup() {
    useGlWindow();
    static bool built = false;
    if (!built) {
        buildFontLists();
        built = true;
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kW, kH, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    // Whatever an earlier test in this process left: the text is tested on its own.
    for (GLenum cap : {GL_STENCIL_TEST, GL_BLEND, GL_CULL_FACE, GL_ALPHA_TEST, GL_LIGHTING}) glDisable(cap);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glListBase(0);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// The whole back buffer, rows from the bottom, one red byte per pixel (enough for white text).
struct Frame {
    std::vector<unsigned char> rgb = std::vector<unsigned char>(3 * kW * kH);
    // (x, y) in window pixels from the top left, as the text is placed.
    const unsigned char* at(int x, int y) const { return &rgb[3 * ((kH - 1 - y) * kW + x)]; }
    bool ink(int x, int y) const { return at(x, y)[0] != 0 || at(x, y)[1] != 0 || at(x, y)[2] != 0; }
};

Frame readFrame() {
    Frame f;
    glReadPixels(0, 0, kW, kH, GL_RGB, GL_UNSIGNED_BYTE, f.rgb.data());
    return f;
}

Frame drawn(const char* text, int x, int y, float r = 1.0f, float g = 1.0f, float b = 1.0f) {
    overlaySetup();
    drawText(text, x, y, r, g, b);
    glFinish();
    return readFrame();
}

// Where each pixel of `text` should be, from the glyph rows and advances alone: the raster
// position (x, y) is the bottom-left corner of the first cell; glyph row k lies k pixels above the
// pixel row y - 1 (window y grows downwards, pixel y covers [y, y + 1)).
std::vector<bool> expectedInk(const std::string& text, int x, int y) {
    std::vector<bool> ink(kW * kH, false);
    int penX = x;
    for (unsigned char code : text) {
        const int index = code - kFirstGlyph;
        for (int k = 0; k < kGlyphHeight; ++k)
            for (int c = 0; c < kGlyphWidth; ++c)
                if (glyphBitmaps[index][k] & (0x80 >> c)) ink[(y - 1 - k) * kW + penX + c] = true;
        penX += 8 - glyphTrim[index];
    }
    return ink;
}

int countMismatches(const Frame& f, const std::vector<bool>& ink) {
    int mismatches = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (f.ink(x, y) != ink[y * kW + x]) ++mismatches;
    return mismatches;
}

int leftmostInkColumn(const Frame& f, const Frame& without) {
    for (int x = 0; x < kW; ++x)
        for (int y = 0; y < kH; ++y)
            if (f.ink(x, y) && !without.ink(x, y)) return x;
    return -1;
}

}  // namespace

TEST(GlFont, EveryLineMatchesItsGlyphRowsPixelForPixel) {
    const char* lines[] = {
        "Average Processing : 0.016667 secs : Last Frame : 0.016000",
        "Average fps: 59.999981 : Last Frame : 62.500000",
        "The quick brown fox jumps over the lazy dog!?",
        "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG",
        "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~\x7f gjpqy",
    };
    for (const char* text : lines) {
        SCOPED_TRACE(text);
        const Frame f = drawn(text, 5, 32);
        EXPECT_EQ(countMismatches(f, expectedInk(text, 5, 32)), 0);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(GlFont, InkTakesTheColourSetBeforeTheRasterPosition) {
    const Frame f = drawn("A", 100, 100, 1.0f, 1.0f, 0.4f);
    // The A's bottom row: columns 0 and 5 inked, row 2 of the glyph.
    const unsigned char* p = f.at(100, 100 - 1 - 2);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 255);
    EXPECT_EQ(p[2], 102);
    EXPECT_TRUE(f.ink(105, 97));
    EXPECT_FALSE(f.ink(101, 97));
    GLfloat colour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[2], 0.4f) << "the colour stays current";
}

TEST(GlFont, EachGlyphAdvancesByItsOwnWidth) {
    struct AdvanceCase {
        const char* glyph;
        int advance;
    };
    const AdvanceCase cases[] = {{" ", 3}, {"0", 6}, {"1", 6}, {"2", 6}, {"3", 6}, {"4", 6},
                                 {"5", 6}, {"6", 6}, {"7", 6}, {"8", 6}, {"9", 6}, {".", 4},
                                 {"A", 7}, {"i", 2}, {"%", 9}, {"@", 9}};
    for (const AdvanceCase& c : cases) {
        SCOPED_TRACE(c.glyph);
        // The pixels of "<glyph>|" that "<glyph>" alone does not draw are the bar, whose ink is in
        // its column 1: it starts one pixel after the glyph's advance.
        const Frame alone = drawn(c.glyph, 200, 300);
        const Frame withBar = drawn((std::string(c.glyph) + "|").c_str(), 200, 300);
        EXPECT_EQ(leftmostInkColumn(withBar, alone), 200 + c.advance + 1);
    }
}

TEST(GlFont, AnEmptyStringDrawsNothingButSetsColourAndPosition) {
    const Frame f = drawn("", 40, 50, 0.0f, 1.0f, 0.0f);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) ASSERT_FALSE(f.ink(x, y)) << x << "," << y;
    GLfloat colour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0], 0.0f);
    EXPECT_EQ(colour[1], 1.0f);
    GLfloat raster[4] = {};
    glGetFloatv(GL_CURRENT_RASTER_POSITION, raster);
    EXPECT_FLOAT_EQ(raster[0], 40.0f);
    EXPECT_FLOAT_EQ(raster[1], static_cast<float>(kH - 50));
}

TEST(GlFont, Code127DrawsTheHollowBox) {
    const Frame f = drawn("\x7f", 300, 200);
    // An 8 x 8 ring standing on glyph row 2: pixel rows 197 (bottom) up to 190 (top).
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 8; ++col) {
            const bool edge = row == 0 || row == 7 || col == 0 || col == 7;
            EXPECT_EQ(f.ink(300 + col, 197 - row), edge) << "col " << col << " row " << row;
        }
    }
    int inked = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) inked += f.ink(x, y);
    EXPECT_EQ(inked, 28);
}

TEST(GlFont, BytesOutsideTheFontAreSkippedNotCalled) {
    overlaySetup();
    // Lists 1 and 2 exist in the program (the projections); here they would paint the window red.
    for (GLuint list : {1u, 2u}) {
        glNewList(list, GL_COMPILE);
        glClearColor(1.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEndList();
    }
    const Frame plain = drawn("AB", 10, 20);
    const Frame mixed = drawn("A\x01\x02\xe9\nB", 10, 20);
    EXPECT_EQ(countMismatches(mixed, expectedInk("AB", 10, 20)), 0);
    EXPECT_EQ(mixed.rgb, plain.rgb);
    glDeleteLists(1, 2);
}
