// convert-image: TGA of every kind, PNG and JPEG in; out comes a TGA that the program's own
// decoder accepts, with the right pixels, bottom row first, power-of-two sides.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/texture.h"
#include "tools/imageConvert.h"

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
#ifdef __clang__
#pragma clang attribute pop
#endif
#pragma GCC diagnostic pop

namespace {

struct Rgba {
    int r, g, b, a;
};

std::string header(int colourMapType, int type, int width, int height, int depth, int descriptor = 0,
                   int mapLength = 0, int mapDepth = 0) {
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
    for (std::size_t i = 0; code == kTextureLoaded && i < image.byteCount(); i += image.bytesPerPixel) {
        const unsigned char* p = image.pixels.get() + i;
        pixels.push_back({p[0], p[1], p[2], image.bytesPerPixel == 4 ? p[3] : 255});
    }
    return pixels;
}

std::string convertOrFail(const std::string& bytes, imageConvertReport& report) {
    std::string tga, error;
    EXPECT_TRUE(
        convertImage(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), tga, report, error))
        << error;
    return tga;
}

void appendPng(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<std::size_t>(size));
}

// PNG and JPEG store the top row first.
std::string encodeTopFirst(const std::vector<Rgba>& topFirst, int width, int height, bool jpeg,
                           int channels) {
    std::vector<unsigned char> raw;
    for (const Rgba& p : topFirst) {
        raw.push_back(static_cast<unsigned char>(p.r));
        raw.push_back(static_cast<unsigned char>(p.g));
        raw.push_back(static_cast<unsigned char>(p.b));
        if (channels == 4) raw.push_back(static_cast<unsigned char>(p.a));
    }
    std::string out;
    if (jpeg)
        stbi_write_jpg_to_func(appendPng, &out, width, height, channels, raw.data(), 100);
    else
        stbi_write_png_to_func(appendPng, &out, width, height, channels, raw.data(), width * channels);
    return out;
}

}  // namespace

struct RoundTripCase {
    const char* name;
    std::string file;
    int depth;                      // written
    std::vector<Rgba> bottomFirst;  // expected, as the program's decoder gives them
};

TEST(ConvertImage, EveryKindOfSourceRoundTripsToTheRightPixels) {
    const Rgba kHalfClear{1, 2, 3, 128};
    const Rgba red16{255, 0, 0, 255}, blue16{0, 0, 255, 255}, grey16{131, 131, 131, 255},
        white16{255, 255, 255, 255};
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
        EXPECT_EQ(tga[2], 2);
        EXPECT_EQ(tga[17] & 0x20, 0);
    }
}

TEST(ConvertImage, OtherSizesAreResampledToTheNearestPowerOfTwo) {
    struct SizeCase {
        const char* name;
        int width, height;
        bool jpeg;
        int outWidth, outHeight;
        int tolerance;
    };
    const SizeCase cases[] = {
        {"3 x 5 PNG", 3, 5, false, 4, 4, 1},
        {"1000 x 1 PNG", 1000, 1, false, 512, 2, 1},
        {"300 x 200 JPEG", 300, 200, true, 256, 256, 3},
    };
    const Rgba colour{180, 90, 40, 255};
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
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
        int worst = 0;
        for (const Rgba& p : pixels)
            worst = std::max(
                {worst, std::abs(p.r - colour.r), std::abs(p.g - colour.g), std::abs(p.b - colour.b)});
        EXPECT_LE(worst, c.tolerance);
        ASSERT_FALSE(report.changes.empty());
        EXPECT_NE(report.changes.back().find("resampled"), std::string::npos);
    }
}

TEST(ConvertImage, NearestSideTable) {
    const int cases[][2] = {{1, 2},     {2, 2},     {3, 4},     {5, 4},     {300, 256},
                            {384, 512}, {400, 512}, {512, 512}, {513, 512}, {100000, 512}};
    for (const auto& c : cases) EXPECT_EQ(nearestTextureSide(c[0]), c[1]) << c[0];
}

TEST(ConvertImage, WhatIsNotAnImageIsRefused) {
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
        std::string tga = "left over", error;
        imageConvertReport report;
        EXPECT_FALSE(convertImage(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), tga,
                                  report, error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(tga.empty());
    }
}
