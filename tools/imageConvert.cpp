// Decode with stb_image, resample with stb_image_resize, write the program's TGA.

#include "tools/imageConvert.h"

#include <stb_image.h>
#include <stb_image_resize.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "tools/stbImplementation.h"
#include "tools/textFile.h"

namespace {

// How many times a decoded image's bytes (at 4 channels) the decoder may hold at once, beyond a
// copy of the file: a progressive CMYK JPEG, the most demanding, takes 3.3 times.
constexpr std::uint64_t kDecodeRoom = 6;

struct stbiFree {
    void operator()(unsigned char* pixels) const { stbi_image_free(pixels); }
};

const char* failureReason() {
    const char* reason = stbi_failure_reason();
    return reason != nullptr ? reason : "no reason given";
}

bool isTextureSide(int side) { return side >= 2 && side <= 512 && (side & (side - 1)) == 0; }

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

// The sides a file's header declares, read without decoding: stb_image's own header reader gives up
// on a size it would not decode and then calls the file "not of any known type", which is wrong.
struct declaredImage {
    bool known = false;
    std::uint64_t width = 0, height = 0;
    int bytesPerSample = 1;       // 2 for a 16-bit PNG, which is decoded at 16 bits before it is narrowed
    int scans = 0;                // JPEG: its scans, and how many times they go over every block of the
    double passes = 0.0;          // image between them (a non-interleaved scan covers one component's share)
    std::uint64_t pngRows = 0;    // PNG: the length of its inflated data
    int huffmanCodes = 0;         // JPEG: the most codes any Huffman table lists
    bool undefinedTable = false;  // JPEG: a scan decodes with a table the file never defined
};

unsigned big16(const unsigned char* p) { return (p[0] << 8) | p[1]; }
std::uint32_t big32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
unsigned little16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::int32_t little32(const unsigned char* p) {
    return static_cast<std::int32_t>(std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) |
                                     (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24));
}

// What the walk over a JPEG's markers keeps between segments. Each segment is read as the
// decoder reads it: bytes past the end of the data count as zeros.
struct jpegWalk {
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
    struct component {
        unsigned id, quantTable;
        double blocks;
    };
    std::vector<component> components;
    bool progressive = false;
    bool dcDefined[4] = {}, acDefined[4] = {}, quantDefined[4] = {};
    double allBlocks = 0.0, visited = 0.0;

    unsigned at(std::size_t i) const { return i < size ? bytes[i] : 0u; }
};

// The first frame header: the sides, and each component's blocks and quantisation table.
void readJpegFrame(jpegWalk& walk, std::size_t p, unsigned marker, declaredImage& image) {
    image.known = true;
    walk.progressive = marker == 0xC2;
    image.height = (walk.at(p + 5) << 8) | walk.at(p + 6);
    image.width = (walk.at(p + 7) << 8) | walk.at(p + 8);
    const std::size_t count = walk.at(p + 9);
    unsigned maxH = 1, maxV = 1;
    for (std::size_t k = 0; k < count; ++k) {
        maxH = std::max(maxH, walk.at(p + 11 + 3 * k) >> 4u);
        maxV = std::max(maxV, walk.at(p + 11 + 3 * k) & 15u);
    }
    for (std::size_t k = 0; k < count; ++k) {
        const unsigned sampling = walk.at(p + 11 + 3 * k);
        const double across = std::ceil(std::ceil(double(image.width) * (sampling >> 4u) / maxH) / 8.0);
        const double down = std::ceil(std::ceil(double(image.height) * (sampling & 15u) / maxV) / 8.0);
        walk.components.push_back({walk.at(p + 10 + 3 * k), walk.at(p + 12 + 3 * k), across * down});
        walk.allBlocks += across * down;
    }
}

// Huffman tables, one after another, each trusted by the decoder to list at most 256 codes.
void readJpegHuffmanTables(jpegWalk& walk, std::size_t p, declaredImage& image) {
    std::size_t q = p + 4;
    for (long left = static_cast<long>((walk.at(p + 2) << 8) | walk.at(p + 3)) - 2;
         left > 0 && q < walk.size;) {
        const unsigned kind = walk.at(q) >> 4, slot = walk.at(q) & 15u;
        if (kind > 1 || slot > 3) return;  // the decoder refuses the file here
        (kind == 0 ? walk.dcDefined : walk.acDefined)[slot] = true;
        int codes = 0;
        for (std::size_t i = 1; i <= 16; ++i) codes += static_cast<int>(walk.at(q + i));
        image.huffmanCodes = std::max(image.huffmanCodes, codes);
        q += 17 + static_cast<std::size_t>(codes);
        left -= 17 + codes;
    }
}

void readJpegQuantTables(jpegWalk& walk, std::size_t p) {
    std::size_t q = p + 4;
    for (long left = static_cast<long>((walk.at(p + 2) << 8) | walk.at(p + 3)) - 2;
         left > 0 && q < walk.size;) {
        const unsigned precision = walk.at(q) >> 4, slot = walk.at(q) & 15u;
        if (precision > 1 || slot > 3) return;  // the decoder refuses the file here
        walk.quantDefined[slot] = true;
        q += precision == 0 ? 65 : 129;
        left -= precision == 0 ? 65 : 129;
    }
}

// A start of scan: the blocks it visits, and whether every table it will decode with is defined.
// The decoder does not check that itself and would read tables never written.
void readJpegScan(jpegWalk& walk, std::size_t p, declaredImage& image) {
    ++image.scans;
    const std::size_t count = walk.at(p + 4);
    const unsigned specStart = walk.at(p + 5 + 2 * count), refining = walk.at(p + 7 + 2 * count) >> 4;
    for (std::size_t k = 0; k < count; ++k) {
        const unsigned id = walk.at(p + 5 + 2 * k), tables = walk.at(p + 6 + 2 * k);
        const unsigned dc = tables >> 4, ac = tables & 15u;
        for (const jpegWalk::component& c : walk.components) {
            if (c.id != id) continue;
            walk.visited += c.blocks;
            const bool usesDc = !walk.progressive || (specStart == 0 && refining == 0);
            const bool usesAc = !walk.progressive || specStart > 0;
            if ((c.quantTable < 4 && !walk.quantDefined[c.quantTable]) ||
                (usesDc && dc < 4 && !walk.dcDefined[dc]) || (usesAc && ac < 4 && !walk.acDefined[ac]))
                image.undefinedTable = true;
        }
    }
}

// Walks the markers to the end of the image. Entropy-coded data is stepped over byte by byte: in it
// a 0xFF is always followed by a stuffed zero or a restart marker, so the next other marker ends it.
void readJpegHeader(const unsigned char* bytes, std::size_t size, std::size_t afterStart,
                    declaredImage& image) {
    jpegWalk walk;
    walk.bytes = bytes;
    walk.size = size;
    std::size_t p = afterStart;
    while (p + 4 <= size) {
        if (bytes[p] != 0xFF) {
            ++p;
            continue;
        }
        const unsigned marker = bytes[p + 1];
        if (marker == 0xFF) {  // fill byte before a marker
            ++p;
            continue;
        }
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            p += 2;  // a stuffed byte, TEM, a restart or a repeated start of image: no length follows
            continue;
        }
        if (marker == 0xD9) break;  // end of image
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && !image.known) readJpegFrame(walk, p, marker, image);
        if (marker == 0xC4) readJpegHuffmanTables(walk, p, image);
        if (marker == 0xDB) readJpegQuantTables(walk, p);
        if (marker == 0xDA) readJpegScan(walk, p, image);
        p += 2 + big16(bytes + p + 2);
    }
    image.passes = walk.allBlocks > 0.0 ? walk.visited / walk.allBlocks : 0.0;
}

// Bytes of a PNG's filtered rows, the inflated stream's exact length: a filter byte and the packed
// samples per row, for each of the seven interlaced passes that has pixels. Zero for a colour type
// or depth that is not PNG's: the decoder refuses those itself.
std::uint64_t pngRowBytes(std::uint64_t width, std::uint64_t height, unsigned depth, unsigned colourType,
                          bool interlaced) {
    const unsigned channelsOf[7] = {1, 0, 3, 1, 2, 0, 4};
    const unsigned channels = colourType < 7 ? channelsOf[colourType] : 0;
    if (channels == 0 || (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16)) return 0;
    auto rows = [&](std::uint64_t w, std::uint64_t h) {
        return w == 0 ? 0 : h * (1 + (w * channels * depth + 7) / 8);
    };
    if (!interlaced) return rows(width, height);
    const unsigned x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1};
    const unsigned dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    std::uint64_t total = 0;
    for (int pass = 0; pass < 7; ++pass)
        if (width > x0[pass] && height > y0[pass])
            total += rows((width - x0[pass] + dx[pass] - 1) / dx[pass],
                          (height - y0[pass] + dy[pass] - 1) / dy[pass]);
    return total;
}

// Inflates the IDAT chunks into a small scratch buffer, only counting, and stops as soon as they
// give more than `limit` bytes: the decoder itself would first hold all of it in memory.
bool inflatesPast(const unsigned char* bytes, std::size_t size, std::uint64_t limit) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return false;
    std::vector<unsigned char> scratch(1 << 16);
    std::uint64_t produced = 0;
    int status = Z_OK;
    for (std::size_t p = 8; status == Z_OK && p + 12 <= size;) {
        const std::uint32_t length = big32(bytes + p);
        if (length > size - p - 12) break;  // cut short: the decoder says so
        if (std::memcmp(bytes + p + 4, "IDAT", 4) == 0) {
            stream.next_in = const_cast<unsigned char*>(bytes + p + 8);
            stream.avail_in = length;
            // Until this chunk is used up and nothing more is pending (a full scratch buffer may
            // leave output behind); Z_BUF_ERROR only means it wants the next chunk.
            do {
                stream.next_out = scratch.data();
                stream.avail_out = static_cast<uInt>(scratch.size());
                status = inflate(&stream, Z_NO_FLUSH);
                produced += scratch.size() - stream.avail_out;
                if (status == Z_BUF_ERROR) status = Z_OK;
            } while (status == Z_OK && (stream.avail_in > 0 || stream.avail_out == 0) && produced <= limit);
        }
        if (produced > limit) break;
        p += 12 + std::size_t{length};
    }
    inflateEnd(&stream);
    return produced > limit;
}

declaredImage readDeclaredSize(const unsigned char* bytes, std::size_t size) {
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
        for (int c = 0; c < 3; ++c)
            out[c] =
                static_cast<unsigned char>((in[c] * alpha + background[c] * (255u - alpha) + 127u) / 255u);
        pixels[3 * i] = out[0];
        pixels[3 * i + 1] = out[1];
        pixels[3 * i + 2] = out[2];
    }
}

// Decoded texels (3 or 4 channels, top row first) into the TGA: flattened, resampled, encoded.
// `pixels` is scratch: flattening works in it.
bool finishTexture(unsigned char* pixels, int width, int height, int channels,
                   const imageConvertOptions& options, std::string& tga, imageConvertReport& report,
                   std::string& error) {
    if (channels == 4 && options.flatten) {
        flattenOnto(pixels, static_cast<std::size_t>(width) * height, options.background);
        channels = 3;
        report.changes.push_back("alpha flattened onto the background " + hexColour(options.background));
    }
    const int outWidth = isTextureSide(width) ? width : nearestTextureSide(width);
    const int outHeight = isTextureSide(height) ? height : nearestTextureSide(height);
    std::unique_ptr<unsigned char[]> resized;
    if (outWidth != width || outHeight != height) {
        resized.reset(new unsigned char[static_cast<std::size_t>(outWidth) * outHeight * channels]);
        // Resampled in sRGB, weighting colour by alpha, so edges do not darken or bleed.
        const int ok = stbir_resize_uint8_generic(
            pixels, width, height, 0, resized.get(), outWidth, outHeight, 0, channels,
            channels == 4 ? 3 : STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT,
            STBIR_COLORSPACE_SRGB, nullptr);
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

// The PNG with two kinds of chunk made safe for this stb_image version, or nothing when it has
// neither: empty IDAT chunks are dropped (on one ahead of the data it copies zero bytes to a null
// buffer, undefined behaviour; they carry nothing), and a palette of fewer than 256 colours is
// filled up with black (a pixel naming a colour past the palette read an unwritten stack array,
// so it came out as whatever was there).
std::string withSafePngChunks(const unsigned char* bytes, std::size_t size) {
    bool change = false;
    for (std::size_t p = 8; p + 12 <= size;) {
        const std::uint32_t length = big32(bytes + p);
        if (length > size - p - 12) break;
        const bool idat = std::memcmp(bytes + p + 4, "IDAT", 4) == 0;
        const bool plte = std::memcmp(bytes + p + 4, "PLTE", 4) == 0;
        change = change || (idat && length == 0) || (plte && length < 768 && length % 3 == 0);
        p += 12 + std::size_t{length};
    }
    if (!change) return {};
    std::string kept(reinterpret_cast<const char*>(bytes), 8);
    std::size_t p = 8;
    while (p + 12 <= size) {
        const std::uint32_t length = big32(bytes + p);
        if (length > size - p - 12) break;
        const char* chunk = reinterpret_cast<const char*>(bytes + p);
        if (std::memcmp(chunk + 4, "PLTE", 4) == 0 && length < 768 && length % 3 == 0) {
            std::string body = std::string(chunk + 4, 4 + length) + std::string(768 - length, '\0');
            const uLong crc =
                crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
            kept += std::string("\x00\x00\x03\x00", 4) + body;
            for (int shift = 24; shift >= 0; shift -= 8)
                kept.push_back(static_cast<char>((crc >> shift) & 0xFF));
        } else if (length != 0 || std::memcmp(chunk + 4, "IDAT", 4) != 0) {
            kept.append(chunk, 12 + std::size_t{length});
        }
        p += 12 + std::size_t{length};
    }
    kept.append(reinterpret_cast<const char*>(bytes + p), size - p);  // whatever is left, as it was
    return kept;
}

bool decodeAndFinish(const unsigned char* bytes, std::size_t size, std::string& tga,
                     imageConvertReport& report, std::string& error, const imageConvertOptions& options) {
    if (size > static_cast<std::size_t>(INT32_MAX)) {
        error = "the file is too large to be an image we can convert";
        return false;
    }
    const declaredImage declared = readDeclaredSize(bytes, size);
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
    const std::string cleaned = declared.pngRows > 0 ? withSafePngChunks(bytes, size) : std::string();
    if (!cleaned.empty()) {
        bytes = reinterpret_cast<const unsigned char*>(cleaned.data());
        size = cleaned.size();
    }
    const int length = static_cast<int>(size);
    int width = 0, height = 0, sourceChannels = 0;
    if (!stbi_info_from_memory(bytes, length, &width, &height, &sourceChannels)) {
        error = std::string("not an image that can be read (") + failureReason() + ")";
        return false;
    }
    if (width < 1 || height < 1) {
        error = "the image has no pixels (" + sides(width, height) + ")";
        return false;
    }
    // The file's own header is read a second time by stb_image: what it says must pass too.
    const std::uint64_t pixelBytes = decodedSize(static_cast<std::uint64_t>(width),
                                                 static_cast<std::uint64_t>(height), declared.bytesPerSample);
    if (tooLarge(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height),
                 declared.bytesPerSample, error))
        return false;
    if (readAsTGA(bytes, size) && !tgaIsComplete(bytes, size)) {
        error = "the TGA file is cut short: its pixel data ends early";
        return false;
    }
    const bool hasAlpha = sourceChannels == 2 || sourceChannels == 4;
    const int channels = hasAlpha ? 4 : 3;
    // Room for the decoder's own steps (a PNG's inflated rows beside its filtered ones, a
    // progressive JPEG's coefficients beside its samples) and a copy of the compressed data.
    const std::size_t budgetBytes =
        static_cast<std::size_t>(kDecodeRoom * pixelBytes) + 2 * size + (std::size_t{16} << 20);
    std::unique_ptr<unsigned char, stbiFree> decoded;
    {
        stbMemoryBudget budget(budgetBytes);
        decoded.reset(stbi_load_from_memory(bytes, length, &width, &height, &sourceChannels, channels));
        if (budget.exceeded()) {
            error = "the image's data decodes to far more than its " + sides(width, height) +
                    " pixels need: the file is damaged or made to exhaust memory";
            return false;
        }
    }
    if (!decoded || width < 1 || height < 1) {
        error = std::string("the image cannot be decoded (") + failureReason() + ")";
        return false;
    }
    report.source = describeSource(bytes, size) + ", " + sides(width, height);
    if (sourceChannels == 1 || sourceChannels == 2)
        report.changes.push_back("greyscale written as grey colour");
    return finishTexture(decoded.get(), width, height, channels, options, tga, report, error);
}

void putLittle16(std::string& out, int value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

}  // namespace

bool declaredImageSides(const unsigned char* bytes, std::size_t size, std::uint64_t& width,
                        std::uint64_t& height) {
    const declaredImage declared = readDeclaredSize(bytes, size);
    width = declared.width;
    height = declared.height;
    return declared.known;
}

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

bool parseBackground(const std::string& text, imageConvertOptions& options, std::string& error) {
    unsigned rgb[3] = {0, 0, 0};
    const std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    bool ok = false;
    if (hex.size() == 6 && hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
        for (int c = 0; c < 3; ++c)
            rgb[c] = static_cast<unsigned>(std::stoul(hex.substr(2 * c, 2), nullptr, 16));
        ok = true;
    } else if (text.find(',') != std::string::npos) {
        // Exactly three decimal numbers from 0 to 255, nothing else.
        std::size_t start = 0;
        int count = 0;
        ok = true;
        while (ok && count < 3) {
            const std::size_t end = count < 2 ? text.find(',', start) : text.size();
            const std::string part = end == std::string::npos ? "" : text.substr(start, end - start);
            ok = !part.empty() && part.size() <= 3 &&
                 part.find_first_not_of("0123456789") == std::string::npos;
            if (ok) rgb[count] = static_cast<unsigned>(std::stoul(part));
            ok = ok && rgb[count] <= 255;
            ++count;
            start = end == std::string::npos ? end : end + 1;
        }
    }
    if (!ok) {
        error = "--background needs a colour as #rrggbb or r,g,b (each 0 to 255), not \"" + text + "\"";
        return false;
    }
    options.flatten = true;
    for (int c = 0; c < 3; ++c) options.background[c] = static_cast<unsigned char>(rgb[c]);
    return true;
}

bool parseImageConvertArgs(const std::vector<std::string>& args, imageConvertOptions& options,
                           std::string& inPath, std::string& outPath, std::string& problem) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--background") {
            if (i + 1 == args.size()) {
                problem = "--background needs a colour as #rrggbb or r,g,b";
                return false;
            }
            if (!parseBackground(args[++i], options, problem)) return false;
        } else if (a.size() > 1 && a[0] == '-') {
            problem = "unknown option " + a;
            return false;
        } else {
            paths.push_back(a);
        }
    }
    if (paths.size() != 2) {
        problem = "convert-image needs IN and OUT.tga";
        return false;
    }
    inPath = paths[0];
    outPath = paths[1];
    return true;
}

bool convertImage(const unsigned char* bytes, std::size_t size, std::string& tga, imageConvertReport& report,
                  std::string& error, const imageConvertOptions& options) {
    tga.clear();
    report = imageConvertReport{};
    try {
        if (decodeAndFinish(bytes, size, tga, report, error, options)) return true;
    } catch (const std::bad_alloc&) {
        error = "not enough memory to convert the image";
    }
    tga.clear();
    return false;
}

bool convertImageFile(const std::string& inPath, const std::string& outPath, imageConvertReport& report,
                      std::string& error, const imageConvertOptions& options) {
    std::string bytes;
    if (!readWholeFile(inPath, kMaxImageFileBytes, bytes, error)) return false;
    std::string tga;
    if (!convertImage(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), tga, report, error,
                      options)) {
        error = inPath + ": " + error;
        return false;
    }
    return writeWholeFile(outPath, tga, error);
}

bool convertImageBytesToFile(const unsigned char* bytes, std::size_t size, const std::string& outPath,
                             const imageConvertOptions& options, imageConvertReport& report,
                             std::string& error) {
    std::string tga;
    return convertImage(bytes, size, tga, report, error, options) && writeWholeFile(outPath, tga, error);
}

bool convertPixels(const unsigned char* texels, int width, int height, pixelOrder order, std::string& tga,
                   imageConvertReport& report, std::string& error, const imageConvertOptions& options) {
    tga.clear();
    report = imageConvertReport{};
    if (texels == nullptr || width < 1 || height < 1) {
        error = "the image has no pixels (" + std::to_string(width) + " x " + std::to_string(height) + ")";
        return false;
    }
    const std::uint64_t count = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (tooLarge(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), 1, error))
        return false;
    try {
        std::vector<unsigned char> rgba(texels, texels + count * 4u);
        bool opaque = true;
        for (std::size_t i = 0; i < count; ++i) {
            unsigned char* p = rgba.data() + 4 * i;
            if (order == pixelOrder::bgra) std::swap(p[0], p[2]);
            opaque = opaque && p[3] == 255;
        }
        // All opaque: the 4th byte carries nothing, so the file is 24-bit, as an opaque PNG's is.
        if (opaque)
            for (std::size_t i = 0; i < count; ++i)
                for (int c = 0; c < 3; ++c) rgba[3 * i + c] = rgba[4 * i + c];
        report.source = "raw texels, " + sides(width, height);
        if (finishTexture(rgba.data(), width, height, opaque ? 3 : 4, options, tga, report, error))
            return true;
    } catch (const std::bad_alloc&) {
        error = "not enough memory to convert the image";
    }
    tga.clear();
    return false;
}

bool convertPixelsToFile(const unsigned char* texels, int width, int height, pixelOrder order,
                         const std::string& outPath, const imageConvertOptions& options,
                         imageConvertReport& report, std::string& error) {
    std::string tga;
    return convertPixels(texels, width, height, order, tga, report, error, options) &&
           writeWholeFile(outPath, tga, error);
}
