#pragma once
// A built-in proportional bitmap font: 96 glyphs of 8 x 12 pixels for the character codes 32..127,
// one display list per glyph, named by its character code (list 65 draws 'A'). The lists are made
// before the first glGenLists call, so the projection lists get other names.
// Glyph rows are stored bottom row first (the order glBitmap reads), the most significant bit is
// the leftmost pixel; letters stand on row 2, descenders use rows 0 and 1, row 11 stays empty.

#include <array>
#include <cstdint>

constexpr int kFirstGlyph = 32;  // space
constexpr int kLastGlyph = 127;  // hollow box
constexpr int kGlyphCount = kLastGlyph - kFirstGlyph + 1;
constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 12;

// Indexed by character code - 32: 96 glyphs of 12 row bytes, 1152 bytes in all.
using glyphTable = std::array<std::array<std::uint8_t, kGlyphHeight>, kGlyphCount>;
extern const glyphTable glyphBitmaps;
// After a glyph the raster position moves right by 8 - glyphTrim pixels.
extern const std::int32_t glyphTrim[kGlyphCount];

// Compiles the 96 glyph lists; needs a current rendering context. Leaves GL_UNPACK_ALIGNMENT at 1.
void buildFontLists();

// Prints `text` with its first glyph's bottom-left corner at raster position (x, y), in the current
// projection's units, and leaves the colour current. Bytes outside 32..127 are skipped: they are
// not glyphs, and some name other lists (on Mesa the projection lists are 128 and 129).
void drawText(const char* text, int x, int y, float red, float green, float blue);
