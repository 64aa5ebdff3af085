#pragma once
// The steps of convert-image (tools/imageConvert.h), shared between their files: what a file's
// header declares and the refusals made on it before anything is decoded (imageHeader.cpp, with
// the JPEG marker walk in jpegHeader.cpp and the PNG chunk walks in pngChunks.cpp), the decoding
// (imageDecode.cpp), and the texture made of the decoded texels (textureEncode.cpp).

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/imageConvert.h"

namespace imagestep {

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

inline unsigned big16(const unsigned char* p) { return (p[0] << 8) | p[1]; }
inline std::uint32_t big32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
inline unsigned little16(const unsigned char* p) { return p[0] | (p[1] << 8); }
inline std::int32_t little32(const unsigned char* p) {
    return static_cast<std::int32_t>(std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) |
                                     (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24));
}

// Where a JPEG's start-of-image marker ends, or 0.
std::size_t jpegStart(const unsigned char* bytes, std::size_t size);
// A JPEG's markers walked to the end of the image, from just after its start marker.
void readJpegHeader(const unsigned char* bytes, std::size_t size, std::size_t afterStart,
                    declaredImage& image);
// A PNG's inflated length from its header fields (0 for a kind PNG does not have).
std::uint64_t pngRowBytes(std::uint64_t width, std::uint64_t height, unsigned depth, unsigned colourType,
                          bool interlaced);
// Whether the IDAT chunks inflate to more than `limit` bytes (counted, not kept).
bool inflatesPast(const unsigned char* bytes, std::size_t size, std::uint64_t limit);
// The PNG with the chunks this stb_image version mishandles made safe, or "" when it has none.
std::string withSafePngChunks(const unsigned char* bytes, std::size_t size);

declaredImage readDeclaredImage(const unsigned char* bytes, std::size_t size);
// checkImageHeader on what readDeclaredImage found in these bytes.
bool checkDeclaredImage(const unsigned char* bytes, std::size_t size, const declaredImage& declared,
                        std::string& error);
// What the file is, in words a user knows ("PNG", "TGA (type 2, true-colour, 24 bits)").
std::string describeSource(const unsigned char* bytes, std::size_t size);
// Whether stb_image reads these bytes as a TGA, and whether such a TGA holds all its pixels.
bool readAsTGA(const unsigned char* bytes, std::size_t size);
bool tgaIsComplete(const unsigned char* bytes, std::size_t size);
// Bytes decoded at 4 channels, saturating; "W x H"; and the size limits, with the refusal.
std::uint64_t decodedSize(std::uint64_t width, std::uint64_t height, int bytesPerSample);
std::string sides(std::uint64_t width, std::uint64_t height);
bool tooLarge(std::uint64_t width, std::uint64_t height, int bytesPerSample, std::string& error);

// Decoded texels (3 or 4 channels, top row first) into the TGA: flattened, resampled, encoded.
// `pixels` is scratch: flattening works in it.
bool finishTexture(unsigned char* pixels, int width, int height, int channels,
                   const imageConvertOptions& options, std::string& tga, imageConvertReport& report,
                   std::string& error);

}  // namespace imagestep
