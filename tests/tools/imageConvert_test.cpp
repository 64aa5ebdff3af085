// convert-image: TGA of every kind, PNG and JPEG in; out comes a TGA that the program's own
// decoder accepts, with the right pixels, bottom row first, power-of-two sides. Alpha flattened on
// request; hostile files (built here, small on disk) refused by their headers before decoding; and
// the real tool's reads and writes: size-checked inputs, outputs that replace a file whole or not at all.

#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/texture.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/sanitizer.h"
#include "tests/tools/toolRun.h"
#include "tools/imageConvert.h"
#include "tools/stbImplementation.h"
#include "tools/textFile.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#ifdef __clang__
#pragma clang diagnostic ignored "-Wunknown-warning-option"
#endif
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
// Only the fixtures' writer: its JPEG code shifts negative numbers, which is not what is tested here.
#ifdef __clang__
#pragma clang attribute push(__attribute__((no_sanitize("undefined"))), apply_to = function)
#endif
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#include <stb_image.h>
#ifdef __clang__
#pragma clang attribute pop
#endif
#pragma GCC diagnostic pop

namespace {

// One pixel in red, green, blue, alpha order, whatever the byte order of the file it came from.
// The channels are ints so that tests can subtract them without wrapping and failures print them
// as numbers.
struct Rgba {
    int r, g, b, a;
};

// Builds the 18-byte TGA header field by field. Two-byte fields are stored low byte first, so a
// width of 300 (0x012C) puts 0x2C in byte 12 and 0x01 in byte 13. In the descriptor the low four
// bits count the alpha bits and 0x20 marks the top row as stored first.
std::string header(int colourMapType, int type, int width, int height, int depth, int descriptor = 0,
                   int mapLength = 0, int mapDepth = 0) {
    // Fields not set below stay zero: no image ID, colour map starting at entry 0, image origin at
    // 0, 0.
    std::string h(18, '\0');
    h[1] = static_cast<char>(colourMapType);
    h[2] = static_cast<char>(type);
    h[5] = static_cast<char>(mapLength & 0xFF);
    h[6] = static_cast<char>(mapLength >> 8);
    h[7] = static_cast<char>(mapDepth);
    h[12] = static_cast<char>(width & 0xFF);
    h[13] = static_cast<char>(width >> 8);
    h[14] = static_cast<char>(height & 0xFF);
    h[15] = static_cast<char>(height >> 8);
    h[16] = static_cast<char>(depth);
    h[17] = static_cast<char>(descriptor);
    return h;
}

// TGA stores blue first, so the channels are turned round here and the tests can go on naming
// colours in red, green, blue order.
std::string bgr(const Rgba& p) {
    return {static_cast<char>(p.b), static_cast<char>(p.g), static_cast<char>(p.r)};
}
std::string bgra(const Rgba& p) { return bgr(p) + static_cast<char>(p.a); }

// Four colours of a 2 x 2 image, named by where they are seen: bottom-left, bottom-right, top-left,
// top-right.
const Rgba kBL{10, 20, 30, 255}, kBR{200, 100, 50, 255}, kTL{0, 255, 0, 255}, kTR{255, 255, 255, 255};

// The program's decoder on what convert-image wrote; rows come bottom first, as stored.
std::vector<Rgba> decodeWithTheProgram(const std::string& tga, int& width, int& height, int& bytesPerPixel) {
    tgaImage image;
    const int code = decodeTGA(reinterpret_cast<const unsigned char*>(tga.data()), tga.size(), image);
    EXPECT_EQ(code, kTextureLoaded);
    std::vector<Rgba> pixels;
    width = image.width, height = image.height, bytesPerPixel = image.bytesPerPixel;
    // A value-returning function cannot use ASSERT, so a failed decode is recorded above and then
    // stopped by the test on code here. The caller gets an empty list, which its own check of the
    // pixel count reports.
    for (std::size_t i = 0; code == kTextureLoaded && i < image.byteCount(); i += image.bytesPerPixel) {
        const unsigned char* p = image.pixels.get() + i;
        // The decoder hands out red first, unlike the stored file. Three-byte pixels get alpha
        // 255, so that they compare equal to opaque colours in the expected lists.
        pixels.push_back({p[0], p[1], p[2], image.bytesPerPixel == 4 ? p[3] : 255});
    }
    return pixels;
}

// Converts with the default options. A refusal is recorded with the converter's own message but
// does not end the test, as EXPECT carries on; decoding the returned bytes then fails as well.
std::string convertOrFail(const std::string& bytes, imageConvertReport& report) {
    std::string tga, error;
    EXPECT_TRUE(
        convertImage(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), tga, report, error))
        << error;
    return tga;
}

// The write callback of both stb encoders, JPEG as well as PNG. An encoder may hand over its
// output in several pieces, so it appends to the string behind context rather than assigning.
void appendPng(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<std::size_t>(size));
}

// PNG and JPEG store the top row first.
std::string encodeTopFirst(const std::vector<Rgba>& topFirst, int width, int height, bool jpeg,
                           int channels) {
    // Pixels are packed without row padding, which is why the PNG writer is given width * channels
    // as its row stride.
    std::vector<unsigned char> raw;
    for (const Rgba& p : topFirst) {
        raw.push_back(static_cast<unsigned char>(p.r));
        raw.push_back(static_cast<unsigned char>(p.g));
        raw.push_back(static_cast<unsigned char>(p.b));
        // With three channels the alpha of the source pixels is dropped, so the encoded file has
        // no alpha channel at all.
        if (channels == 4) raw.push_back(static_cast<unsigned char>(p.a));
    }
    std::string out;
    // Quality 100 keeps the JPEG loss small enough for the tolerance the size test allows; PNG is
    // exact.
    if (jpeg)
        stbi_write_jpg_to_func(appendPng, &out, width, height, channels, raw.data(), 100);
    else
        stbi_write_png_to_func(appendPng, &out, width, height, channels, raw.data(), width * channels);
    return out;
}

}  // namespace

// One source file and what must come out of it. Since the pixels are compared after conversion and
// decoding, the row order and channel order of the source must both have been undone to match.
struct RoundTripCase {
    const char* name;
    std::string file;
    int depth;                      // written
    std::vector<Rgba> bottomFirst;  // expected, as the program's decoder gives them
};

TEST(ConvertImage, EveryKindOfSourceRoundTripsToTheRightPixels) {
    const Rgba kHalfClear{1, 2, 3, 128};
    // The 16-bit texels hold five bits a channel, red highest, low byte first. Bytes 10 42 are
    // 0x4210, which is 16 in each channel, and 16 * 255 / 31 rounded down is 131. Likewise 0x7C00
    // is red, 0x001F blue and 0x7FFF white.
    const Rgba red16{255, 0, 0, 255}, blue16{0, 0, 255, 255}, grey16{131, 131, 131, 255},
        white16{255, 255, 255, 255};
    // In the run-length case 0x81 is a run of (0x81 & 0x7F) + 1 = 2 pixels, and each zero byte
    // opens a raw packet of one, giving BL, BL, TL, TR. In the colour-mapped case indices 2, 1, 0,
    // 0 into the map BL, BR, TL give TL, BR, BL, BL. Texel strings with zero bytes in them carry
    // an explicit length, since a plain literal would end at the first zero.
    const RoundTripCase cases[] = {
        {"uncompressed 24-bit",
         header(0, 2, 2, 2, 24) + bgr(kBL) + bgr(kBR) + bgr(kTL) + bgr(kTR),
         24,
         {kBL, kBR, kTL, kTR}},
        {"stored top row first",
         header(0, 2, 2, 2, 24, 0x20) + bgr(kTL) + bgr(kTR) + bgr(kBL) + bgr(kBR),
         24,
         {kBL, kBR, kTL, kTR}},
        {"run-length encoded",
         header(0, 10, 2, 2, 24) + "\x81" + bgr(kBL) + std::string(1, '\0') + bgr(kTL) +
             std::string(1, '\0') + bgr(kTR),
         24,
         {kBL, kBL, kTL, kTR}},
        {"colour-mapped",
         header(1, 1, 2, 2, 8, 0, 3, 24) + bgr(kBL) + bgr(kBR) + bgr(kTL) +
             std::string("\x02\x01\x00\x00", 4),
         24,
         {kTL, kBR, kBL, kBL}},
        {"16-bit",
         header(0, 2, 2, 2, 16) + std::string("\x00\x7c\x1f\x00\x10\x42\xff\x7f", 8),
         24,
         {red16, blue16, grey16, white16}},
        {"32-bit with alpha",
         header(0, 2, 2, 2, 32, 8) + bgra(kBL) + bgra(kHalfClear) + bgra(kTL) + bgra(kTR),
         32,
         {kBL, kHalfClear, kTL, kTR}},
        {"8-bit greyscale becomes grey colour",
         header(0, 3, 2, 2, 8) + std::string("\x10\x20\x30\x40", 4),
         24,
         {{16, 16, 16, 255}, {32, 32, 32, 255}, {48, 48, 48, 255}, {64, 64, 64, 255}}},
        {"PNG", encodeTopFirst({kTL, kTR, kBL, kBR}, 2, 2, false, 3), 24, {kBL, kBR, kTL, kTR}},
        {"PNG with alpha",
         encodeTopFirst({kTL, kHalfClear, kBL, kBR}, 2, 2, false, 4),
         32,
         {kBL, kBR, kTL, kHalfClear}},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        imageConvertReport report;
        const std::string tga = convertOrFail(c.file, report);
        EXPECT_EQ(report.depth, c.depth);
        int width = 0, height = 0, bytesPerPixel = 0;
        const std::vector<Rgba> pixels = decodeWithTheProgram(tga, width, height, bytesPerPixel);
        EXPECT_EQ(width, 2);
        EXPECT_EQ(height, 2);
        EXPECT_EQ(bytesPerPixel * 8, c.depth);
        // Must stop the test on a mismatch, because the loop below indexes the expected list by
        // the number of decoded pixels.
        ASSERT_EQ(pixels.size(), c.bottomFirst.size());
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            EXPECT_EQ(pixels[i].r, c.bottomFirst[i].r) << "pixel " << i;
            EXPECT_EQ(pixels[i].g, c.bottomFirst[i].g) << "pixel " << i;
            EXPECT_EQ(pixels[i].b, c.bottomFirst[i].b) << "pixel " << i;
            EXPECT_EQ(pixels[i].a, c.bottomFirst[i].a) << "pixel " << i;
        }
        // Bottom-left origin, no image ID, no colour map: the plain file every reader agrees on.
        EXPECT_EQ(tga[0], 0);
        EXPECT_EQ(tga[1], 0);
        // Type 2 is uncompressed true colour, whatever type the source had: 1, 3 and 10 are among
        // the cases above.
        EXPECT_EQ(tga[2], 2);
        EXPECT_EQ(tga[17] & 0x20, 0);
    }
}

// Every source is one flat colour. Averaging equal pixels gives the same colour back, so the
// result can be checked without knowing the filter, and the tolerance has to cover just rounding
// and JPEG loss.
TEST(ConvertImage, OtherSizesAreResampledToTheNearestPowerOfTwo) {
    struct SizeCase {
        const char* name;
        int width, height;
        bool jpeg;
        int outWidth, outHeight;
        int tolerance;
    };
    // Each side is chosen by itself. 3 lies midway between 2 and 4 and goes up, 5 is nearer to 4
    // than to 8, 1 is raised to the smallest side 2, and 1000 is held at the largest, 512. For the
    // JPEG, 300 and 200 both lie nearest to 256, so the shape changes too.
    const SizeCase cases[] = {
        {"3 x 5 PNG", 3, 5, false, 4, 4, 1},
        {"1000 x 1 PNG", 1000, 1, false, 512, 2, 1},
        {"300 x 200 JPEG", 300, 200, true, 256, 256, 3},
    };
    const Rgba colour{180, 90, 40, 255};
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cast comes first so that the product is worked out in size_t rather than int.
        const std::vector<Rgba> source(static_cast<std::size_t>(c.width) * c.height, colour);
        imageConvertReport report;
        const std::string tga = convertOrFail(encodeTopFirst(source, c.width, c.height, c.jpeg, 3), report);
        EXPECT_EQ(report.width, c.outWidth);
        EXPECT_EQ(report.height, c.outHeight);
        int width = 0, height = 0, bytesPerPixel = 0;
        const std::vector<Rgba> pixels = decodeWithTheProgram(tga, width, height, bytesPerPixel);
        EXPECT_EQ(width, c.outWidth);
        EXPECT_EQ(height, c.outHeight);
        ASSERT_EQ(pixels.size(), static_cast<std::size_t>(c.outWidth) * c.outHeight);
        // Keeps the largest difference over all pixels and the three colour channels, so a bad
        // image gives one failure instead of thousands.
        int worst = 0;
        for (const Rgba& p : pixels)
            worst = std::max(
                {worst, std::abs(p.r - colour.r), std::abs(p.g - colour.g), std::abs(p.b - colour.b)});
        EXPECT_LE(worst, c.tolerance);
        // back() on an empty vector is undefined, so the test must stop here if no change was
        // reported.
        ASSERT_FALSE(report.changes.empty());
        EXPECT_NE(report.changes.back().find("resampled"), std::string::npos);
    }
}

TEST(ConvertImage, NearestSideTable) {
    // Pins the edges of the choice. 384 is midway between 256 and 512 and goes up, as 3 does to 4;
    // 1 is raised to 2, and whatever is above 512 comes down to 512.
    const int cases[][2] = {{1, 2},     {2, 2},     {3, 4},     {5, 4},     {300, 256},
                            {384, 512}, {400, 512}, {512, 512}, {513, 512}, {100000, 512}};
    for (const auto& c : cases) EXPECT_EQ(nearestTextureSide(c[0]), c[1]) << c[0];
}

TEST(ConvertImage, WhatIsNotAnImageIsRefused) {
    // Each entry breaks at a different point. "short" gives 5 of the 12 pixel bytes the header
    // calls for, the run-length packet has two of its three colour bytes, one header stops at 17
    // of 18 bytes, and the last has a PNG signature with no chunk behind it.
    const std::string cases[] = {"",
                                 "not an image at all",
                                 header(0, 2, 2, 2, 24) + "short",
                                 header(0, 10, 2, 2, 24) + "\x81\x01\x02",
                                 header(0, 11, 13823, 2052, 8).substr(0, 17),  // a header cut short
                                 header(0, 2, 65535, 65535, 32),
                                 std::string("P5\0\n", 4),     // PNM is not read: of no size,
                                 "P5 88888888888888 2 255\n",  // or of absurd size
                                 std::string("\x89PNG\r\n\x1a\n", 8) + "broken"};
    for (const std::string& bytes : cases) {
        // The output starts with text in it, so that the check for an empty string below shows a
        // refusal clears what the caller passed in.
        std::string tga = "left over", error;
        imageConvertReport report;
        EXPECT_FALSE(convertImage(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), tga,
                                  report, error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(tga.empty());
    }
}

// --- Alpha onto a background.

TEST(ConvertImage, BackgroundFlattensAlphaAsBlendingWould) {
    // Worked through for the half clear case, alpha 128 over 0,255,50: red is 200 * 128 / 255 =
    // 100.4, so 100; green is 255 * 127 / 255 = 127; blue is (100 * 128 + 50 * 127) / 255 = 75.1,
    // so 75.
    struct FlattenCase {
        const char* name;
        Rgba texel;
        const char* background;
        Rgba expected;
    };
    // (c·a + bg·(255 − a)) / 255, rounded.
    const FlattenCase cases[] = {
        {"opaque texel is kept", {10, 20, 30, 255}, "#ffffff", {10, 20, 30, 255}},
        {"clear texel becomes the background", {10, 20, 30, 0}, "#ff8000", {255, 128, 0, 255}},
        {"half clear is the mean", {200, 0, 100, 128}, "0,255,50", {100, 127, 75, 255}},
        {"a quarter over black", {255, 255, 255, 64}, "000000", {64, 64, 64, 255}},
    };
    for (const FlattenCase& c : cases) {
        SCOPED_TRACE(c.name);
        imageConvertOptions options;
        std::string error;
        ASSERT_TRUE(parseBackground(c.background, options, error)) << error;
        // Four equal texels make a 2 x 2 image that needs no resampling and looks the same in
        // either row order, leaving flattening as the one thing that can alter the colours.
        const std::vector<Rgba> source(4, c.texel);
        // The same texels go in once as PNG and once as a 32-bit TGA, so both ways of reading
        // alpha must lead to the same blend.
        for (const std::string& file :
             {encodeTopFirst(source, 2, 2, false, 4),
              header(0, 2, 2, 2, 32, 8) + bgra(c.texel) + bgra(c.texel) + bgra(c.texel) + bgra(c.texel)}) {
            std::string tga;
            imageConvertReport report;
            ASSERT_TRUE(convertImage(reinterpret_cast<const unsigned char*>(file.data()), file.size(), tga,
                                     report, error, options))
                << error;
            // Once flattened, the image has no alpha left to store, so the depth falls from 32 to
            // 24 even for the opaque texel.
            EXPECT_EQ(report.depth, 24);
            ASSERT_FALSE(report.changes.empty());
            EXPECT_NE(report.changes.back().find("alpha flattened onto the background #"), std::string::npos);
            int width = 0, height = 0, bytesPerPixel = 0;
            // The call runs once, before the first pass, and fills bytesPerPixel, which is why
            // that can still be checked after the loop.
            for (const Rgba& p : decodeWithTheProgram(tga, width, height, bytesPerPixel)) {
                EXPECT_EQ(p.r, c.expected.r);
                EXPECT_EQ(p.g, c.expected.g);
                EXPECT_EQ(p.b, c.expected.b);
            }
            EXPECT_EQ(bytesPerPixel, 3);
        }
    }
    // Without --background alpha is kept, as before.
    const std::string clear = encodeTopFirst(std::vector<Rgba>(4, {1, 2, 3, 0}), 2, 2, false, 4);
    imageConvertReport report;
    convertOrFail(clear, report);
    // These texels are wholly clear, and still the alpha channel is written out when no background
    // was given.
    EXPECT_EQ(report.depth, 32);
}

TEST(ConvertImage, BackgroundValuesAreReadOrRefused) {
    // Accepted are six hex digits in either case, with or without the #, and exactly three decimal
    // numbers from 0 to 255 split by commas. Signs, spaces, missing or extra numbers and colour
    // names are refused.
    struct ColourCase {
        const char* text;
        bool accepted;
        unsigned char r, g, b;
    };
    const ColourCase cases[] = {
        {"#ff8000", true, 255, 128, 0}, {"FF8000", true, 255, 128, 0}, {"255,128,0", true, 255, 128, 0},
        {"0,0,0", true, 0, 0, 0},       {"", false, 0, 0, 0},          {"#ff80", false, 0, 0, 0},
        {"#gg0000", false, 0, 0, 0},    {"256,0,0", false, 0, 0, 0},   {"1,2", false, 0, 0, 0},
        {"1,2,3,4", false, 0, 0, 0},    {"1,,3", false, 0, 0, 0},      {"-1,2,3", false, 0, 0, 0},
        {" 1,2,3", false, 0, 0, 0},     {"white", false, 0, 0, 0},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Fresh options for each case, so flatten can only have been turned on by this very call.
        // A refused value must leave it off.
        imageConvertOptions options;
        std::string error;
        EXPECT_EQ(parseBackground(c.text, options, error), c.accepted);
        EXPECT_EQ(options.flatten, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(options.background[0], c.r);
            EXPECT_EQ(options.background[1], c.g);
            EXPECT_EQ(options.background[2], c.b);
        } else {
            EXPECT_NE(error.find("#rrggbb or r,g,b"), std::string::npos) << error;
        }
    }
}

// --- Textures that come inside a model.

TEST(ConvertImage, RawTexelsBecomeTheSameTextureInEitherByteOrder) {
    // The same four colours in two byte orders, top row first: red and blue change places between
    // the arrays, green and alpha stay put.
    const unsigned char rgbaTexels[] = {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 1, 2, 3, 255};
    const unsigned char bgraTexels[] = {30, 20, 10, 255, 60, 50, 40, 255, 90, 80, 70, 255, 3, 2, 1, 255};
    std::string fromRgba, fromBgra, error;
    imageConvertReport report;
    ASSERT_TRUE(convertPixels(rgbaTexels, 2, 2, pixelOrder::rgba, fromRgba, report, error)) << error;
    EXPECT_EQ(report.depth, 24);  // all opaque: no alpha written
    EXPECT_EQ(report.source, "raw texels, 2 x 2");
    ASSERT_TRUE(convertPixels(bgraTexels, 2, 2, pixelOrder::bgra, fromBgra, report, error)) << error;
    // Compares the whole files, header included, so the byte order of the input must leave no
    // trace in the output.
    EXPECT_EQ(fromRgba, fromBgra);
    int width = 0, height = 0, bytesPerPixel = 0;
    const std::vector<Rgba> pixels = decodeWithTheProgram(fromRgba, width, height, bytesPerPixel);
    ASSERT_EQ(pixels.size(), 4u);
    EXPECT_EQ(pixels[0].r, 70);  // the bottom-left texel is the third given (top row first)
    // The last decoded pixel is the top right one, the second texel given: 40, 50, 60.
    EXPECT_EQ(pixels[3].b, 60);

    unsigned char seeThrough[16];
    std::copy(rgbaTexels, rgbaTexels + 16, seeThrough);
    // Byte 7 is the alpha of the second texel (4 * 1 + 3). One texel that is not opaque is enough
    // to make the output 32 bits deep.
    seeThrough[7] = 0;
    std::string tga;
    ASSERT_TRUE(convertPixels(seeThrough, 2, 2, pixelOrder::rgba, tga, report, error)) << error;
    EXPECT_EQ(report.depth, 32);
    imageConvertOptions white;
    ASSERT_TRUE(parseBackground("#ffffff", white, error));
    ASSERT_TRUE(convertPixels(seeThrough, 2, 2, pixelOrder::rgba, tga, report, error, white)) << error;
    EXPECT_EQ(report.depth, 24);
    // The cleared texel is the top right one, index 3 with the bottom row first. At alpha 0 the
    // white background replaces it completely, so its red goes from 40 to 255.
    EXPECT_EQ(decodeWithTheProgram(tga, width, height, bytesPerPixel)[3].r, 255);

    // A zero side, a negative side, and 20000 x 20000, which at four bytes a pixel is about 1.5
    // GiB. The array passed holds 16 bytes, so the sides must be judged before a texel is read.
    for (const auto& sides : {std::pair<int, int>{0, 2}, {2, -1}, {20000, 20000}}) {
        EXPECT_FALSE(
            convertPixels(rgbaTexels, sides.first, sides.second, pixelOrder::rgba, tga, report, error));
        EXPECT_TRUE(tga.empty());
    }
    // Looks at the error of the last pair, the oversized one, as each call writes into the same
    // string.
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
}

// The two ways a model can carry a texture, as an encoded image or as raw texels, must end in the
// same file on disk.
TEST(ConvertImage, EmbeddedTexturesAreWrittenAsFilesTheLoaderReads) {
    TempDir dir;
    const std::string png = encodeTopFirst({kTL, kTR, kBL, kBR}, 2, 2, false, 3);
    imageConvertReport report;
    std::string error;
    ASSERT_TRUE(convertImageBytesToFile(reinterpret_cast<const unsigned char*>(png.data()), png.size(),
                                        dir.file("compressed.tga"), {}, report, error))
        << error;
    // The picture of the PNG above as raw texels, top row first: green, white, then kBL and kBR.
    const unsigned char texels[] = {0, 255, 0, 255, 255, 255, 255, 255, 10, 20, 30, 255, 200, 100, 50, 255};
    ASSERT_TRUE(convertPixelsToFile(texels, 2, 2, pixelOrder::rgba, dir.file("raw.tga"), {}, report, error))
        << error;
    // Equality alone would also hold for two unreadable files, so the program's own loader is run
    // on one of them next.
    EXPECT_EQ(readFile(dir.file("compressed.tga")), readFile(dir.file("raw.tga")));
    tgaImage image;
    EXPECT_EQ(readTGA(dir.file("raw.tga").c_str(), image), kTextureLoaded);

    // Not an image: refused, and nothing is written.
    EXPECT_FALSE(convertImageBytesToFile(reinterpret_cast<const unsigned char*>("junk"), 4,
                                         dir.file("no.tga"), {}, report, error));
    EXPECT_FALSE(fileExists(dir.file("no.tga")));
}

// --- Hostile images, built here.

namespace {

// Most significant byte first, as PNG fields and the zlib checksum need it; the TGA, GIF and BMP
// builders store the low byte first instead. The shift is a signed int so that the loop can end by
// going below zero.
void putBig32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// A chunk is its length, a four-letter type, the data and a checksum. The length counts the data
// alone, while the checksum covers type and data, so a chunk takes 12 bytes more than it carries.
std::string pngChunk(const char* type, const std::string& data) {
    std::string chunk;
    putBig32(chunk, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    chunk += body;
    putBig32(chunk, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                     static_cast<uInt>(body.size()))));
    return chunk;
}

// Writes whatever sides it is given without comparing them with idat, so a test can declare a huge
// image over little or no data. The checksums are right, which leaves the declared values as the
// thing to be judged.
std::string pngFile(std::uint32_t width, std::uint32_t height, int depth, int colourType,
                    const std::string& idat) {
    std::string ihdr;
    putBig32(ihdr, width);
    putBig32(ihdr, height);
    // The three zeros are the compression method, the filter method and no interlacing. IHDR is 13
    // bytes long, so with the 8-byte signature and 12 bytes of framing the next chunk starts at
    // byte 33.
    ihdr += {static_cast<char>(depth), static_cast<char>(colourType), 0, 0, 0};
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", idat) +
           pngChunk("IEND", "");
}

// A valid zlib stream of `mebibytes` MiB of zeros, about 1 KiB per MiB: one flushed deflate block
// of a MiB repeated (each stands alone after a full flush), a final empty block, the right Adler-32.
std::string zlibOfZeros(std::size_t mebibytes) {
    const std::vector<unsigned char> zeros(1 << 20, 0);
    // 64 KiB is ample for one compressed MiB of zeros, so a single deflate call takes all the
    // input and finishes the flush.
    std::vector<unsigned char> block(1 << 16);
    z_stream stream{};
    EXPECT_EQ(deflateInit(&stream, 9), Z_OK);
    // zlib declares its input pointer without const but does not write through it.
    stream.next_in = const_cast<unsigned char*>(zeros.data());
    stream.avail_in = static_cast<uInt>(zeros.size());
    stream.next_out = block.data();
    stream.avail_out = static_cast<uInt>(block.size());
    // A full flush ends on a byte boundary and forgets the earlier data. Without both, the block
    // could not be copied one after another: a copy would start mid-byte or refer back to data
    // from before it.
    EXPECT_EQ(deflate(&stream, Z_FULL_FLUSH), Z_OK);
    const std::size_t blockSize = block.size() - stream.avail_out;
    // The stream is given up before its end, just to free its memory; the final block and the
    // checksum are added by hand below.
    deflateEnd(&stream);
    // The 2-byte zlib header comes first, once.
    std::string out(reinterpret_cast<const char*>(block.data()), 2);
    const std::string repeated(reinterpret_cast<const char*>(block.data()) + 2, blockSize - 2);
    uLong adler = adler32(0, nullptr, 0);
    // The checksum of one MiB is worked out once and then combined once per copy, so a stream
    // standing for 1 GiB is built without running over 1 GiB of zeros.
    const uLong oneMiB = adler32(adler32(0, nullptr, 0), zeros.data(), static_cast<uInt>(zeros.size()));
    for (std::size_t i = 0; i < mebibytes; ++i) {
        out += repeated;
        adler = adler32_combine(adler, oneMiB, static_cast<z_off_t>(zeros.size()));
    }
    out += std::string("\x03\x00", 2);  // final, fixed Huffman, end of block at once
    // zlib stores its Adler-32 high byte first. With the right value here the stream is valid, and
    // its size is the one thing out of the ordinary.
    putBig32(out, static_cast<std::uint32_t>(adler));
    return out;
}

std::string jpegSegment(int marker, const std::string& body) {
    // A JPEG segment length counts its own two bytes but not the marker. The 65-byte quantisation
    // table therefore says 67 and takes 69 bytes in the file. A body may be at most 65533 bytes,
    // as the length has 16 bits.
    const std::size_t length = body.size() + 2;
    return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
                       static_cast<char>(length & 0xFF)} +
           body;
}

// A greyscale progressive JPEG of one DC scan and `acScans` AC scans, all of them empty: with
// the Huffman code "0" meaning a zero difference (DC) and end of block (AC), the zero bits the
// decoder supplies past each scan's end decode as a flat mid-grey image. Every scan is still one
// pass over all blocks.
std::string progressiveJpeg(int width, int height, int acScans) {
    std::string f = "\xFF\xD8";
    // Quantisation table 0 with 8-bit entries, all 64 of them 1. It must be there because the
    // frame header below refers to table 0.
    f += jpegSegment(0xDB, std::string(1, '\0') + std::string(64, '\1'));
    // The progressive frame header: 8 bits a sample, height before width, then one component with
    // id 1, sampling 1 x 1 and quantisation table 0.
    f += jpegSegment(0xC2, {8, static_cast<char>(height >> 8), static_cast<char>(height & 0xFF),
                            static_cast<char>(width >> 8), static_cast<char>(width & 0xFF), 1, 1, 0x11, 0});
    // The 16 bytes count the codes of each length. One code of length 1 is the single bit 0, and
    // the zero byte after the counts is the symbol it stands for.
    std::string table(16, '\0');
    table[0] = 1;
    // The first byte holds the table class in its high half and the number in its low half: 0x00
    // is DC table 0, 0x10 on the next line AC table 0.
    f += jpegSegment(0xC4, std::string(1, '\x00') + table + std::string(1, '\0'));
    f += jpegSegment(0xC4, std::string(1, '\x10') + table + std::string(1, '\0'));
    // One component, id 1, using tables 0 and 0, covering coefficient 0 alone. The AC scans below
    // cover coefficients 1 to 63 (0x3f) instead. A scan adds 10 bytes to the file, so 10000 of
    // them come to about 100 KB.
    f += jpegSegment(0xDA, std::string("\x01\x01\x00\x00\x00\x00", 6));
    for (int i = 0; i < acScans; ++i) f += jpegSegment(0xDA, std::string("\x01\x01\x00\x01\x3f\x00", 6));
    return f + "\xFF\xD9";
}

// A Huffman table listing 320 codes: 20 of each length, where at most 256 can exist.
std::string jpegOfOverfullHuffmanTable() {
    // 0x14 is 20, given for 16 code lengths, which makes 320 codes, with 320 symbol bytes behind
    // them so that the segment is complete. substr(2) drops the start-of-image marker of the
    // ordinary JPEG, since one has already been written.
    return "\xFF\xD8" +
           jpegSegment(0xC4, std::string(1, '\0') + std::string(16, '\x14') + std::string(320, '\0')) +
           progressiveJpeg(8, 8, 1).substr(2);
}

// Signature, sides with the low byte first, and three zero bytes that say there is no global
// colour table. The 32 zeros after it are no real image data: the declared size is what gets
// judged.
std::string gifHeader(int width, int height) {
    std::string g = "GIF89a";
    g += {static_cast<char>(width & 0xFF),
          static_cast<char>(width >> 8),
          static_cast<char>(height & 0xFF),
          static_cast<char>(height >> 8),
          0,
          0,
          0};
    return g + std::string(32, '\0');
}

// A 14-byte file header and a 40-byte info header with one plane and 24 bits a pixel. A negative
// height means the top row is stored first, so its absolute value is the number of rows.
std::string bmpHeader(std::int32_t width, std::int32_t height) {
    std::string b(54, '\0');
    b[0] = 'B', b[1] = 'M', b[14] = 40, b[26] = 1, b[28] = 24;
    for (int i = 0; i < 4; ++i) {
        // Converted to unsigned before shifting, so that a negative height gives its two's
        // complement bytes: -100000 is 0xFFFE7960 and is stored as 60 79 FE FF.
        b[18 + i] = static_cast<char>((static_cast<std::uint32_t>(width) >> (8 * i)) & 0xFF);
        b[22 + i] = static_cast<char>((static_cast<std::uint32_t>(height) >> (8 * i)) & 0xFF);
    }
    return b;
}

}  // namespace

TEST(ConvertImage, HostileImagesAreRefusedByWhatTheyDeclare) {
    // The expected text is a part of the message, so a case passes only when it is refused for its
    // own reason and not for some other damage in the file.
    struct HostileCase {
        const char* name;
        std::string bytes;
        const char* expected;
    };
    // At four bytes a pixel 60000 x 60000 takes 13.4 GiB; a 16-bit PNG needs eight, so 8192 x 8192
    // takes 512 MiB. The BMP of 8388611 x 2 would need just 64 MiB, so there the limit on a side
    // must act. Read as a TGA header, the plain text would claim 24864 x 8308 pixels, yet it has
    // to be called unreadable rather than too large. The cut table counts 0 + 1 + 255 + 255 = 511
    // codes.
    const HostileCase cases[] = {
        {"PNG of 60000 x 60000", pngFile(60000, 60000, 8, 6, zlibOfZeros(1)),
         "too large to convert: 60000 x 60000 pixels take 13.4 GiB decoded, more than the 256 MiB allowed"},
        {"PNG of absurd sides", pngFile(0x7FFFFFFF, 0x7FFFFFFF, 8, 6, ""), "too large to convert"},
        {"16-bit PNG of 8192 x 8192", pngFile(8192, 8192, 16, 6, ""), "8192 x 8192 pixels take 512 MiB"},
        {"JPEG of 60000 x 60000", progressiveJpeg(60000, 60000, 0), "too large to convert: 60000 x 60000"},
        {"GIF of 65535 x 65535", gifHeader(65535, 65535), "too large to convert: 65535 x 65535"},
        {"BMP of 100000 x -100000", bmpHeader(100000, -100000), "too large to convert: 100000 x 100000"},
        {"TGA of 65535 x 65535", header(0, 2, 65535, 65535, 24), "too large to convert: 65535 x 65535"},
        {"text is not taken for a huge TGA", "not an image at all", "not an image that can be read"},
        {"BMP of 8388611 x 2", bmpHeader(8388611, 2), "8388611 x 2 pixels, and a side may be at most 65535"},
        {"1 MiB PNG inflating to 1 GiB", pngFile(1024, 1024, 8, 0, zlibOfZeros(1024)),
         "inflates to far more than its 1024 x 1024 pixels need"},
        {"JPEG of 10000 empty scans", progressiveJpeg(1024, 1024, 10000),
         "the JPEG has 10001 scans, which go over its pixels 10001 times; a real image needs at most 32"},
        {"JPEG of 33 scans", progressiveJpeg(64, 64, 32), "33 scans"},
        {"JPEG Huffman table of 320 codes", jpegOfOverfullHuffmanTable(),
         "the JPEG's Huffman table is damaged: it lists 320 codes, more than the 256 there can be"},
        // Start of image, quantisation table and frame header take 84 bytes, the DC table 22 more;
        // the AC table's 22 go.
        {"JPEG scan with a table never defined", progressiveJpeg(8, 8, 1).erase(106, 22),
         "the JPEG is damaged: a scan uses a Huffman or quantisation table it never defines"},
        {"the same after fill bytes", "\xFF\xFF" + jpegOfOverfullHuffmanTable(), "lists 320 codes"},
        {"a Huffman table cut short by the end of the file",
         progressiveJpeg(8, 8, 0).substr(0, 2) + std::string("\xFF\xC4\x00\x25\x10\x00\x01\xFF\xFF", 9),
         "lists 511 codes"},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string tga, error;
        imageConvertReport report;
        EXPECT_FALSE(convertImage(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), tga,
                                  report, error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        // The tool prints the error as a single line, so the message itself may not contain a line
        // break.
        EXPECT_EQ(error.find('\n'), std::string::npos);
        EXPECT_TRUE(tga.empty());
    }
}

// The limits leave real files alone: a progression of ordinary length, a PNG whose data is
// exactly its rows, the largest sides allowed.
TEST(ConvertImage, FilesWithinTheLimitsAreDecoded) {
    std::string rows;
    // A PNG row is a filter byte, 0 for none, followed by its samples. Four rows of 1 + 4 bytes
    // make 20 bytes, exactly what a 4 x 4 image of 8-bit grey needs.
    for (int y = 0; y < 4; ++y) rows += std::string(1, '\0') + std::string(4, '\x40');
    std::vector<unsigned char> packed(compressBound(rows.size()));
    // Goes in as the room available and comes back as the bytes used, so the IDAT data below is
    // cut to this size and not to that of the buffer.
    uLongf packedSize = packed.size();
    ASSERT_EQ(compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(rows.data()), rows.size()),
              Z_OK);
    const std::string idat(reinterpret_cast<char*>(packed.data()), packedSize);
    // Signature and IHDR take 33 bytes; an empty IDAT chunk 12 more.
    const std::string emptyIdatFirst = pngFile(4, 4, 8, 0, "").insert(33 + 12, pngChunk("IDAT", idat));
    // Nine AC scans and the DC scan make 10, under the limit of 32. With no coefficient set, the
    // JPEG decodes to the middle grey, 128. The third case splits the image data over two IDAT
    // chunks, the first of them empty.
    const struct {
        const char* name;
        std::string bytes;
        int grey;
    } cases[] = {
        {"progressive JPEG of 10 scans", progressiveJpeg(64, 64, 9), 128},
        {"4 x 4 grey PNG", pngFile(4, 4, 8, 0, idat), 0x40},
        {"an empty IDAT chunk before the data", emptyIdatFirst, 0x40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        imageConvertReport report;
        const std::string tga = convertOrFail(c.bytes, report);
        int width = 0, height = 0, bytesPerPixel = 0;
        const std::vector<Rgba> pixels = decodeWithTheProgram(tga, width, height, bytesPerPixel);
        // Without this an empty result would pass, as the loop below would have nothing to check.
        ASSERT_FALSE(pixels.empty());
        for (const Rgba& p : pixels) EXPECT_NEAR(p.r, c.grey, 1);
    }
    // 8192 x 8192 of 8 bits is exactly the limit, declared (the header alone is judged here).
    std::string tga, error;
    imageConvertReport report;
    // 8192 * 8192 * 4 bytes is 256 MiB, so the limit itself is still allowed. There is no pixel
    // data, so the conversion fails all the same, and the test asks only that size is not the
    // reason given.
    const std::string largest = pngFile(8192, 8192, 8, 6, "");
    EXPECT_FALSE(convertImage(reinterpret_cast<const unsigned char*>(largest.data()), largest.size(), tga,
                              report, error));
    EXPECT_EQ(error.find("too large"), std::string::npos) << error;
}

// A pixel naming a colour past a short palette comes out black, every time, not as whatever
// memory the decoder left unwritten.
TEST(ConvertImage, PaletteIndexPastThePaletteIsBlack) {
    // Each row is a filter byte and two palette indices. Index 0 is the one colour the palette
    // has; index 7 lies past its end.
    const std::string rows = std::string("\0\x00\x07", 3) + std::string("\0\x07\x00", 3);
    std::vector<unsigned char> packed(compressBound(rows.size()));
    uLongf packedSize = packed.size();
    ASSERT_EQ(compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(rows.data()), rows.size()),
              Z_OK);
    // Signature and IHDR take 33 bytes; the one-colour palette goes right after them.
    const std::string png =
        pngFile(2, 2, 8, 3, std::string(reinterpret_cast<char*>(packed.data()), packedSize))
            .insert(33, pngChunk("PLTE", "\x50\x60\x70"));
    imageConvertReport report;
    const std::string tga = convertOrFail(png, report);
    int width = 0, height = 0, bytesPerPixel = 0;
    const std::vector<Rgba> pixels = decodeWithTheProgram(tga, width, height, bytesPerPixel);
    ASSERT_EQ(pixels.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const bool inPalette = i == 1 || i == 2;  // top row (0, 7), bottom row (7, 0); bottom first
        EXPECT_EQ(pixels[i].r, inPalette ? 0x50 : 0) << "pixel " << i;
        EXPECT_EQ(pixels[i].b, inPalette ? 0x70 : 0) << "pixel " << i;
    }
}

// Leaves the stack below the caller holding 0xAB, so that an array the decoder reads without
// writing it shows as that rather than as the zeros a fresh stack happens to hold.
__attribute__((noinline)) void dirtyTheStack() {
    // volatile keeps the writes to an array that nothing reads, and keeping the function out of
    // line gives the array a frame of its own, released again on return for later calls to reuse.
    volatile unsigned char junk[256 * 1024];
    for (std::size_t i = 0; i < sizeof junk; ++i) junk[i] = 0xAB;
}

// The same for a BMP (8 bits a pixel, a one-colour palette), whose rows are stored bottom first.
TEST(ConvertImage, BmpPaletteIndexPastThePaletteIsBlack) {
    // The positive height makes the first stored row the bottom one, which is why the first pixel
    // is expected in the palette.
    std::string bmp = bmpHeader(2, 2);
    bmp[10] = 58;  // pixels after the 14 + 40 header bytes and one 4-byte palette entry
    bmp[28] = 8;
    // A BMP palette entry is blue, green, red and a spare byte, so this one is red 0x50, blue
    // 0x70. Rows are padded to a multiple of four bytes: two indices and two zeros.
    bmp += std::string("\x70\x60\x50\x00", 4) + std::string("\x00\x07\x00\x00\x07\x00\x00\x00", 8);
    // Must come right before the conversion, as other calls in between could overwrite the
    // pattern.
    dirtyTheStack();
    imageConvertReport report;
    const std::string tga = convertOrFail(bmp, report);
    int width = 0, height = 0, bytesPerPixel = 0;
    const std::vector<Rgba> pixels = decodeWithTheProgram(tga, width, height, bytesPerPixel);
    ASSERT_EQ(pixels.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const bool inPalette = i == 0 || i == 3;  // bottom row (0, 7), top row (7, 0)
        EXPECT_EQ(pixels[i].r, inPalette ? 0x50 : 0) << "pixel " << i;
        EXPECT_EQ(pixels[i].b, inPalette ? 0x70 : 0) << "pixel " << i;
    }
}

// The decoder's allocations stay under the cap of the moment, and the cap goes with its scope.
TEST(ConvertImage, DecoderMemoryBudgetRefusesPastItsCap) {
    // One flat colour packs into a small PNG but decodes to 256 * 256 * 3 = 196608 bytes, three
    // times the first cap of 64 KiB.
    const std::string png = encodeTopFirst(std::vector<Rgba>(256 * 256, kBR), 256, 256, false, 3);
    const auto* bytes = reinterpret_cast<const unsigned char*>(png.data());
    int width = 0, height = 0, channels = 0;
    {
        stbMemoryBudget budget(64 * 1024);
        EXPECT_EQ(stbi_load_from_memory(bytes, static_cast<int>(png.size()), &width, &height, &channels, 3),
                  nullptr);
        // Shows that the null result came from the cap and not from a fault in the PNG.
        EXPECT_TRUE(budget.exceeded());
    }
    // Made after the first budget has gone out of scope. The same bytes must decode now, so the
    // smaller cap and its exceeded state may not linger.
    stbMemoryBudget ample(16 << 20);
    unsigned char* decoded =
        stbi_load_from_memory(bytes, static_cast<int>(png.size()), &width, &height, &channels, 3);
    ASSERT_NE(decoded, nullptr);
    EXPECT_FALSE(ample.exceeded());
    EXPECT_GE(ample.peakBytes(), 256u * 256u * 3u);
    // The decoded pixels belong to the caller and are released with the decoder's own function,
    // while the budget is still in scope.
    stbi_image_free(decoded);
}

// --- The real tool: what it reads and how it writes.

namespace {

// Through /bin/sh so a test can set limits (ulimit) and ignore signals for the tool alone.
ToolRun runTool(const TempDir& dir, const std::string& shellPrefix, const std::vector<std::string>& args) {
    // With sh -c the next argument becomes $0 and the rest "$@", so the tool's arguments are not
    // parsed by the shell and a value such as #3366ff arrives intact. exec puts the tool in the
    // shell's place, keeping its limits and ignored signals and making the exit code the tool's
    // own. The prefix must be empty or end in a semicolon.
    std::vector<std::string> argv = {"/bin/sh", "-c", shellPrefix + " exec \"$0\" \"$@\"",
                                     LUMIVANE_ASSETS_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return runInFolder(dir, argv, 60.0);
}

// The names in a folder without . and .. entries. readdir gives no fixed order, so they are sorted
// to let two listings be compared. A folder that cannot be opened gives an empty list.
std::vector<std::string> entriesOf(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A file of `bytes` that holds no disk blocks past `head`.
void writeSparse(const std::string& path, const std::string& head, off_t bytes) {
    writeFile(path, head);
    // Growing a file with truncate leaves a hole that reads as zeros, so a file of 20 GiB can be
    // made at once on a small disk.
    ASSERT_EQ(truncate(path.c_str(), bytes), 0);
}

#ifndef LUMIVANE_UNDER_ASAN
// The largest resident size of any child reaped so far, in MiB (AddressSanitizer's own memory
// would swamp it).
long childPeakMiB() {
    // Covers the children this process has waited for and keeps the largest value seen, so it
    // cannot fall again: tools run by earlier tests in the same process count too.
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    // Linux gives ru_maxrss in KiB.
    return usage.ru_maxrss / 1024;
}
#endif

// A valid 512 x 512 image of 18 + 786432 bytes, already at the largest side, so converting it
// needs no resampling and gives a file just as large.
std::string tga512() { return header(0, 2, 512, 512, 24) + std::string(512 * 512 * 3, '\x7f'); }

}  // namespace

TEST(ConvertImageTool, OversizedInputsGetOneLineNotAnAbort) {
    struct SizeCase {
        const char* name;
        std::vector<std::string> args;
        const char* file;
        std::string head;
        off_t size;
        const char* expected;
        int addressLimitMiB;  // the tool runs under ulimit -v
    };
    // The sizes are typed as off_t before shifting, since 20 << 30 does not fit an int. The first
    // three rows must be refused by file size alone. The last, 250 MiB, passes the 256 MiB limit
    // but cannot fit an address space of 200 MiB, so there the failed allocation itself has to
    // become a message.
    const SizeCase cases[] = {
        {"20 GB sparse image",
         {"convert-image", "big.png", "out.tga"},
         "big.png",
         "\x89PNG",
         off_t{20} << 30,
         "big.png: is too large: 20 GiB, more than the 256 MiB allowed",
         4096},
        {"512 x 512 TGA and 1 GiB of junk",
         {"convert-image", "junk.tga", "out.tga"},
         "junk.tga",
         tga512(),
         (off_t{1} << 30) + static_cast<off_t>(tga512().size()),
         "junk.tga: is too large: 1.0 GiB, more than the 256 MiB allowed",
         4096},
        {"20 GB sparse model",
         {"convert", "big.obj", "out.obj"},
         "big.obj",
         "v 0 0 0\n",
         off_t{20} << 30,
         "big.obj: is too large: 20 GiB, more than the 1 GiB allowed",
         4096},
        {"within the limit, but not within the memory",
         {"convert-image", "big.png", "out.tga"},
         "big.png",
         "\x89PNG",
         off_t{250} << 20,
         "big.png: not enough memory to read its 250 MiB",
         200},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeSparse(dir.file(c.file), c.head, c.size);
#ifdef LUMIVANE_UNDER_ASAN
        // AddressSanitizer's shadow memory needs more address space than any such limit.
        // The rows that need the tool to run short of memory cannot be run there.
        if (c.addressLimitMiB < 4096) continue;
        const std::string limit = "";
#else
        // ulimit -v counts in KiB, so 200 MiB is passed as 204800.
        const std::string limit = "ulimit -v " + std::to_string(c.addressLimitMiB * 1024) + ";";
#endif
        const ToolRun run = runTool(dir, limit, c.args);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        // Compares the whole of stderr, so a second line or an abort message would fail the test.
        // Exit code 1 above likewise rules out death by a signal.
        EXPECT_EQ(run.err, std::string("lumivane-assets: ") + c.expected + "\n");
        EXPECT_FALSE(fileExists(dir.file("out.tga")) || fileExists(dir.file("out.obj")));
    }

    // check reads the same way: a huge mesh in data/ is a finding, not an abort.
    DemoSandbox sandbox;
    // Overwrites one of the sandbox's own meshes with a sparse file of 20 GiB.
    writeSparse(sandbox.data("scene_cube.obj"), "v 0 0 0\n", off_t{20} << 30);
    const ToolRun check = runTool(sandbox, "", {"check"});
    EXPECT_EQ(check.exitCode, 1) << check.err;
    // The problem is expected on stdout as part of the report of check, not on stderr as with the
    // converting commands.
    EXPECT_NE(check.out.find("scene_cube.obj"), std::string::npos) << check.out;
#ifndef LUMIVANE_UNDER_ASAN
    EXPECT_LT(childPeakMiB(), 64);  // today's junk TGA alone peaked at 2.1 GB
#endif
}

TEST(ConvertImageTool, BombsAreRefusedWithoutTheirMemory) {
    TempDir dir;
    // The PNG is about 1 MiB on disk and holds a valid stream of 1 GiB; the JPEG is about 100 KB
    // with 10001 scans. Both declare a harmless 1024 x 1024, so looking at the sides is not enough
    // to refuse them.
    writeFile(dir.file("bomb.png"), pngFile(1024, 1024, 8, 0, zlibOfZeros(1024)));
    writeFile(dir.file("scans.jpg"), progressiveJpeg(1024, 1024, 10000));
    for (const char* file : {"bomb.png", "scans.jpg"}) {
        SCOPED_TRACE(file);
        const ToolRun run = runTool(dir, "", {"convert-image", file, "out.tga"});
        EXPECT_EQ(run.exitCode, 1);
        // Exactly one line break in stderr means exactly one line of error.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(std::string("lumivane-assets: ") + file + ": the "), std::string::npos)
            << run.err;
    }
#ifndef LUMIVANE_UNDER_ASAN
    EXPECT_LT(childPeakMiB(), 64);  // the bomb inflates to 1 GiB
#endif
}

TEST(ConvertImageTool, BackgroundOptionFlattensTheWrittenFile) {
    TempDir dir;
    // Black and wholly clear, so the written pixels must be the background exactly, with no
    // rounding involved.
    writeFile(dir.file("clear.png"), encodeTopFirst(std::vector<Rgba>(4, {0, 0, 0, 0}), 2, 2, false, 4));
    // Here the option stands between the two file names and in the later run before both, so its
    // place on the command line must not matter.
    const ToolRun run =
        runTool(dir, "", {"convert-image", "clear.png", "--background", "#3366ff", "out.tga"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("clear.png: changed: alpha flattened onto the background #3366ff"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("wrote out.tga: uncompressed 24-bit TGA, 2 x 2"), std::string::npos) << run.out;
    tgaImage image;
    ASSERT_EQ(readTGA(dir.file("out.tga").c_str(), image), kTextureLoaded);
    // The loader gives red first, so the bytes read 33 66 ff in the order of the option's text,
    // although the file stores blue first.
    EXPECT_EQ(image.pixels[0], 0x33);
    EXPECT_EQ(image.pixels[1], 0x66);
    EXPECT_EQ(image.pixels[2], 0xff);

    const ToolRun bad = runTool(dir, "", {"convert-image", "--background", "blue", "clear.png", "no.tga"});
    // A bad option value ends with 2, unlike a conversion that fails, which ends with 1.
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("--background needs a colour as #rrggbb or r,g,b"), std::string::npos) << bad.err;
    EXPECT_FALSE(fileExists(dir.file("no.tga")));
}

// A write that fails part way (the file-size limit stands in for a full disk: the write returns
// EFBIG with SIGXFSZ ignored) leaves the file it was to replace as it was, and nothing beside it.
TEST(ConvertImageTool, AFailedWriteLeavesTheOldFileWhole) {
    // Both commands that write a file are tried, each aimed at a file that already exists in the
    // sandbox.
    struct WriteCase {
        const char* name;
        std::vector<std::string> args;
        const char* target;
    };
    const WriteCase cases[] = {
        {"convert-image", {"convert-image", "in.tga", "data/cube.tga"}, "data/cube.tga"},
        {"convert", {"convert", "--allow-open", "in.obj", "data/scene_cube.obj"}, "data/scene_cube.obj"},
    };
    std::string bigObj;
    // 3000 separate triangles, each with three vertices of its own. OBJ counts vertices from 1, so
    // triangle i uses 3i + 1 to 3i + 3. This comes to more than 100 KB of text.
    for (int i = 0; i < 3000; ++i) bigObj += "v " + std::to_string(i) + " 0 0\nv 0 1 0\nv 0 0 1\n";
    for (int i = 0; i < 3000; ++i)
        bigObj += "f " + std::to_string(3 * i + 1) + " " + std::to_string(3 * i + 2) + " " +
                  std::to_string(3 * i + 3) + "\n";
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        DemoSandbox dir;
        writeFile(dir.file("in.tga"), tga512());
        writeFile(dir.file("in.obj"), bigObj);
        // Kept to compare with afterwards; the check that follows matters, because an empty
        // original would look the same as a file the failed write had emptied.
        const std::string before = readFile(dir.file(c.target));
        ASSERT_FALSE(before.empty());
        const std::vector<std::string> entries = entriesOf(dir.file("data"));
        // An ignored signal stays ignored across exec, so the tool sees the write fail instead of
        // being killed. The limit of 64 blocks, 64 KiB at most, is far below the 768 KiB image. It
        // is set in the shell, so it does not bind the test itself.
        const ToolRun run = runTool(dir, "trap '' XFSZ; ulimit -f 64;", c.args);
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        EXPECT_NE(run.err.find(std::string(c.target) + ": cannot be written: File too large"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(readFile(dir.file(c.target)), before);
        // The folder must list the same names as before, which catches a temporary file left next
        // to the target.
        EXPECT_EQ(entriesOf(dir.file("data")), entries);
    }
}

TEST(ConvertImageTool, AWriteReplacesTheFileWholeWithFittingPermissions) {
    TempDir dir;
    writeFile(dir.file("in.tga"), tga512());
    writeFile(dir.file("private.tga"), "old");
    ASSERT_EQ(chmod(dir.file("private.tga").c_str(), 0600), 0);
    // Run as root, the tool can keep a replaced file's owner too.
    const bool root = geteuid() == 0;
    if (root) {
        // 65534 is an ID other than root's, so the owner check below can tell a kept owner from a
        // file newly made by root. Changing the owner needs root, hence the condition.
        ASSERT_EQ(chown(dir.file("private.tga").c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(mkdir(dir.file("textures").c_str(), 0755), 0);
    writeFile(dir.file("textures/real.tga"), "old");
    // A relative link target is resolved from the folder of the link, so this points into
    // textures.
    ASSERT_EQ(symlink("textures/real.tga", dir.file("link.tga").c_str()), 0);

    struct ModeCase {
        const char* target;
        const char* written;  // where the bytes must land
        mode_t mode;
    };
    // Under umask 027 a file made afresh would get 0666 & ~027 = 0640. The modes 0600 and 0644 in
    // the other two rows therefore show that the old file's mode was carried over.
    const ModeCase cases[] = {
        {"new.tga", "new.tga", 0640},             // a new file: 0666 less the umask
        {"private.tga", "private.tga", 0600},     // a replaced file keeps its mode
        {"link.tga", "textures/real.tga", 0644},  // a link is followed and stays a link
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.target);
        // The umask is set in the shell and so applies to the tool, not to the files the test
        // makes itself.
        const ToolRun run = runTool(dir, "umask 027;", {"convert-image", "in.tga", c.target});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        tgaImage image;
        EXPECT_EQ(readTGA(dir.file(c.written).c_str(), image), kTextureLoaded);
        struct stat info {};
        ASSERT_EQ(stat(dir.file(c.written).c_str(), &info), 0);
        // st_mode also holds the file type; the mask leaves the permission bits with set-user-ID,
        // set-group-ID and sticky.
        EXPECT_EQ(info.st_mode & 07777, c.mode);
        if (root && std::string(c.target) == "private.tga") {
            EXPECT_EQ(info.st_uid, 65534u);
        }
    }
    struct stat link {};
    // lstat looks at the link itself where stat above followed it, so it can tell whether the link
    // was replaced by a plain file.
    ASSERT_EQ(lstat(dir.file("link.tga").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    // The exact list of names, so a temporary file left behind by one of the three runs would fail
    // here. The target folder of the link is checked in the same way.
    EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"in.tga", "link.tga", "new.tga", "private.tga",
                                                               "stderr.txt", "stdout.txt", "textures"}));
    EXPECT_EQ(entriesOf(dir.file("textures")), std::vector<std::string>{"real.tga"});

    // A device is written to as it is: /dev/full says why it failed.
    const ToolRun full = runTool(dir, "", {"convert-image", "in.tga", "/dev/full"});
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_EQ(full.err, "lumivane-assets: /dev/full: cannot be written: No space left on device\n");
}

TEST(WholeFile, ReadsOnlyRegularFilesWithinTheirLimit) {
    TempDir dir;
    writeFile(dir.file("ten.txt"), "0123456789");
    // Opening a pipe for reading normally waits for a writer, and there is none here, so a reader
    // that did so would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0644), 0);
    struct ReadCase {
        const char* name;
        std::string path;
        std::uint64_t limit;
        const char* expected;  // empty: read in full
    };
    // The limit is inclusive: ten bytes pass a limit of 10 and are refused at 9. Every refusal
    // names the path first and then its reason.
    const ReadCase cases[] = {
        {"at the limit", dir.file("ten.txt"), 10, ""},
        {"a byte past it", dir.file("ten.txt"), 9,
         "ten.txt: is too large: 10 bytes, more than the 9 bytes allowed"},
        {"a directory", dir.path(), 100, ": is a directory, not a file"},
        {"a pipe (never waited on)", dir.file("pipe"), 100, "pipe: is not a regular file"},
        {"missing", dir.file("absent"), 100, "absent: cannot be opened: No such file or directory"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled beforehand, so that a successful read must replace the old content rather than
        // add to it, and a refused one must clear it.
        std::string bytes = "left over", error;
        const bool read = readWholeFile(c.path, c.limit, bytes, error);
        EXPECT_EQ(read, *c.expected == '\0');
        if (read) {
            EXPECT_EQ(bytes, "0123456789");
        } else {
            EXPECT_TRUE(bytes.empty());
            EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        }
    }
}
