// Decode with stb_image, resample with stb_image_resize, write the program's TGA.

#include "tools/imageConvert.h"

#include <stb_image.h>
#include <stb_image_resize.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "tools/textFile.h"

namespace {

// Far beyond any texture, small enough that a decoded image (4 bytes a pixel) fits in memory.
constexpr long long kMaxSourcePixels = 1ll << 26;

struct stbiFree {
    void operator()(unsigned char* pixels) const { stbi_image_free(pixels); }
};

const char* failureReason() {
    const char* reason = stbi_failure_reason();
    return reason != nullptr ? reason : "no reason given";
}

bool isTextureSide(int side) { return side >= 2 && side <= 512 && (side & (side - 1)) == 0; }

// What the file is, in words a user knows; the TGA kinds the program refuses are named.
std::string describeSource(const unsigned char* bytes, std::size_t size) {
    if (size >= 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G') return "PNG";
    if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return "JPEG";
    if (size >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return "BMP";
    if (size >= 4 && bytes[0] == 'G' && bytes[1] == 'I' && bytes[2] == 'F') return "GIF";
    if (size >= 18) {
        const int type = bytes[2], depth = bytes[16];
        std::string kind;
        switch (type) {
            case 1:
                kind = "colour-mapped";
                break;
            case 2:
                kind = "true-colour";
                break;
            case 3:
                kind = "greyscale";
                break;
            case 9:
                kind = "colour-mapped, run-length encoded";
                break;
            case 10:
                kind = "true-colour, run-length encoded";
                break;
            case 11:
                kind = "greyscale, run-length encoded";
                break;
            default:
                return "image";
        }
        return "TGA (type " + std::to_string(type) + ", " + kind + ", " + std::to_string(depth) + " bits)";
    }
    return "image";
}

// TGA has no signature: stb_image tries it last, so whatever it read that carries none of the
// other formats' signatures, it read as a TGA.
bool readAsTGA(const unsigned char* bytes, std::size_t size) {
    const std::string kind = describeSource(bytes, size);
    return !(kind == "PNG" || kind == "JPEG" || kind == "BMP" || kind == "GIF");
}

// stb_image reads a TGA that is cut short as if the missing bytes were zero; a user is better told
// the file is broken than handed a texture with a black band. Walks the packets without decoding.
bool tgaIsComplete(const unsigned char* bytes, std::size_t size) {
    if (size < 18) return false;
    const std::size_t mapLength = bytes[5] + 256u * bytes[6];
    const std::size_t mapBytes = bytes[1] == 1 ? mapLength * ((bytes[7] + 7u) / 8u) : 0;
    std::size_t p = 18u + bytes[0] + mapBytes;
    const std::size_t pixelCount =
        static_cast<std::size_t>(bytes[12] + 256u * bytes[13]) * (bytes[14] + 256u * bytes[15]);
    const std::size_t pixelBytes = (bytes[16] + 7u) / 8u;
    if (bytes[2] < 9) return p <= size && (size - p) / (pixelBytes == 0 ? 1 : pixelBytes) >= pixelCount;
    for (std::size_t done = 0; done < pixelCount;) {
        if (p >= size) return false;
        const unsigned packet = bytes[p++];
        const std::size_t run = (packet & 0x7Fu) + 1u;
        const std::size_t stored = (packet & 0x80u) != 0 ? pixelBytes : run * pixelBytes;
        if (size - p < stored) return false;
        p += stored;
        done += run;
    }
    return true;
}

void putLittle16(std::string& out, int value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

}  // namespace

int nearestTextureSide(int side) {
    int best = 2;
    for (int candidate = 2; candidate <= 512; candidate *= 2)
        if (std::abs(candidate - side) <= std::abs(best - side)) best = candidate;
    return best;
}

std::string encodeTGA(const unsigned char* pixels, int width, int height, int channels) {
    std::string out;
    out.reserve(18 + static_cast<std::size_t>(width) * height * channels);
    out.push_back(0);  // no image ID
    out.push_back(0);  // no colour map
    out.push_back(2);  // uncompressed true-colour
    out.append(5, '\0');
    out.append(4, '\0');  // origin
    putLittle16(out, width);
    putLittle16(out, height);
    out.push_back(static_cast<char>(8 * channels));
    out.push_back(static_cast<char>(channels == 4 ? 8 : 0));  // alpha bits; bottom-left origin
    for (int row = height - 1; row >= 0; --row) {
        const unsigned char* p = pixels + static_cast<std::size_t>(row) * width * channels;
        for (int x = 0; x < width; ++x, p += channels) {
            out.push_back(static_cast<char>(p[2]));
            out.push_back(static_cast<char>(p[1]));
            out.push_back(static_cast<char>(p[0]));
            if (channels == 4) out.push_back(static_cast<char>(p[3]));
        }
    }
    return out;
}

bool convertImage(const unsigned char* bytes, std::size_t size, std::string& tga, imageConvertReport& report,
                  std::string& error) {
    tga.clear();
    report = imageConvertReport{};
    if (size > static_cast<std::size_t>(INT32_MAX)) {
        error = "the file is too large to be an image we can convert";
        return false;
    }
    const int length = static_cast<int>(size);
    int width = 0, height = 0, sourceChannels = 0;
    if (!stbi_info_from_memory(bytes, length, &width, &height, &sourceChannels)) {
        error = std::string("not an image that can be read (") + failureReason() + ")";
        return false;
    }
    if (width < 1 || height < 1) {
        error = "the image has no pixels (" + std::to_string(width) + " x " + std::to_string(height) + ")";
        return false;
    }
    if (static_cast<long long>(width) * height > kMaxSourcePixels) {
        error = "the image is too large to convert (" + std::to_string(width) + " x " +
                std::to_string(height) + ")";
        return false;
    }
    if (readAsTGA(bytes, size) && !tgaIsComplete(bytes, size)) {
        error = "the TGA file is cut short: its pixel data ends early";
        return false;
    }
    const bool hasAlpha = sourceChannels == 2 || sourceChannels == 4;
    const int channels = hasAlpha ? 4 : 3;
    std::unique_ptr<unsigned char, stbiFree> decoded(
        stbi_load_from_memory(bytes, length, &width, &height, &sourceChannels, channels));
    if (!decoded || width < 1 || height < 1) {
        error = std::string("the image cannot be decoded (") + failureReason() + ")";
        return false;
    }
    report.source =
        describeSource(bytes, size) + ", " + std::to_string(width) + " x " + std::to_string(height);
    if (sourceChannels == 1 || sourceChannels == 2)
        report.changes.push_back("greyscale written as grey colour");

    const int outWidth = isTextureSide(width) ? width : nearestTextureSide(width);
    const int outHeight = isTextureSide(height) ? height : nearestTextureSide(height);
    const unsigned char* pixels = decoded.get();
    std::unique_ptr<unsigned char[]> resized;
    if (outWidth != width || outHeight != height) {
        resized.reset(new unsigned char[static_cast<std::size_t>(outWidth) * outHeight * channels]);
        // Resampled in sRGB, weighting colour by alpha, so edges do not darken or bleed.
        const int ok =
            stbir_resize_uint8_generic(pixels, width, height, 0, resized.get(), outWidth, outHeight, 0,
                                       channels, hasAlpha ? 3 : STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
                                       STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_SRGB, nullptr);
        if (!ok) {
            error = "the image cannot be resampled";
            return false;
        }
        pixels = resized.get();
        report.changes.push_back("resampled from " + std::to_string(width) + " x " + std::to_string(height) +
                                 " to " + std::to_string(outWidth) + " x " + std::to_string(outHeight) +
                                 " (sides must be powers of two from 2 to 512)");
    }
    tga = encodeTGA(pixels, outWidth, outHeight, channels);
    report.width = outWidth;
    report.height = outHeight;
    report.depth = 8 * channels;
    return true;
}

bool convertImageFile(const std::string& inPath, const std::string& outPath, imageConvertReport& report,
                      std::string& error) {
    std::string bytes;
    if (!readWholeFile(inPath, bytes, error)) return false;
    std::string tga;
    if (!convertImage(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), tga, report,
                      error)) {
        error = inPath + ": " + error;
        return false;
    }
    return writeWholeFile(outPath, tga, error);
}
