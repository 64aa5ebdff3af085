#pragma once
// `convert-image`: any common image into the TGA the program reads. One job a file: the header's
// checks (imageHeader.cpp, jpegHeader.cpp, pngChunks.cpp), the decoding (imageDecode.cpp), the
// texture made of the texels (textureEncode.cpp), the command line (imageConvertArgs.cpp); their
// shared steps in imageSteps.h.
//
// Read through stb_image: TGA of every kind (run-length encoded, colour-mapped, 16-bit, any
// origin), PNG, JPEG, BMP and GIF (first frame). Written: uncompressed true-colour TGA
// (image type 2), 24 bits, or 32 when the source has alpha, with power-of-two sides from 2 to 512;
// other sizes are resampled to the nearest such power of two on each side. Rows are stored bottom
// row first (the TGA default origin), so that the image's bottom becomes texture row t = 0 and
// matches the v = 0 of OBJ texture coordinates; pixels in blue, green, red (alpha) byte order.
// Greyscale sources are written as 24-bit grey: an 8-bit file would become alpha-only in the program.
//
// Alpha is kept unless a background is given: the program draws a transparent texel as black, not
// as see-through, so `--background` draws every texel over a colour of the user's choosing first
// (as blending would, in the file's own colour values) and writes 24 bits.
//
// A damaged or hostile file is refused before it is decoded: by the size its header declares
// (kMaxDecodedBytes once decoded), a JPEG also by how often its scans go over the image, a PNG by
// what its compressed data inflates to (counted, not kept: a zlib bomb is refused before it is
// decoded); and while decoding, the decoder may hold only a few times what the declared size needs.
// Faults of this stb_image version are kept away from it: a JPEG whose Huffman table lists more
// than 256 codes, or whose scan uses a table it never defines, is refused; a PNG's empty IDAT
// chunks are dropped and a short palette is filled up with black before it is decoded.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What a source may take once decoded, at 4 channels (8 or 16 bits each): an 8192 x 8192 image of
// 8 bits, far past the 512 x 512 the program takes, is the largest that passes.
constexpr std::uint64_t kMaxDecodedBytes = std::uint64_t{1} << 28;
// The longest side, whatever the other: the most the 16-bit formats (TGA, GIF, JPEG) can hold.
constexpr std::uint64_t kMaxSourceSide = 65535;
// A progressive JPEG goes over its image once per scan (a scan of one component over that
// component's share): about 4 times in the usual progression, a few more in any real one. Each
// pass costs the decoder the same time however little the scan holds.
constexpr double kMaxJpegPasses = 32.0;

struct imageConvertOptions {
    bool flatten = false;                     // --background given: alpha drawn over it, 24 bits written
    unsigned char background[3] = {0, 0, 0};  // red, green, blue
};

struct imageConvertReport {
    std::string source;                    // what was read, e.g. "PNG, 300 x 200"
    int width = 0, height = 0, depth = 0;  // what was written
    std::vector<std::string> changes;
};

// --background's value: "#rrggbb" (or "rrggbb") in hexadecimal, or "r,g,b" with each from 0 to 255.
// False with `error` saying what the value should look like.
bool parseBackground(const std::string& text, imageConvertOptions& options, std::string& error);

// convert-image's arguments: IN OUT.tga and `--background COLOR` anywhere among them.
// False with `problem` (a line for the usage message).
bool parseImageConvertArgs(const std::vector<std::string>& args, imageConvertOptions& options,
                           std::string& inPath, std::string& outPath, std::string& problem);

// The sides an image file's header declares (PNG, JPEG, GIF, BMP; else read as TGA), found without
// decoding anything. False when the bytes are too short to say.
bool declaredImageSides(const unsigned char* bytes, std::size_t size, std::uint64_t& width,
                        std::uint64_t& height);

// The refusals made on what an image file's header declares, before anything is decoded (the
// first step of convertImage): too large, a JPEG's damaged tables or too many scans, a PNG whose
// data inflates past what its pixels need. False with `error` (no path in it).
bool checkImageHeader(const unsigned char* bytes, std::size_t size, std::string& error);

// The power of two from 2 to 512 nearest to `side` (ties go to the larger, to keep detail).
int nearestTextureSide(int side);

// An uncompressed type-2 TGA from `pixels`: width x height, channels 3 (RGB) or 4 (RGBA), top row first.
std::string encodeTGA(const unsigned char* pixels, int width, int height, int channels);

// An image file's bytes into the TGA's bytes. False with `error` (no path in it) and `tga` empty.
bool convertImage(const unsigned char* bytes, std::size_t size, std::string& tga, imageConvertReport& report,
                  std::string& error, const imageConvertOptions& options = {});

// Reads IN (at most kMaxImageFileBytes), writes OUT through a temporary file; errors name the path.
bool convertImageFile(const std::string& inPath, const std::string& outPath, imageConvertReport& report,
                      std::string& error, const imageConvertOptions& options = {});

// For textures that come inside a model (`convert --texture-out`).
//
// Compressed image bytes held in memory (a PNG or JPEG embedded in a glTF/GLB or FBX file, for
// instance) into the TGA file `outPath`, with every check and rule of convertImage. `error` names
// only `outPath` when writing fails; the caller says where the bytes came from.
bool convertImageBytesToFile(const unsigned char* bytes, std::size_t size, const std::string& outPath,
                             const imageConvertOptions& options, imageConvertReport& report,
                             std::string& error);

// Raw 8-bit texels, 4 bytes each, top row first, width x height of them (a model library's
// uncompressed embedded texture; note that assimp's aiTexel is blue, green, red, alpha: pass
// pixelOrder::bgra). Alpha is written only when some texel is not fully opaque. Same sides,
// resampling and background rules as convertImage; report.source is "raw texels, W x H".
enum class pixelOrder { rgba, bgra };
bool convertPixels(const unsigned char* texels, int width, int height, pixelOrder order, std::string& tga,
                   imageConvertReport& report, std::string& error, const imageConvertOptions& options = {});
bool convertPixelsToFile(const unsigned char* texels, int width, int height, pixelOrder order,
                         const std::string& outPath, const imageConvertOptions& options,
                         imageConvertReport& report, std::string& error);
