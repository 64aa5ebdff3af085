#pragma once
// `convert-image`: any common image into the TGA the program reads.
//
// Read through stb_image: TGA of every kind (run-length encoded, colour-mapped, 16-bit, any
// origin), PNG, JPEG, BMP and GIF (first frame). Written: uncompressed true-colour TGA
// (image type 2), 24 bits, or 32 when the source has alpha, with power-of-two sides from 2 to 512;
// other sizes are resampled to the nearest such power of two on each side. Rows are stored bottom
// row first (the TGA default origin), so that the image's bottom becomes texture row t = 0 and
// matches the v = 0 of OBJ texture coordinates; pixels in blue, green, red (alpha) byte order.
// Greyscale sources are written as 24-bit grey: an 8-bit file would become alpha-only in the program.

#include <cstddef>
#include <string>
#include <vector>

struct imageConvertReport {
    std::string source;                    // what was read, e.g. "PNG, 300 x 200, 3 channels"
    int width = 0, height = 0, depth = 0;  // what was written
    std::vector<std::string> changes;
};

// The power of two from 2 to 512 nearest to `side` (ties go to the larger, to keep detail).
int nearestTextureSide(int side);

// An uncompressed type-2 TGA from `pixels`: width x height, channels 3 (RGB) or 4 (RGBA), top row first.
std::string encodeTGA(const unsigned char* pixels, int width, int height, int channels);

bool convertImage(const unsigned char* bytes, std::size_t size, std::string& tga, imageConvertReport& report,
                  std::string& error);

bool convertImageFile(const std::string& inPath, const std::string& outPath, imageConvertReport& report,
                      std::string& error);
