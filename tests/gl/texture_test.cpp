// TGA textures on real GL: the texels read back with glGetTexImage show the red/blue swap, the file's
// row order and the format chosen for the depth; the texture state the loader leaves; failures
// logged with a name that still exists.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "assets/errorLog.h"
#include "assets/texture.h"
#include "tests/support/files.h"
#include "tests/support/glWindow.h"

namespace {

// An uncompressed TGA: the 18-byte header, then `pixels` as stored (blue, green, red[, alpha]).
std::string makeTga(int width, int height, int depth, const std::vector<unsigned char>& pixels,
                    int imageType = 2) {
    // Header bytes not set below stay zero: no image ID or colour map, and an origin at the bottom
    // left, so the file's first row is also row 0 for GL.
    std::string bytes(kTgaHeaderSize, '\0');
    bytes[2] = static_cast<char>(imageType);
    // Sizes are stored low byte first in two bytes: a width of 512 becomes 0 in byte 12 and 2 in
    // byte 13.
    bytes[12] = static_cast<char>(width & 0xFF);
    bytes[13] = static_cast<char>(width >> 8);
    bytes[14] = static_cast<char>(height & 0xFF);
    bytes[15] = static_cast<char>(height >> 8);
    bytes[16] = static_cast<char>(depth);
    bytes.append(pixels.begin(), pixels.end());
    return bytes;
}

// Distinct bytes for every pixel and channel, so a swapped channel or a flipped row shows.
std::vector<unsigned char> pattern(int width, int height, int bytesPerPixel) {
    std::vector<unsigned char> bytes(size_t(width) * height * bytesPerPixel);
    // Stepping by 7 gives neighbouring bytes different values, and i / 251 breaks the period of
    // 256. Row 1 of a 256-pixel, 3-byte image starts at i = 768, where i * 7 % 256 is 0 again as
    // at i = 0. The added 768 / 251 = 3 makes it 3, so a flipped row cannot pass for the right
    // one.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>((i * 7 + i / 251) % 256);
    return bytes;
}

// Asks about level 0 of whatever texture is bound at the moment, so the callers rely on the
// loader, or on a bind of their own, for the right one. The -1 remains if GL refuses the query and
// cannot be mistaken for a size of 0.
GLint levelParameter(GLenum name) {
    GLint value = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, name, &value);
    return value;
}

// Reads state of the bound texture object as a whole, such as wrapping and filters, rather than of
// one level.
GLint textureParameter(GLenum name) {
    GLint value = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

// GL names are never negative, so a query that fails cannot match a loaded texture.
GLint boundTexture() {
    GLint value = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    return value;
}

}  // namespace

// Each case goes the whole way round: a known pattern is written as a file, loaded, read back from
// GL and compared pixel by pixel with the bytes that were stored.
TEST(GlTexture, TexelsArriveSwappedInFileRowOrder) {
    struct DepthCase {
        const char* name;
        int width, height, depth;
        GLenum format;
    };
    // The small images are not square, so width and height taken the wrong way round would show.
    // The large ones need the high byte of the header's sizes: 256 is stored as 0 and 1, and a
    // reader of the low byte alone would see 0.
    const DepthCase cases[] = {
        {"24 bits: blue, green, red becomes red, green, blue", 4, 2, 24, GL_RGB},
        {"32 bits: alpha stays the fourth byte", 2, 4, 32, GL_RGBA},
        {"24 bits, 256 x 128", 256, 128, 24, GL_RGB},
        {"32 bits, 512 x 512", 512, 512, 32, GL_RGBA},
    };
    // This comes before any GL call, since they all need a current context.
    useGlWindow();
    TempDir dir;
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int bpp = c.depth / 8;
        const std::vector<unsigned char> stored = pattern(c.width, c.height, bpp);
        const std::string path = dir.file("texture.tga");
        writeFile(path, makeTga(c.width, c.height, c.depth, stored));

        std::uint32_t name = 0;
        loadTexture(path.c_str(), &name);
        // Fatal, because everything below reads the texture this name stands for.
        ASSERT_NE(name, 0u);
        EXPECT_EQ(boundTexture(), GLint(name)) << "the new texture is left bound";
        EXPECT_EQ(levelParameter(GL_TEXTURE_WIDTH), c.width);
        EXPECT_EQ(levelParameter(GL_TEXTURE_HEIGHT), c.height);
        EXPECT_EQ(levelParameter(GL_TEXTURE_INTERNAL_FORMAT), GLint(c.format));

        // The buffer has 16 bytes to spare, and the 0xEE filling keeps texels that were never
        // written from reading as zeros.
        std::vector<unsigned char> texels(stored.size() + 16, 0xEE);
        // With an alignment of 1 the rows come back without padding, so pixel p starts at p * bpp
        // for any width.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, c.format, GL_UNSIGNED_BYTE, texels.data());
        size_t wrong = 0;
        for (size_t p = 0; p < stored.size() / bpp; ++p) {
            const unsigned char* file = &stored[p * bpp];
            const unsigned char* gl = &texels[p * bpp];
            // Each pixel adds at most 1 however many of its channels are off. One total keeps a
            // failure on the 512 x 512 case to a single message instead of up to 262144.
            wrong +=
                gl[0] != file[2] || gl[1] != file[1] || gl[2] != file[0] || (bpp == 4 && gl[3] != file[3]);
        }
        EXPECT_EQ(wrong, 0u) << "texels not the file's pixels with red and blue swapped, row 0 first";
        // GL keeps an error until it is asked for, so this one call answers for all the GL calls
        // of the case.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        // Deleting the bound texture also sets the binding back to 0, so in the next case the
        // binding check can pass only if the loader binds again.
        glDeleteTextures(1, &name);
    }
}

// Image type 3 is uncompressed greyscale with one byte a pixel, so there are no channels to swap
// and the bytes must come back exactly as stored.
TEST(GlTexture, AnEightBitFileBecomesAnAlphaTexture) {
    useGlWindow();
    TempDir dir;
    const std::vector<unsigned char> stored = pattern(8, 4, 1);
    const std::string path = dir.file("alpha.tga");
    writeFile(path, makeTga(8, 4, 8, stored, 3));

    std::uint32_t name = 0;
    loadTexture(path.c_str(), &name);
    EXPECT_EQ(levelParameter(GL_TEXTURE_INTERNAL_FORMAT), GL_ALPHA);
    // A luminance or red texture would hold the same bytes but be sampled differently, so the
    // sizes of the other channels are checked as well.
    EXPECT_EQ(levelParameter(GL_TEXTURE_LUMINANCE_SIZE), 0) << "alpha only, not luminance";
    EXPECT_EQ(levelParameter(GL_TEXTURE_RED_SIZE), 0);
    EXPECT_GT(levelParameter(GL_TEXTURE_ALPHA_SIZE), 0);

    std::vector<unsigned char> alpha(stored.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_ALPHA, GL_UNSIGNED_BYTE, alpha.data());
    EXPECT_EQ(alpha, stored);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(GlTexture, RepeatsAndFiltersLinearlyWithoutMipmaps) {
    useGlWindow();
    TempDir dir;
    const std::string path = dir.file("state.tga");
    writeFile(path, makeTga(4, 4, 24, pattern(4, 4, 3)));
    // Set to 4 so that the 1 checked below must come from the loader. An earlier load in this
    // process could already have left it at 1.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

    std::uint32_t name = 0;
    loadTexture(path.c_str(), &name);
    EXPECT_EQ(textureParameter(GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(textureParameter(GL_TEXTURE_WRAP_T), GL_REPEAT);
    EXPECT_EQ(textureParameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    // GL's default minifying filter uses mipmaps, and a texture with only level 0 is incomplete
    // under it. The loader therefore has to set this filter itself.
    EXPECT_EQ(textureParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 1) << "left at 1 for rows of 3-byte pixels";

    // Only level 0: a level 1 has no image.
    GLint level1Width = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &level1Width);
    EXPECT_EQ(level1Width, 0);
}

// Calls loadTGA directly with a name made here, so its status can be checked. The path starts from
// the source directory and does not depend on where the test is run.
TEST(GlTexture, TheShippedTexturesLoad) {
    useGlWindow();
    for (const char* file : {"ceiling.tga", "cube.tga", "scene_env.tga"}) {
        SCOPED_TRACE(file);
        const std::string path = std::string(LUMIVANE_SOURCE_DIR) + "/data/" + file;
        std::uint32_t name = 0;
        glGenTextures(1, &name);
        EXPECT_EQ(loadTGA(path.c_str(), name), kTextureLoaded);
        EXPECT_GT(levelParameter(GL_TEXTURE_WIDTH), 0);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        glDeleteTextures(1, &name);
    }
}

TEST(GlTexture, AFailedFileIsLoggedAndLeavesAnEmptyName) {
    useGlWindow();
    TempDir dir;
    const std::string logPath = dir.file("runtime_error_log.txt");
    // errorLog is shared by the whole process, so it is pointed at a file of this test. Closing a
    // stream that was not open sets its fail bit, which clear() removes.
    errorLog.close();
    errorLog.clear();
    errorLog.open(logPath, std::ios::out | std::ios::trunc);

    const std::string missing = dir.file("missing.tga");
    const std::string corrupt = dir.file("corrupt.tga");
    // The 4 x 4 pixels of 3 bytes make 48 bytes, and the cut leaves 47 after the header. The
    // header is whole and the failure comes from the pixel data alone.
    writeFile(corrupt, makeTga(4, 4, 24, pattern(4, 4, 3)).substr(0, 18 + 47));
    std::uint32_t missingName = 0, corruptName = 0;
    loadTexture(missing.c_str(), &missingName);
    loadTexture(corrupt.c_str(), &corruptName);
    // Closing flushes the buffered lines, which must be in the file before it is read.
    errorLog.close();

    // The whole text is compared, so the order of the two failures, the spacing and the absence of
    // further lines all count.
    EXPECT_EQ(readFile(logPath), "Error Message : Texture File Not Found :  " + missing + "\n" +
                                     "Error Message : Texture File Corrupt :  " + corrupt + "\n");
    EXPECT_NE(missingName, 0u);
    EXPECT_NE(corruptName, 0u);
    EXPECT_NE(missingName, corruptName);
    // Bound now, the name is a texture without an image.
    glBindTexture(GL_TEXTURE_2D, corruptName);
    EXPECT_EQ(levelParameter(GL_TEXTURE_WIDTH), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
