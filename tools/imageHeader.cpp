// What an image file's header declares, and the refusals made on it before it is decoded.

#include <cstring>

#include "tools/imageSteps.h"
#include "tools/textFile.h"

namespace imagestep {

// Where a JPEG's start-of-image marker ends, or 0: the decoder, like the standard, lets any
// number of 0xFF fill bytes come before the marker's code.
std::size_t jpegStart(const unsigned char* bytes, std::size_t size) {
    std::size_t p = 0;
    while (p < size && bytes[p] == 0xFF) ++p;
    return p > 0 && p < size && bytes[p] == 0xD8 ? p + 1 : 0;
}

// A TGA header as stb_image tests for one: it has no signature, so these are all there is to go by.
bool looksLikeTGA(const unsigned char* bytes, std::size_t size) {
    if (size < 18 || bytes[1] > 1) return false;
    const unsigned type = bytes[2], depth = bytes[16];
    const bool mapped = bytes[1] == 1;
    if (mapped ? (type != 1 && type != 9) : (type != 2 && type != 3 && type != 10 && type != 11))
        return false;
    if (mapped && bytes[7] != 8 && bytes[7] != 15 && bytes[7] != 16 && bytes[7] != 24 && bytes[7] != 32)
        return false;
    if (mapped && depth != 8 && depth != 16) return false;
    return depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
}

// What the file is, in words a user knows; the TGA kinds the program refuses are named.
std::string describeSource(const unsigned char* bytes, std::size_t size) {
    if (size >= 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G') return "PNG";
    if (jpegStart(bytes, size) != 0) return "JPEG";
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

declaredImage readDeclaredImage(const unsigned char* bytes, std::size_t size) {
    declaredImage image;
    // Signature, the IHDR chunk's length and type, then sides, depth, colour type, three methods.
    if (size >= 29 && bytes[0] == 0x89 && bytes[1] == 'P' &&
        std::string(reinterpret_cast<const char*>(bytes + 12), 4) == "IHDR") {
        image.known = true;
        image.width = big32(bytes + 16);
        image.height = big32(bytes + 20);
        image.bytesPerSample = bytes[24] == 16 ? 2 : 1;
        image.pngRows = pngRowBytes(image.width, image.height, bytes[24], bytes[25], bytes[28] == 1);
    } else if (jpegStart(bytes, size) != 0) {
        readJpegHeader(bytes, size, jpegStart(bytes, size), image);
    } else if (size >= 10 && bytes[0] == 'G' && bytes[1] == 'I' && bytes[2] == 'F') {
        image.known = true;
        image.width = little16(bytes + 6);
        image.height = little16(bytes + 8);
    } else if (size >= 26 && bytes[0] == 'B' && bytes[1] == 'M') {
        image.known = true;
        if (little32(bytes + 14) == 12) {
            image.width = little16(bytes + 18);
            image.height = little16(bytes + 20);
        } else {
            const std::int64_t width = little32(bytes + 18),
                               height = little32(bytes + 22);  // negative: top row first
            image.width = static_cast<std::uint64_t>(width < 0 ? -width : width);
            image.height = static_cast<std::uint64_t>(height < 0 ? -height : height);
        }
    } else if (looksLikeTGA(bytes, size)) {
        image.known = true;
        image.width = little16(bytes + 12);
        image.height = little16(bytes + 14);
    }
    return image;
}

// Bytes at 4 channels, saturating, so that absurd sides cannot wrap round to a small number.
std::uint64_t decodedSize(std::uint64_t width, std::uint64_t height, int bytesPerSample) {
    const std::uint64_t perPixel = 4u * static_cast<unsigned>(bytesPerSample);
    if (width == 0 || height == 0) return 0;
    if (width > UINT64_MAX / perPixel / height) return UINT64_MAX;
    return width * height * perPixel;
}

std::string sides(std::uint64_t width, std::uint64_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// Too many bytes decoded, or a side so long that resampling it to 512 would take minutes (the
// resampler's filter set-up grows with the side times the output side).
bool tooLarge(std::uint64_t width, std::uint64_t height, int bytesPerSample, std::string& error) {
    const std::uint64_t decodedBytes = decodedSize(width, height, bytesPerSample);
    if (decodedBytes > kMaxDecodedBytes)
        error = "the image is too large to convert: " + sides(width, height) + " pixels take " +
                describeByteCount(decodedBytes) + " decoded, more than the " +
                describeByteCount(kMaxDecodedBytes) + " allowed";
    else if (width > kMaxSourceSide || height > kMaxSourceSide)
        error = "the image is too large to convert: " + sides(width, height) +
                " pixels, and a side may be at most " + std::to_string(kMaxSourceSide);
    else
        return false;
    return true;
}

}  // namespace imagestep

using namespace imagestep;

bool imagestep::checkDeclaredImage(const unsigned char* bytes, std::size_t size,
                                   const declaredImage& declared, std::string& error) {
    if (declared.known && tooLarge(declared.width, declared.height, declared.bytesPerSample, error))
        return false;
    // More than 256 codes overrun the decoder's table (a fault of this stb_image version).
    if (declared.huffmanCodes > 256) {
        error = "the JPEG's Huffman table is damaged: it lists " + std::to_string(declared.huffmanCodes) +
                " codes, more than the 256 there can be";
        return false;
    }
    if (declared.undefinedTable) {
        error = "the JPEG is damaged: a scan uses a Huffman or quantisation table it never defines";
        return false;
    }
    if (declared.passes > kMaxJpegPasses) {
        error = "the JPEG has " + std::to_string(declared.scans) + " scans, which go over its pixels " +
                std::to_string(static_cast<long long>(declared.passes)) +
                " times; a real image needs at most " + std::to_string(static_cast<int>(kMaxJpegPasses));
        return false;
    }
    // A little past the rows' length is tolerated (some writers leave a few bytes over).
    if (declared.pngRows > 0 && inflatesPast(bytes, size, declared.pngRows + declared.pngRows / 16 + 65536)) {
        error = "the PNG's compressed data inflates to far more than its " +
                sides(declared.width, declared.height) +
                " pixels need: the file is damaged or made to exhaust memory";
        return false;
    }
    return true;
}

bool checkImageHeader(const unsigned char* bytes, std::size_t size, std::string& error) {
    return checkDeclaredImage(bytes, size, readDeclaredImage(bytes, size), error);
}

bool declaredImageSides(const unsigned char* bytes, std::size_t size, std::uint64_t& width,
                        std::uint64_t& height) {
    const declaredImage declared = readDeclaredImage(bytes, size);
    width = declared.width;
    height = declared.height;
    return declared.known;
}
