// TGA loader: header checks, pixel read, red/blue swap, GL upload, error-log records.

#include "assets/texture.h"

#include <GL/gl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define LUMIVANE_BYTE_SHUFFLE 1
#endif

#include "assets/errorLog.h"

namespace {

bool isPowerOfTwoSide(int side) { return side >= 2 && side <= kTgaMaxSide && (side & (side - 1)) == 0; }

// Four 32-bit lanes; GCC and clang turn the operators into SSE2 (or the target's own) vector code.
using u32x4 = std::uint32_t __attribute__((vector_size(16)));

u32x4 loadLanes(const unsigned char* p) {
    u32x4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void storeLanes(unsigned char* p, u32x4 v) { std::memcpy(p, &v, sizeof v); }

// 32 bits: one BGRA pixel per lane (lowest byte first); bytes 0 and 2 trade places.
void swapSixteen32(unsigned char* p) {
    for (int k = 0; k < 4; ++k) {
        const u32x4 w = loadLanes(p + 16 * k);
        storeLanes(p + 16 * k, (w & 0xFF00FF00u) | ((w >> 16) & 0x000000FFu) | ((w & 0x000000FFu) << 16));
    }
}

// 24 bits: four BGR pixels are three little-endian words (lowest byte first)
//   w0 = B0 G0 R0 B1   w1 = G1 R1 B2 G2   w2 = R2 B3 G3 R3
// which must become
//   o0 = R0 G0 B0 R1   o1 = G1 B1 R2 G2   o2 = B2 R3 G3 B3.
// Every output word takes bytes from itself and its two neighbours:
//   o = (w & keep) | (w >> 16 & down) | (w << 16 & up) | (prev >> 16 & fromPrev) | (next << 16 & fromNext)
// with masks that depend only on the word's place in its group of three.
struct wordMasks {
    std::uint32_t keep, down, up, fromPrev, fromNext;
};
// clang-format off
constexpr wordMasks kPlaceMasks[3] = {
    {0x0000FF00u, 0x000000FFu, 0x00FF0000u, 0x00000000u, 0xFF000000u},
    {0xFF0000FFu, 0x00000000u, 0x00000000u, 0x0000FF00u, 0x00FF0000u},
    {0x00FF0000u, 0x0000FF00u, 0xFF000000u, 0x000000FFu, 0x00000000u},
};
// clang-format on

struct vectorMasks {
    u32x4 keep, down, up, fromPrev, fromNext;
};

// The masks of four consecutive words whose first word has place `first`.
vectorMasks laneMasks(int first) {
    vectorMasks m;
    for (int lane = 0; lane < 4; ++lane) {
        const wordMasks& place = kPlaceMasks[(first + lane) % 3];
        m.keep[lane] = place.keep;
        m.down[lane] = place.down;
        m.up[lane] = place.up;
        m.fromPrev[lane] = place.fromPrev;
        m.fromNext[lane] = place.fromNext;
    }
    return m;
}

u32x4 mixLanes(u32x4 w, u32x4 prev, u32x4 next, const vectorMasks& m) {
    return (w & m.keep) | ((w >> 16) & m.down) | ((w << 16) & m.up) | ((prev >> 16) & m.fromPrev) |
           ((next << 16) & m.fromNext);
}

// (v0, v0, v1, v2) and (v1, v2, v3, v3): each lane's neighbour word, taken within v. The repeated
// lanes land where the masks take nothing from a neighbour.
u32x4 previousLanes(u32x4 v) {
#if defined(__clang__)
    return __builtin_shufflevector(v, v, 0, 0, 1, 2);
#else
    return __builtin_shuffle(v, u32x4{0, 0, 1, 2});
#endif
}

u32x4 nextLanes(u32x4 v) {
#if defined(__clang__)
    return __builtin_shufflevector(v, v, 1, 2, 3, 3);
#else
    return __builtin_shuffle(v, u32x4{1, 2, 3, 3});
#endif
}

// Sixteen BGR pixels are 48 bytes: three vectors a, b, c of whole groups' words. Every load lies
// inside the 48 bytes and happens before any store, so in-place works and nothing reads past them.
// The neighbour words in the middle come from loads 4 bytes off; at the two ends from the lanes.
void swapSixteen24(unsigned char* p, const vectorMasks (&masks)[3]) {
    const u32x4 a = loadLanes(p), b = loadLanes(p + 16), c = loadLanes(p + 32);
    const u32x4 prevB = loadLanes(p + 12), prevC = loadLanes(p + 28);
    const u32x4 nextA = loadLanes(p + 4), nextB = loadLanes(p + 20);
    storeLanes(p, mixLanes(a, previousLanes(a), nextA, masks[0]));
    storeLanes(p + 16, mixLanes(b, prevB, nextB, masks[1]));
    storeLanes(p + 32, mixLanes(c, prevC, nextLanes(c), masks[2]));
}

constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

#if LUMIVANE_BYTE_SHUFFLE
// The byte shuffle (SSSE3 pshufb): every output byte names its input byte, or 0x80 for none.
// 32 bits: within each 4-byte pixel, bytes 2 1 0 3.
// 24 bits: sixteen pixels are three vectors a, b, c. Output byte g takes input byte g + 2, g - 2 or
// g as g is the first, last or middle byte of its pixel, which may lie in the neighbouring vector:
// each output vector is the OR of the shuffles of the input vectors it draws on, with 0x80 in every
// lane another vector fills.
constexpr int sourceOf24(int g) { return g % 3 == 0 ? g + 2 : g % 3 == 2 ? g - 2 : g; }

struct shuffleMasks24 {
    alignas(16) unsigned char lanes[3][3][16];  // [output vector][input vector][lane]
};

constexpr shuffleMasks24 makeShuffleMasks24() {
    shuffleMasks24 m{};
    for (int out = 0; out < 3; ++out)
        for (int in = 0; in < 3; ++in)
            for (int lane = 0; lane < 16; ++lane) {
                const int source = sourceOf24(16 * out + lane);
                m.lanes[out][in][lane] = source / 16 == in ? static_cast<unsigned char>(source % 16) : 0x80;
            }
    return m;
}
constexpr shuffleMasks24 kShuffleMasks24 = makeShuffleMasks24();

__attribute__((target("ssse3"))) __m128i maskOf(const unsigned char (&lanes)[16]) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
}

// Sixteen pixels at a time, in place: every block is loaded whole before it is stored.
__attribute__((target("ssse3"))) void shuffleBlocks24(unsigned char* pixels, std::size_t blocks) {
    const auto& m = kShuffleMasks24.lanes;
    const __m128i a0 = maskOf(m[0][0]), b0 = maskOf(m[0][1]);
    const __m128i a1 = maskOf(m[1][0]), b1 = maskOf(m[1][1]), c1 = maskOf(m[1][2]);
    const __m128i b2 = maskOf(m[2][1]), c2 = maskOf(m[2][2]);
    for (std::size_t i = 0; i < blocks; ++i) {
        auto* p = reinterpret_cast<__m128i*>(pixels + 48 * i);
        const __m128i a = _mm_loadu_si128(p), b = _mm_loadu_si128(p + 1), c = _mm_loadu_si128(p + 2);
        _mm_storeu_si128(p, _mm_or_si128(_mm_shuffle_epi8(a, a0), _mm_shuffle_epi8(b, b0)));
        _mm_storeu_si128(p + 1, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, a1), _mm_shuffle_epi8(b, b1)),
                                             _mm_shuffle_epi8(c, c1)));
        _mm_storeu_si128(p + 2, _mm_or_si128(_mm_shuffle_epi8(b, b2), _mm_shuffle_epi8(c, c2)));
    }
}

__attribute__((target("ssse3"))) void shuffleBlocks32(unsigned char* pixels, std::size_t blocks) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    for (std::size_t i = 0; i < blocks; ++i) {
        auto* p = reinterpret_cast<__m128i*>(pixels + 64 * i);
        for (int k = 0; k < 4; ++k) _mm_storeu_si128(p + k, _mm_shuffle_epi8(_mm_loadu_si128(p + k), order));
    }
}
#endif

struct fileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using fileHandle = std::unique_ptr<std::FILE, fileCloser>;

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

void swapRedBluePlain(unsigned char* pixels, std::size_t pixelCount, int bytesPerPixel) {
    if (bytesPerPixel != 3 && bytesPerPixel != 4) return;
    const std::size_t stride = static_cast<std::size_t>(bytesPerPixel);
    for (std::size_t i = 0; i < pixelCount; ++i) {
        unsigned char* p = pixels + i * stride;
        const unsigned char blue = p[0];
        p[0] = p[2];
        p[2] = blue;
    }
}

void swapRedBlueWordWise(unsigned char* pixels, std::size_t pixelCount, int bytesPerPixel) {
    if (bytesPerPixel != 3 && bytesPerPixel != 4) return;
    std::size_t done = 0;
    if (kLittleEndian) {
        // Sixteen pixels per step, so that 24-bit pixels fill whole vectors; the rest goes plainly.
        const std::size_t blocks = pixelCount / 16;
        const std::size_t blockBytes = 16 * static_cast<std::size_t>(bytesPerPixel);
        if (bytesPerPixel == 4) {
            for (std::size_t b = 0; b < blocks; ++b) swapSixteen32(pixels + b * blockBytes);
        } else {
            const vectorMasks masks[3] = {laneMasks(0), laneMasks(1), laneMasks(2)};
            for (std::size_t b = 0; b < blocks; ++b) swapSixteen24(pixels + b * blockBytes, masks);
        }
        done = blocks * 16;
    }
    swapRedBluePlain(pixels + done * static_cast<std::size_t>(bytesPerPixel), pixelCount - done,
                     bytesPerPixel);
}

bool swapRedBlueShuffle(unsigned char* pixels, std::size_t pixelCount, int bytesPerPixel) {
#if LUMIVANE_BYTE_SHUFFLE
    if (!__builtin_cpu_supports("ssse3")) return false;
    if (bytesPerPixel != 3 && bytesPerPixel != 4) return true;
    // Sixteen pixels per step (three or four whole vectors); the rest goes plainly.
    const std::size_t blocks = pixelCount / 16;
    if (bytesPerPixel == 4)
        shuffleBlocks32(pixels, blocks);
    else
        shuffleBlocks24(pixels, blocks);
    const std::size_t done = blocks * 16;
    swapRedBluePlain(pixels + done * static_cast<std::size_t>(bytesPerPixel), pixelCount - done,
                     bytesPerPixel);
    return true;
#else
    (void)pixels, (void)pixelCount, (void)bytesPerPixel;
    return false;
#endif
}

void swapRedBlue(unsigned char* pixels, std::size_t pixelCount, int bytesPerPixel) {
    // The byte shuffle where the CPU has it (asked at each call: one test of a flag the runtime set
    // at start-up), the word-wise swap elsewhere.
    if (!swapRedBlueShuffle(pixels, pixelCount, bytesPerPixel))
        swapRedBlueWordWise(pixels, pixelCount, bytesPerPixel);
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
    // A directory opens read-only but has no bytes, and a pipe or device may never end (opening a
    // pipe alone waits for a writer): neither is a texture file, so they are not found, as they are
    // for the mesh reader. Checked before the open, and again on what was opened.
    struct stat info {};
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return fail(image, kTextureNotFound);
    // Read-only: a texture file we may not write (installed read-only) loads like any other.
    fileHandle file(std::fopen(path, "rb"));
    if (!file) return fail(image, kTextureNotFound);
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

void uploadTGA(const tgaImage& image, std::uint32_t textureName) {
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
}

int loadTGA(const char* path, std::uint32_t textureName) {
    tgaImage image;
    const int code = readTGA(path, image);
    if (code != kTextureLoaded) return code;
    uploadTGA(image, textureName);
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
