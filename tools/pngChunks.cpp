// Walks over a PNG's chunks: what its compressed data inflates to, and the chunks made safe for
// this stb_image version.

#include <zlib.h>

#include <cstring>
#include <vector>

#include "tools/imageSteps.h"

namespace imagestep {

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

}  // namespace imagestep
