// The texture the program reads from decoded texels: alpha flattened when asked, sides resampled
// to powers of two, an uncompressed TGA written bottom row first.

#include <stb_image_resize.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "tools/imageConvert.h"
#include "tools/imageSteps.h"
#include "tools/textFile.h"

using namespace imagestep;

namespace {

// A power of two has a single bit set, so 64 & 63 is 0 while 96 & 95 is 64. The range test also
// keeps out 0, which would pass the bit test.
bool isTextureSide(int side) { return side >= 2 && side <= 512 && (side & (side - 1)) == 0; }

std::string hexColour(const unsigned char rgb[3]) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
    return text;
}

// In place, 4 channels into 3: c' = (c·a + bg·(255 − a)) / 255 rounded, the colour blending would
// show over the background. Walks forward, so each 3-byte write lands at or before what it read.
void flattenOnto(unsigned char* pixels, std::size_t count, const unsigned char background[3]) {
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* in = pixels + 4 * i;
        const unsigned alpha = in[3];
        unsigned char out[3];
        // The 127 rounds to nearest: 200 at alpha 128 over 255 gives (25600 + 32385 + 127) / 255 =
        // 227, the exact value being 227.39. Alpha 255 returns the colour itself, alpha 0 the
        // background.
        for (int c = 0; c < 3; ++c)
            out[c] =
                static_cast<unsigned char>((in[c] * alpha + background[c] * (255u - alpha) + 127u) / 255u);
        pixels[3 * i] = out[0];
        pixels[3 * i + 1] = out[1];
        pixels[3 * i + 2] = out[2];
    }
}

// Low byte first: 300 (0x012C) goes out as 2C 01.
void putLittle16(std::string& out, int value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

}  // namespace

namespace imagestep {

bool finishTexture(unsigned char* pixels, int width, int height, int channels,
                   const imageConvertOptions& options, std::string& tga, imageConvertReport& report,
                   std::string& error) {
    // Flattening comes before resampling, so the filter and the encoder then see plain 3-channel
    // pixels. It overwrites the caller's buffer.
    if (channels == 4 && options.flatten) {
        flattenOnto(pixels, static_cast<std::size_t>(width) * height, options.background);
        channels = 3;
        report.changes.push_back("alpha flattened onto the background " + hexColour(options.background));
    }
    // Each side is fitted on its own, so the proportions can change: 300 x 100 becomes 256 x 128.
    const int outWidth = isTextureSide(width) ? width : nearestTextureSide(width);
    const int outHeight = isTextureSide(height) ? height : nearestTextureSide(height);
    // Declared out here because `pixels` may point into it until encodeTGA() has run.
    std::unique_ptr<unsigned char[]> resized;
    if (outWidth != width || outHeight != height) {
        resized.reset(new unsigned char[static_cast<std::size_t>(outWidth) * outHeight * channels]);
        // Resampled in sRGB, weighting colour by alpha, so edges do not darken or bleed.
        const int ok = stbir_resize_uint8_generic(
            pixels, width, height, 0, resized.get(), outWidth, outHeight, 0, channels,
            channels == 4 ? 3 : STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT,
            STBIR_COLORSPACE_SRGB, nullptr);
        // What was already added to `report.changes` stays there on this failure.
        if (!ok) {
            error = "the image cannot be resampled";
            return false;
        }
        pixels = resized.get();
        report.changes.push_back("resampled from " + sides(width, height) + " to " +
                                 sides(outWidth, outHeight) + " (sides must be powers of two from 2 to 512)");
    }
    tga = encodeTGA(pixels, outWidth, outHeight, channels);
    report.width = outWidth;
    report.height = outHeight;
    report.depth = 8 * channels;
    return true;
}

}  // namespace imagestep

// Sides outside the range end at 2 or 512. The `<=` sends a tie to the larger side: 96 is 32 away
// from both 64 and 128, and gives 128.
int nearestTextureSide(int side) {
    int best = 2;
    for (int candidate = 2; candidate <= 512; candidate *= 2)
        if (std::abs(candidate - side) <= std::abs(best - side)) best = candidate;
    return best;
}

std::string encodeTGA(const unsigned char* pixels, int width, int height, int channels) {
    std::string out;
    // 18 is the size of the header written below, so the string does not have to grow while the
    // pixels are added.
    out.reserve(18 + static_cast<std::size_t>(width) * height * channels);
    out.push_back(0);  // no image ID
    out.push_back(0);  // no colour map
    out.push_back(2);  // uncompressed true-colour
    // The colour map's description, all zero as there is no map.
    out.append(5, '\0');
    out.append(4, '\0');  // origin
    putLittle16(out, width);
    putLittle16(out, height);
    out.push_back(static_cast<char>(8 * channels));
    out.push_back(static_cast<char>(channels == 4 ? 8 : 0));  // alpha bits; bottom-left origin
    // The input has its top row first and the header says bottom-left origin, so rows go out from
    // the last to the first.
    for (int row = height - 1; row >= 0; --row) {
        const unsigned char* p = pixels + static_cast<std::size_t>(row) * width * channels;
        for (int x = 0; x < width; ++x, p += channels) {
            // TGA stores blue, green, red; the input is red first.
            out.push_back(static_cast<char>(p[2]));
            out.push_back(static_cast<char>(p[1]));
            out.push_back(static_cast<char>(p[0]));
            if (channels == 4) out.push_back(static_cast<char>(p[3]));
        }
    }
    return out;
}

bool convertPixels(const unsigned char* texels, int width, int height, pixelOrder order, std::string& tga,
                   imageConvertReport& report, std::string& error, const imageConvertOptions& options) {
    // Cleared first, so that a refusal below leaves nothing of an earlier conversion.
    tga.clear();
    report = imageConvertReport{};
    if (texels == nullptr || width < 1 || height < 1) {
        error = "the image has no pixels (" + std::to_string(width) + " x " + std::to_string(height) + ")";
        return false;
    }
    // Multiplied in 64 bits, as two int sides can overflow an int: 70000 x 70000 is 4.9 billion.
    const std::uint64_t count = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (tooLarge(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), 1, error))
        return false;
    try {
        // Works on a copy, because the swap, the packing and the flattening all write in place.
        // `texels` must hold 4 bytes for each pixel.
        std::vector<unsigned char> rgba(texels, texels + count * 4u);
        bool opaque = true;
        for (std::size_t i = 0; i < count; ++i) {
            unsigned char* p = rgba.data() + 4 * i;
            if (order == pixelOrder::bgra) std::swap(p[0], p[2]);
            // One alpha below 255 is enough to keep all four channels.
            opaque = opaque && p[3] == 255;
        }
        // All opaque: the 4th byte carries nothing, so the file is 24-bit, as an opaque PNG's is.
        if (opaque)
            for (std::size_t i = 0; i < count; ++i)
                for (int c = 0; c < 3; ++c) rgba[3 * i + c] = rgba[4 * i + c];
        report.source = "raw texels, " + sides(width, height);
        // A false return falls through to the clearing at the end, with `error` set by
        // finishTexture().
        if (finishTexture(rgba.data(), width, height, opaque ? 3 : 4, options, tga, report, error))
            return true;
    } catch (const std::bad_alloc&) {
        // Covers the copy above as well as the resampling buffer and the TGA string made within
        // finishTexture().
        error = "not enough memory to convert the image";
    }
    tga.clear();
    return false;
}

bool convertPixelsToFile(const unsigned char* texels, int width, int height, pixelOrder order,
                         const std::string& outPath, const imageConvertOptions& options,
                         imageConvertReport& report, std::string& error) {
    std::string tga;
    // The file is written only after a successful conversion, so a failed one leaves `outPath`
    // untouched. If the write fails, `report` still describes the conversion.
    return convertPixels(texels, width, height, order, tga, report, error, options) &&
           writeWholeFile(outPath, tga, error);
}
