#pragma once
// Uncompressed TGA (image type 2 or 3; 8, 24 or 32 bits; power-of-two sides 2..512) into a GL
// texture object. loadTGA returns a result code; loadTexture logs every failure and goes on.
//
// Decoding is kept apart from the upload so it can be tested and fuzzed without a GL context:
// decodeTGA (bytes in memory) and readTGA (a file) give the same codes and the same image, with
// the red and blue bytes already swapped into GL order. Rows stay in file order: the first stored
// row becomes texture row t = 0.

#include <cstddef>
#include <cstdint>
#include <memory>

enum : int {
    kTextureLoaded = 1,
    kTextureNotFound = 13,
    kTextureTypeNotSupported = 14,
    kTextureNotPowerOf2 = 15,
    kTextureDepthNotSupported = 16,
    kTextureCorrupt = 17,
};

constexpr std::size_t kTgaHeaderSize = 18;
constexpr int kTgaMaxSide = 512;

// A decoded image: width x height pixels of bytesPerPixel bytes each, rows in file order.
// format is the GL pixel format for the depth (GL_ALPHA, GL_RGB or GL_RGBA), used by the upload
// as both the internal format and the pixel format.
struct tgaImage {
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
    std::uint32_t format = 0;
    std::unique_ptr<unsigned char[]> pixels;

    std::size_t byteCount() const {
        return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
               static_cast<std::size_t>(bytesPerPixel);
    }
};

// A file's header checked in the loader's order: 14 (colour map or type), 15 (sides), 16 (depth).
// On 1, width, height, bytesPerPixel and format of `image` are set; no pixels are allocated.
// pixelOffset receives where the pixel data starts: after the header and the image ID field.
int decodeTGAHeader(const unsigned char (&header)[kTgaHeaderSize], tgaImage& image, std::size_t& pixelOffset);

// Decodes a whole TGA file held in memory. Returns 1 with the swapped pixels in `image`, or the
// failure code (17 when the header or the pixel data is cut short), leaving `image` empty.
// Bytes after the pixel data (a footer) are ignored.
int decodeTGA(const unsigned char* bytes, std::size_t size, tgaImage& image);

// The same, reading the file at `path` (opened read-only; 13 when it cannot be opened).
int readTGA(const char* path, tgaImage& image);

// Swaps bytes 0 and 2 of every pixel, for 3 and 4 bytes per pixel (others are left alone), the
// fastest way this CPU offers.
void swapRedBlue(unsigned char* pixels, std::size_t pixelCount, int bytesPerPixel);

// The ways swapRedBlue chooses from, each doing the whole buffer, for the tests and benchmarks that
// compare them: one pixel at a time (the reference), four 32-bit lanes of shifts and masks (any
// little-endian CPU; the plain loop elsewhere), and the SSSE3 byte shuffle, which exists on x86 only
// and returns false, touching nothing, where the CPU lacks it.
void swapRedBluePlain(unsigned char* pixels, std::size_t pixelCount, int bytesPerPixel);
void swapRedBlueWordWise(unsigned char* pixels, std::size_t pixelCount, int bytesPerPixel);
bool swapRedBlueShuffle(unsigned char* pixels, std::size_t pixelCount, int bytesPerPixel);

// A decoded image into the existing texture `textureName` (bound, unpack alignment 1, repeat,
// linear filters, then the pixels); needs a current GL context.
void uploadTGA(const tgaImage& image, std::uint32_t textureName);

// readTGA, then uploadTGA; needs a current GL context.
int loadTGA(const char* path, std::uint32_t textureName);

// Creates a texture name into *textureName and loads `path` into it, logging any failure as
// "Error Message : <message> <path>". The name exists even when the image could not be loaded.
void loadTexture(const char* path, std::uint32_t* textureName);

// The error-log message for a failure code (codes 14 and 16 share theirs); null for 1 and others.
const char* textureErrorMessage(int code);
