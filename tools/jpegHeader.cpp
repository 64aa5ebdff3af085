// The walk over a JPEG's markers: its sides, how often its scans go over the image, and the tables
// they decode with, read as the decoder reads them, without decoding.

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/imageSteps.h"

namespace imagestep {

namespace {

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

}  // namespace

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

}  // namespace imagestep
