// The font's data (the given glyphs and advances, the layout every glyph keeps) and the exact GL
// calls of buildFontLists and drawText.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "app/font.h"
#include "tests/support/recordingGL.h"

namespace {

// The pen moves by the cell width of 8 less the glyph's trim; a negative trim widens the step, so
// '%' with -1 advances 9. The code must lie between kFirstGlyph and kLastGlyph, since it indexes
// the table unchecked. The cast keeps a char above 127 from becoming a negative index.
int advanceOf(char code) { return 8 - glyphTrim[static_cast<unsigned char>(code) - kFirstGlyph]; }

// Rightmost inked column of a glyph plus one; 0 for an empty glyph.
int inkWidth(int index) {
    // Bit 7 is the leftmost column, so 0x80 >> x tests column x. For 'A' the widest row is FC,
    // with columns 0 to 5 set, which gives 6 and fits its advance of 7.
    int width = 0;
    for (std::uint8_t row : glyphBitmaps[index])
        for (int x = 0; x < 8; ++x)
            if (row & (0x80 >> x) && x + 1 > width) width = x + 1;
    return width;
}

// Rows come out in table order, which is glBitmap's order, bottom row first. That is why the empty
// rows under a capital letter lead the string.
std::string glyphRows(char code) {
    std::string out;
    // Room for two hex digits, the space and the terminating zero.
    char hex[4];
    for (std::uint8_t row : glyphBitmaps[static_cast<unsigned char>(code) - kFirstGlyph]) {
        std::snprintf(hex, sizeof hex, "%02X ", row);
        out += hex;
    }
    // Drops the space after the last row.
    out.pop_back();
    return out;
}

// Builds the text of a recorded glCallLists call: count, element type, then the bytes. Reading
// them as unsigned char keeps a byte above 127 from printing as a negative number.
std::string callListsOf(const std::string& bytes) {
    std::string out = "glCallLists(" + std::to_string(bytes.size()) + "," + std::to_string(GL_UNSIGNED_BYTE);
    for (unsigned char b : bytes) out += "," + std::to_string(b);
    return out + ")";
}

}  // namespace

TEST(FontData, TheGivenGlyphsAreExact) {
    EXPECT_EQ(glyphRows('A'), "00 00 84 84 FC 48 48 48 30 30 00 00");
    EXPECT_EQ(glyphRows('g'), "70 08 78 88 88 88 88 78 00 00 00 00");
    EXPECT_EQ(glyphRows('\x7f'), "00 00 FF 81 81 81 81 81 81 FF 00 00");
    // 96 glyphs of 12 one-byte rows.
    EXPECT_EQ(sizeof glyphBitmaps, 1152u);
}

TEST(FontData, EachAdvanceFollowsItsGlyphsInk) {
    // The given advances.
    EXPECT_EQ(advanceOf(' '), 3);
    EXPECT_EQ(advanceOf('.'), 4);
    EXPECT_EQ(advanceOf('A'), 7);
    EXPECT_EQ(advanceOf('i'), 2);
    EXPECT_EQ(advanceOf('%'), 9);
    for (int index = 0; index < kGlyphCount; ++index) {
        const char code = static_cast<char>(index + kFirstGlyph);
        if (code == ' ') continue;
        SCOPED_TRACE(testing::Message() << "code " << index + kFirstGlyph << " '" << code << "'");
        const int gap = 8 - glyphTrim[index] - inkWidth(index);
        // No glyph stands alone in a wide cell: at most two empty columns follow its ink (that
        // the ink fits its advance is the layout's rule, below).
        EXPECT_LE(gap, 2);
        // Letters and digits leave one column before the next; the r's arm reaches into it.
        if (std::isalnum(static_cast<unsigned char>(code))) {
            EXPECT_EQ(gap, code == 'r' ? 0 : 1);
        }
    }
    // The overlay's numbers change every frame: with one advance for every digit they keep their width.
    for (char digit = '1'; digit <= '9'; ++digit) EXPECT_EQ(advanceOf(digit), advanceOf('0')) << digit;
}

TEST(FontData, EveryGlyphKeepsTheLayout) {
    const std::string descenders = "gjpqy,;_";
    for (int index = 0; index < kGlyphCount; ++index) {
        const char code = static_cast<char>(index + kFirstGlyph);
        SCOPED_TRACE(testing::Message() << "code " << index + kFirstGlyph << " '" << code << "'");
        const auto& rows = glyphBitmaps[index];
        EXPECT_EQ(rows[11], 0) << "row 11 stays empty";
        // The ink fits the advance, so neighbouring glyphs never overlap.
        EXPECT_LE(inkWidth(index), 8 - glyphTrim[index]);
        // Rows 0 and 1 lie below the line the letters stand on. Ink there is allowed for the
        // listed characters and required of them, so the comparison fails both ways.
        const bool descends = rows[0] != 0 || rows[1] != 0;
        EXPECT_EQ(descends, descenders.find(code) != std::string::npos);
        if (code == ' ') {
            EXPECT_EQ(inkWidth(index), 0);
        } else {
            EXPECT_GT(inkWidth(index), 0) << "every printable glyph has ink";
        }
        // Letters and digits stand on row 2.
        if (std::isalnum(static_cast<unsigned char>(code))) {
            EXPECT_NE(rows[2], 0);
        }
    }
}

TEST(FontLists, OneListPerCodeNamedByTheCode) {
    recgl::reset();
    buildFontLists();
    // The rows are single bytes. With GL's default alignment of 4 it would expect each 8-pixel row
    // to start four bytes after the last and would read past the glyph, so the alignment must be
    // set before the first glBitmap.
    std::vector<std::string> expected = {"glPixelStorei(" + std::to_string(GL_UNPACK_ALIGNMENT) + ",1)"};
    for (int code = kFirstGlyph; code <= kLastGlyph; ++code) {
        const int index = code - kFirstGlyph;
        expected.push_back("glNewList(" + std::to_string(code) + "," + std::to_string(GL_COMPILE) + ")");
        // Width, height and origin are fixed; the last two numbers before the rows move the raster
        // position by the advance, which is what spaces the letters when lists are called one
        // after another.
        std::string bitmap = "glBitmap(8,12,0,0," + std::to_string(8 - glyphTrim[index]) + ",0";
        for (std::uint8_t row : glyphBitmaps[index]) bitmap += "," + std::to_string(row);
        expected.push_back(bitmap + ")");
        expected.push_back("glEndList()");
    }
    EXPECT_EQ(recgl::strings(), expected);
}

TEST(FontText, DrawTextCallsTheListsOfItsBytesOnce) {
    // In the control-byte row the literal is split after \x01 because a hex escape would otherwise
    // swallow the following b as another digit.
    struct TextCase {
        const char* name;
        std::string text;
        std::vector<std::string> lists;  // the glCallLists calls expected
    };
    // Longer than one chunk of 64. Text without skipped bytes still goes out in one call, whatever
    // its length; once a byte is skipped, the 200 that remain go as 64 + 64 + 64 + 8.
    const std::string longText(200, 'x');
    // clang-format off
    const TextCase cases[] = {
        {"a plain line: one call with the string", "Average fps: 60.0", {callListsOf("Average fps: 60.0")}},
        {"the box and the space are glyphs",       " \x7f ",             {callListsOf(" \x7f ")}},
        {"an empty string still makes its call",   "",                   {callListsOf("")}},
        {"a long line is still one call",          longText,             {callListsOf(longText)}},
        // Bytes outside 32..127 are skipped: codes 1 and 2 would replay the projection lists.
        {"control bytes are skipped",              "a\x01" "b\x02\nc",   {callListsOf("abc")}},
        {"bytes above 127 are skipped",            "\xc3\xa9t\xff\x80",  {callListsOf("t")}},
        {"nothing left to draw",                   "\x1f\x80",           {}},
        {"a long line with a skip goes in chunks", longText + "\t",      {callListsOf(longText.substr(0, 64)), callListsOf(longText.substr(0, 64)),
                                                                          callListsOf(longText.substr(0, 64)), callListsOf(longText.substr(0, 8))}},
    };
    // clang-format on
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        recgl::reset();
        drawText(c.text.c_str(), 5, 12, 1.0f, 0.5f, 0.25f);
        // The colour must come before glRasterPos2i, since GL latches the current colour into the
        // raster position and glBitmap draws with that one. The push and pop keep the caller's
        // list state unchanged.
        std::vector<std::string> expected = {"glPushAttrib(" + std::to_string(GL_LIST_BIT) + ")",
                                             "glColor3f(1,0.5,0.25)", "glRasterPos2i(5,12)"};
        expected.insert(expected.end(), c.lists.begin(), c.lists.end());
        expected.push_back("glPopAttrib()");
        EXPECT_EQ(recgl::strings(), expected);
    }
}

// A null pointer must give the same calls as an empty string, including the glCallLists with a
// count of 0.
TEST(FontText, NoTextPrintsLikeAnEmptyOne) {
    recgl::reset();
    drawText("", 1, 2, 0.0f, 0.0f, 0.0f);
    const std::vector<std::string> empty = recgl::strings();
    recgl::reset();
    drawText(nullptr, 1, 2, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(recgl::strings(), empty);
}
