// TGA loader: header checks, pixel read, red/blue swap, GL upload, error-log records.

#include "assets/texture.h"

#include <GL/gl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "assets/errorLog.h"

namespace {

bool isPowerOfTwoSide(int side) { return side >= 2 && side <= kTgaMaxSide && (side & (side - 1)) == 0; }

// The plain swap, one pixel at a time: the reference for the word-wise one and its tail.
void swapRedBluePlain(unsigned char* pixels, std::size_t pixelCount, int bytesPerPixel) {
    const std::size_t stride = static_cast<std::size_t>(bytesPerPixel);
    for (std::size_t i = 0; i < pixelCount; ++i) {
        unsigned char* p = pixels + i * stride;
        const unsigned char blue = p[0];
        p[0] = p[2];
        p[2] = blue;
    }
}

std::uint32_t loadWord(const unsigned char* p) {
    std::uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

void storeWord(unsigned char* p, std::uint32_t w) { std::memcpy(p, &w, sizeof w); }

// Four BGRA pixels as four little-endian words: bytes 0 and 2 of each word trade places.
void swapFour32(unsigned char* p) {
    for (int k = 0; k < 4; ++k) {
        const std::uint32_t w = loadWord(p + 4 * k);
        storeWord(p + 4 * k, (w & 0xFF00FF00u) | ((w >> 16) & 0x000000FFu) | ((w & 0x000000FFu) << 16));
    }
}

// Four BGR pixels are exactly three little-endian words:
//   w0 = B0 G0 R0 B1   w1 = G1 R1 B2 G2   w2 = R2 B3 G3 R3   (lowest byte first)
// and must become
//   o0 = R0 G0 B0 R1   o1 = G1 B1 R2 G2   o2 = B2 R3 G3 B3
void swapFour24(unsigned char* p) {
    const std::uint32_t w0 = loadWord(p), w1 = loadWord(p + 4), w2 = loadWord(p + 8);
    // clang-format off
    const std::uint32_t o0 = (w0 & 0x0000FF00u) | ((w0 >> 16) & 0x000000FFu) | ((w0 & 0x000000FFu) << 16) |
                             ((w1 << 16) & 0xFF000000u);
    const std::uint32_t o1 = (w1 & 0xFF0000FFu) | ((w0 >> 16) & 0x0000FF00u) | ((w2 & 0x000000FFu) << 16);
    const std::uint32_t o2 = ((w1 >> 16) & 0x000000FFu) | ((w2 >> 16) & 0x0000FF00u) | (w2 & 0x00FF0000u) |
                             ((w2 << 16) & 0xFF000000u);
    // clang-format on
    storeWord(p, o0);
    storeWord(p + 4, o1);
    storeWord(p + 8, o2);
}

constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// The pixel buffer is only allocated once the header has passed, so its size is at most
// 512 x 512 x 4 bytes whatever the file claims. Allocation failure is a corrupt texture, not fatal.
bool allocatePixels(tgaImage& image) {
    image.pixels.reset(new (std::nothrow) unsigned char[image.byteCount()]);
    return image.pixels != nullptr;
}

int fail(tgaImage& image, int code) {
    image = tgaImage{};
    return code;
}

}  // namespace

void swapRedBlue(unsigned char* pixels, std::size_t pixelCount, int bytesPerPixel) {
    if (bytesPerPixel != 3 && bytesPerPixel != 4) return;
    std::size_t done = 0;
    if (kLittleEndian) {
        // Four pixels per step, so the 24-bit case works on whole words; the rest goes plainly.
        const std::size_t blocks = pixelCount / 4;
        const std::size_t blockBytes = 4 * static_cast<std::size_t>(bytesPerPixel);
        if (bytesPerPixel == 4)
            for (std::size_t b = 0; b < blocks; ++b) swapFour32(pixels + b * blockBytes);
        else
            for (std::size_t b = 0; b < blocks; ++b) swapFour24(pixels + b * blockBytes);
        done = blocks * 4;
    }
    swapRedBluePlain(pixels + done * static_cast<std::size_t>(bytesPerPixel), pixelCount - done,
                     bytesPerPixel);
}

int decodeTGAHeader(const unsigned char (&header)[kTgaHeaderSize], tgaImage& image,
                    std::size_t& pixelOffset) {
    const unsigned idLength = header[0];
    const unsigned colourMapType = header[1];
    const unsigned imageType = header[2];
    if (colourMapType != 0 || (imageType != 2 && imageType != 3)) return kTextureTypeNotSupported;

    const int width = header[12] + 256 * header[13];
    const int height = header[14] + 256 * header[15];
    if (!isPowerOfTwoSide(width) || !isPowerOfTwoSide(height)) return kTextureNotPowerOf2;

    const unsigned depth = header[16];
    std::uint32_t format = 0;
    if (depth == 8)
        format = GL_ALPHA;
    else if (depth == 24)
        format = GL_RGB;
    else if (depth == 32)
        format = GL_RGBA;
    else
        return kTextureDepthNotSupported;

    image.width = width;
    image.height = height;
    image.bytesPerPixel = static_cast<int>(depth / 8);
    image.format = format;
    image.pixels.reset();
    // The image ID field sits between the header and the pixels.
    pixelOffset = kTgaHeaderSize + idLength;
    return kTextureLoaded;
}

int decodeTGA(const unsigned char* bytes, std::size_t size, tgaImage& image) {
    if (bytes == nullptr || size < kTgaHeaderSize) return fail(image, kTextureCorrupt);
    unsigned char header[kTgaHeaderSize];
    std::memcpy(header, bytes, kTgaHeaderSize);
    std::size_t pixelOffset = 0;
    const int code = decodeTGAHeader(header, image, pixelOffset);
    if (code != kTextureLoaded) return fail(image, code);

    // Pixel data must be all there before we swap channels; a short file is corrupt, not partial.
    const std::size_t byteCount = image.byteCount();
    if (size < pixelOffset || size - pixelOffset < byteCount) return fail(image, kTextureCorrupt);
    if (!allocatePixels(image)) return fail(image, kTextureCorrupt);
    std::memcpy(image.pixels.get(), bytes + pixelOffset, byteCount);
    swapRedBlue(image.pixels.get(), byteCount / static_cast<std::size_t>(image.bytesPerPixel),
                image.bytesPerPixel);
    return kTextureLoaded;
}

int readTGA(const char* path, tgaImage& image) {
    if (path == nullptr) return fail(image, kTextureNotFound);
    // Read-only: a texture file we may not write (installed read-only) loads like any other.
    FileHandle file(std::fopen(path, "rb"));
    if (!file) return fail(image, kTextureNotFound);
    // A directory opens read-only but has no bytes, and a pipe or device may never end: neither
    // is a texture file, so they are not found, as they are for the mesh reader.
    struct stat info {};
    if (fstat(fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode)) return fail(image, kTextureNotFound);

    unsigned char header[kTgaHeaderSize];
    if (std::fread(header, 1, kTgaHeaderSize, file.get()) != kTgaHeaderSize)
        return fail(image, kTextureCorrupt);
    std::size_t pixelOffset = 0;
    const int code = decodeTGAHeader(header, image, pixelOffset);
    if (code != kTextureLoaded) return fail(image, code);

    // Step over the image ID (at most 255 bytes) by reading it, which works on any stream.
    unsigned char imageId[256];
    const std::size_t idLength = pixelOffset - kTgaHeaderSize;
    if (std::fread(imageId, 1, idLength, file.get()) != idLength) return fail(image, kTextureCorrupt);

    const std::size_t byteCount = image.byteCount();
    if (!allocatePixels(image)) return fail(image, kTextureCorrupt);
    if (std::fread(image.pixels.get(), 1, byteCount, file.get()) != byteCount)
        return fail(image, kTextureCorrupt);
    swapRedBlue(image.pixels.get(), byteCount / static_cast<std::size_t>(image.bytesPerPixel),
                image.bytesPerPixel);
    return kTextureLoaded;
}

int loadTGA(const char* path, std::uint32_t textureName) {
    tgaImage image;
    const int code = readTGA(path, image);
    if (code != kTextureLoaded) return code;

    glBindTexture(GL_TEXTURE_2D, textureName);
    // Rows of 24-bit images are not padded to 4 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    const GLint format = static_cast<GLint>(image.format);
    glTexImage2D(GL_TEXTURE_2D, 0, format, image.width, image.height, 0, image.format, GL_UNSIGNED_BYTE,
                 image.pixels.get());
    return kTextureLoaded;
}

const char* textureErrorMessage(int code) {
    switch (code) {
        case kTextureNotFound:
            return "Texture File Not Found : ";
        case kTextureTypeNotSupported:
            return "Texture File Type Not Supported : ";
        case kTextureNotPowerOf2:
            return "Texture File Not Power Of 2 : ";
        case kTextureDepthNotSupported:
            return "Texture File Type Not Supported : ";
        case kTextureCorrupt:
            return "Texture File Corrupt : ";
        default:
            return nullptr;
    }
}

void loadTexture(const char* path, std::uint32_t* textureName) {
    GLuint name = 0;
    glGenTextures(1, &name);
    if (textureName != nullptr) *textureName = name;
    // A failed texture is raised and caught right here: the scene goes on without the image.
    try {
        const int code = loadTGA(path, name);
        if (code != kTextureLoaded) throw code;
    } catch (int code) {
        const char* message = textureErrorMessage(code);
        if (message != nullptr) logError(message, path);
    }
}
