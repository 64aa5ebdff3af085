/*
 * Defines the glyph tables and the functions that overlay text goes through.
 */
#include "app/font.h"

const std::uint8_t glyphBitmaps[kGlyphCount][kGlyphHeight] = {};
const std::int32_t glyphTrim[kGlyphCount] = {};

void buildFontLists() {}
void drawText(const char*, int, int, float, float, float) {}
