// TGA loading without a display: every result code from memory, from a file and through the
// upload (recording GL), the red/blue swap, and the error-log record of each failure.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "assets/errorLog.h"
#include "assets/texture.h"
#include "tests/support/files.h"
#include "tests/support/recordingGL.h"

namespace {

// The defaults describe a file that loads as it stands (2 x 2, 24 bits, type 2, no colour map), so
// a case sets just the fields it is about and any failure comes from those.
struct TgaLayout {
    int width = 2;
    int height = 2;
    int depth = 24;
    int imageType = 2;
    int colourMapType = 0;
    std::string imageId;
};

// Header + image ID + pixel bytes 0, 1, 2, ... (mod 251, so no pattern repeats on a row boundary),
// with `pixelBytesDelta` bytes added to or taken from what the header promises.
std::string makeTga(const TgaLayout& layout, long pixelBytesDelta = 0) {
    // Header bytes not set below stay zero.
    std::string bytes(kTgaHeaderSize, '\0');
    // The ID length has one header byte, so an ID may have at most 255 characters; a longer one
    // would make the header disagree with the bytes that follow.
    bytes[0] = static_cast<char>(layout.imageId.size());
    bytes[1] = static_cast<char>(layout.colourMapType);
    bytes[2] = static_cast<char>(layout.imageType);
    // The sides are stored low byte first: 768 is 0x0300, which gives byte 12 = 0 and byte 13 = 3.
    bytes[12] = static_cast<char>(layout.width & 0xFF);
    bytes[13] = static_cast<char>((layout.width >> 8) & 0xFF);
    bytes[14] = static_cast<char>(layout.height & 0xFF);
    bytes[15] = static_cast<char>((layout.height >> 8) & 0xFF);
    bytes[16] = static_cast<char>(layout.depth);
    bytes[17] = 0x20;  // top-left origin: the loader never looks
    bytes += layout.imageId;
    // Computed as long because 65535 x 65535 x 3 does not fit in an int. The division rounds down,
    // so 15 bits counts as one byte per pixel and 0 bits as none. A delta that cancels the whole
    // product, such as -12 for 2 x 2 at 24 bits, leaves header and ID alone.
    const long pixelBytes = long(layout.width) * layout.height * (layout.depth / 8) + pixelBytesDelta;
    for (long i = 0; i < pixelBytes; ++i) bytes.push_back(static_cast<char>(i % 251));
    return bytes;
}

// What the loader should hand to GL for makeTga's pixels: bytes 0 and 2 swapped per pixel.
std::vector<unsigned char> expectedPixels(const TgaLayout& layout) {
    // Rebuilds the pixel bytes from the layout rather than from the file, so header and image ID
    // never enter. For 24 bits, 0 1 2 3 4 5 becomes 2 1 0 5 4 3; rows keep their file order.
    const int bpp = layout.depth / 8;
    std::vector<unsigned char> out;
    for (long i = 0; i < long(layout.width) * layout.height * bpp; ++i)
        out.push_back(static_cast<unsigned char>(i % 251));
    // One-byte pixels have no byte 2 of their own and must stay as they are. With four bytes the
    // last one keeps its place.
    if (bpp >= 3)
        for (size_t p = 0; p + 2 < out.size(); p += bpp) std::swap(out[p], out[p + 2]);
    return out;
}

// The length is passed along with the pointer, so zero bytes inside the header do not end the data
// early.
int decodeBytes(const std::string& bytes, tgaImage& image) {
    return decodeTGA(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), image);
}

// One file image and the result it must give. The decode test expects the same code from memory
// and from disk, and the upload test reuses the failing cases.
struct CodeCase {
    const char* name;
    std::string bytes;
    int code;
};

// Keeps type 2 without a colour map, so a case built here can fail on its sides, its depth or its
// amount of data, but not on its type.
TgaLayout sized(int width, int height, int depth = 24) {
    TgaLayout layout;
    layout.width = width;
    layout.height = height;
    layout.depth = depth;
    return layout;
}

// Keeps the valid 2 x 2 sides, so the type fields and the depth are what decide the result.
TgaLayout typed(int imageType, int colourMapType, int depth = 24) {
    TgaLayout layout;
    layout.imageType = imageType;
    layout.colourMapType = colourMapType;
    layout.depth = depth;
    return layout;
}

// Cases with two faults fix the order of the checks: type before size, size before depth. The
// 65535 x 65535 case carries no pixel bytes and must still report its size, so size also comes
// before the amount of data. Ten zero bytes would be type 0, yet must report corrupt, so the
// header length comes first. Of the powers of two, 1 and 1024 are refused while 2 and 512 load.
std::vector<CodeCase> codeCases() {
    // The ID has 12 characters, as many as a 2 x 2 image has pixel bytes. With one byte missing,
    // 23 bytes still follow the header, more than the 12 pixels need, so the shortage shows only
    // if the ID is counted too.
    TgaLayout withId;
    withId.imageId = "made by hand";
    // Wrong in both type and width, so the code returned tells which check ran first.
    TgaLayout encodedOddSize = typed(10, 0);
    encodedOddSize.width = 3;
    return {
        {"2 x 2, 24 bits", makeTga(sized(2, 2)), kTextureLoaded},
        {"512 x 512 loads", makeTga(sized(512, 512)), kTextureLoaded},
        {"256 x 128: sides are tested apart", makeTga(sized(256, 128)), kTextureLoaded},
        {"2 x 512, 32 bits", makeTga(sized(2, 512, 32)), kTextureLoaded},
        {"8 bits", makeTga(sized(4, 4, 8)), kTextureLoaded},
        {"type 2 with 8-bit pixels passes", makeTga(typed(2, 0, 8)), kTextureLoaded},
        {"type 3 with 24-bit pixels passes", makeTga(typed(3, 0, 24)), kTextureLoaded},
        {"an image ID before the pixels", makeTga(withId), kTextureLoaded},
        {"bytes after the pixels are ignored", makeTga(sized(2, 2), 26), kTextureLoaded},
        {"1024 x 1024", makeTga(sized(1024, 1024)), kTextureNotPowerOf2},
        {"1 x 1", makeTga(sized(1, 1)), kTextureNotPowerOf2},
        {"0 x 2", makeTga(sized(0, 2)), kTextureNotPowerOf2},
        {"2 x 3", makeTga(sized(2, 3)), kTextureNotPowerOf2},
        {"6 x 2", makeTga(sized(6, 2)), kTextureNotPowerOf2},
        {"65535 x 65535", makeTga(sized(65535, 65535), -long(65535) * 65535 * 3), kTextureNotPowerOf2},
        {"768 x 2 (high byte only)", makeTga(sized(768, 2)), kTextureNotPowerOf2},
        {"colour map with type 2", makeTga(typed(2, 1)), kTextureTypeNotSupported},
        {"colour-mapped image (type 1)", makeTga(typed(1, 1, 8)), kTextureTypeNotSupported},
        {"run-length encoded (type 10)", makeTga(typed(10, 0)), kTextureTypeNotSupported},
        {"no image (type 0)", makeTga(typed(0, 0)), kTextureTypeNotSupported},
        {"16 bits", makeTga(sized(2, 2, 16)), kTextureDepthNotSupported},
        {"15 bits", makeTga(sized(2, 2, 15)), kTextureDepthNotSupported},
        {"0 bits", makeTga(sized(2, 2, 0)), kTextureDepthNotSupported},
        {"the type is checked before the size", makeTga(encodedOddSize), kTextureTypeNotSupported},
        {"the type is checked before the depth", makeTga(typed(10, 0, 16)), kTextureTypeNotSupported},
        {"the size is checked before the depth", makeTga(sized(3, 3, 16)), kTextureNotPowerOf2},
        {"pixel data one byte short", makeTga(sized(2, 2), -1), kTextureCorrupt},
        {"512 x 512 one byte short", makeTga(sized(512, 512, 32), -1), kTextureCorrupt},
        {"no pixel data at all", makeTga(sized(2, 2), -12), kTextureCorrupt},
        {"image ID counted in: one short", makeTga(withId, -1), kTextureCorrupt},
        {"ten bytes", std::string(10, '\0'), kTextureCorrupt},
        {"a header one byte short", makeTga(sized(2, 2)).substr(0, 17), kTextureCorrupt},
        {"an empty file", std::string(), kTextureCorrupt},
    };
}

// The failure record loadTexture writes, read back from a log redirected into a temp dir.
class RedirectedLog {
public:
    // errorLog is shared by the whole program, so it is closed before being pointed at the new
    // file. Closing a stream that has no open file sets its fail bit, which clear() removes.
    RedirectedLog() : path_(dir_.file("runtime_error_log.txt")) {
        errorLog.close();
        errorLog.clear();
        errorLog.open(path_, std::ios::out | std::ios::trunc);
    }
    // Leaves the log closed, not back on an earlier file. The body runs before the members are
    // destroyed, so the stream lets go of the file while dir_ still exists.
    ~RedirectedLog() {
        errorLog.close();
        errorLog.clear();
    }
    // Reads the file while errorLog still has it open, so a record is seen once it has been
    // flushed.
    std::string text() const { return readFile(path_); }

private:
    // Must stay declared before path_: members are initialised in declaration order, and path_ is
    // built from dir_.
    TempDir dir_;
    std::string path_;
};

}  // namespace

TEST(TgaDecode, EveryResultCodeFromMemoryAndFromAFile) {
    TempDir dir;
    for (const CodeCase& c : codeCases()) {
        SCOPED_TRACE(c.name);
        // A new image for every case, so pixels found or missing afterwards are the work of this
        // call and not left from the case before.
        tgaImage fromMemory;
        EXPECT_EQ(decodeBytes(c.bytes, fromMemory), c.code);
        const std::string path = dir.file("case.tga");
        writeFile(path, c.bytes);
        tgaImage fromFile;
        EXPECT_EQ(readTGA(path.c_str(), fromFile), c.code);
        if (c.code == kTextureLoaded) {
            // These stop the test before the memcmp below could read through a null pointer.
            ASSERT_NE(fromMemory.pixels, nullptr);
            ASSERT_NE(fromFile.pixels, nullptr);
            EXPECT_EQ(fromMemory.byteCount(), fromFile.byteCount());
            EXPECT_EQ(std::memcmp(fromMemory.pixels.get(), fromFile.pixels.get(), fromFile.byteCount()), 0);
        } else {
            // A failed load must leave no pixels behind, whichever check refused the file.
            EXPECT_EQ(fromMemory.pixels, nullptr);
            EXPECT_EQ(fromFile.pixels, nullptr);
        }
    }
}

TEST(TgaDecode, PixelsComeOutSwappedInFileRowOrder) {
    struct PixelCase {
        const char* name;
        TgaLayout layout;
        std::uint32_t format;
    };
    TgaLayout withId = sized(4, 2, 32);
    // With 255 in the length byte the pixels begin at 18 + 255 = 273. Read as a signed char the
    // length would be -1.
    withId.imageId = std::string(255, 'x');  // the longest ID there is
    const PixelCase cases[] = {
        {"24 bits: blue, green, red becomes red, green, blue", sized(4, 2, 24), GL_RGB},
        {"32 bits: the alpha byte stays last", sized(4, 2, 32), GL_RGBA},
        {"8 bits: alpha only, bytes untouched", sized(4, 2, 8), GL_ALPHA},
        {"the smallest image: one block of four pixels", sized(2, 2, 24), GL_RGB},
        {"a 255-byte image ID is skipped", withId, GL_RGBA},
        {"large image, 24 bits", sized(512, 256, 24), GL_RGB},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.name);
        tgaImage image;
        ASSERT_EQ(decodeBytes(makeTga(c.layout), image), kTextureLoaded);
        EXPECT_EQ(image.width, c.layout.width);
        EXPECT_EQ(image.height, c.layout.height);
        EXPECT_EQ(image.bytesPerPixel, c.layout.depth / 8);
        EXPECT_EQ(image.format, c.format);
        const std::vector<unsigned char> expected = expectedPixels(c.layout);
        // The sizes must agree before the pixels are copied out, since the copy takes its end from
        // byteCount().
        ASSERT_EQ(image.byteCount(), expected.size());
        EXPECT_EQ(std::vector<unsigned char>(image.pixels.get(), image.pixels.get() + image.byteCount()),
                  expected);
    }
}

// Expected bytes written by hand, so this test does not lean on the swap inside expectedPixels.
TEST(TgaDecode, TheWrittenBytesExamples) {
    struct Example {
        int depth;
        std::vector<unsigned char> file, gl;
    };
    const Example examples[] = {
        {24, {10, 20, 30}, {30, 20, 10}},
        {32, {10, 20, 30, 40}, {30, 20, 10, 40}},
        {8, {10}, {10}},
    };
    for (const Example& e : examples) {
        SCOPED_TRACE(e.depth);
        // The negative delta removes all the pixel bytes makeTga would write (12 for 24 bits), and
        // the loop below appends four copies of the example pixel in their place. The cast comes
        // before the minus because negating an unsigned size would wrap.
        std::string bytes = makeTga(sized(2, 2, e.depth), -long(4 * e.file.size()));
        for (int p = 0; p < 4; ++p) bytes.append(e.file.begin(), e.file.end());
        tgaImage image;
        ASSERT_EQ(decodeBytes(bytes, image), kTextureLoaded);
        for (int p = 0; p < 4; ++p)
            for (size_t k = 0; k < e.gl.size(); ++k) EXPECT_EQ(image.pixels[p * e.gl.size() + k], e.gl[k]);
    }
}

// Every way of swapping against a pixel-by-pixel swap written here: every tail after whole blocks
// of sixteen, large counts, a buffer that starts off any alignment, and a guard byte past the end
// that must survive.
TEST(TgaDecode, EverySwapMatchesThePlainOneForEveryTailAndAlignment) {
    using Swap = bool (*)(unsigned char*, size_t, int);
    struct SwapCase {
        const char* name;
        Swap swap;
    };
    // The lambdas give the functions without a usable result the common signature and report true
    // through the comma operator. The byte shuffle is entered directly, as it can decline.
    const SwapCase swaps[] = {
        {"one pixel at a time",
         [](unsigned char* p, size_t n, int bpp) { return swapRedBluePlain(p, n, bpp), true; }},
        {"word-wise",
         [](unsigned char* p, size_t n, int bpp) { return swapRedBlueWordWise(p, n, bpp), true; }},
        {"byte shuffle", swapRedBlueShuffle},
        {"the one swapRedBlue chooses",
         [](unsigned char* p, size_t n, int bpp) { return swapRedBlue(p, n, bpp), true; }},
    };
    // A fixed seed, so a failure comes back with the same bytes on the next run.
    std::mt19937 random(12345);
    std::vector<size_t> counts;
    for (size_t count = 0; count <= 50; ++count) counts.push_back(count);  // up to three blocks of 16
    // These leave different tails after whole blocks of 16: 255 is 15 blocks and 15 pixels, 1000
    // is 62 and 8, 4099 is 256 and 3, while 256 and 512 * 512 leave none.
    for (size_t count : {255, 256, 1000, 4099, 512 * 512}) counts.push_back(count);
    int shuffled = 0;
    for (const SwapCase& s : swaps)
        for (int bpp : {3, 4})
            for (size_t offset : {0, 1, 7})
                for (size_t count : counts) {
                    SCOPED_TRACE(testing::Message() << s.name << ", " << bpp << " bytes, " << count
                                                    << " pixels at offset " << offset);
                    // The extra byte is the guard. It gets a random value like the rest and is
                    // copied into expected, so comparing whole buffers also catches writes past
                    // the end or into the bytes before the offset.
                    std::vector<unsigned char> buffer(offset + count * bpp + 1);
                    for (unsigned char& b : buffer) b = static_cast<unsigned char>(random());
                    std::vector<unsigned char> expected = buffer;
                    for (size_t p = 0; p < count; ++p)
                        std::swap(expected[offset + p * bpp], expected[offset + p * bpp + 2]);
                    const std::vector<unsigned char> before = buffer;
                    if (!s.swap(buffer.data() + offset, count, bpp)) {
                        EXPECT_EQ(buffer, before) << "not offered: nothing touched";
                        continue;
                    }
                    // Counts the runs in which the shuffle really worked; the other entries hold
                    // different function pointers and add nothing.
                    shuffled += s.swap == swapRedBlueShuffle;
                    EXPECT_EQ(buffer, expected);
                }
    // Without this a shuffle that declined every time would pass, because declining with the
    // buffer untouched is accepted above. On a CPU without SSSE3 it may decline throughout.
    if (__builtin_cpu_supports("ssse3")) {
        EXPECT_GT(shuffled, 0) << "this CPU has the byte shuffle";
    }
}

TEST(TgaDecode, OtherDepthsAreLeftAlone) {
    for (int bpp : {0, 1, 2, 5}) {
        // Room for 64 pixels at the largest depth tried, 5 bytes. Neighbouring bytes differ in
        // value, so any exchange would show in the comparison.
        std::vector<unsigned char> pixels(64 * 5);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i);
        const std::vector<unsigned char> before = pixels;
        swapRedBlue(pixels.data(), 64, bpp);
        swapRedBlueWordWise(pixels.data(), 64, bpp);
        swapRedBluePlain(pixels.data(), 64, bpp);
        // The result is ignored: whether it declines or not, the bytes must stay the same.
        swapRedBlueShuffle(pixels.data(), 64, bpp);
        EXPECT_EQ(pixels, before) << bpp << " bytes per pixel";
    }
}

TEST(TgaFile, WhatIsNotAFileIsNotFound) {
    TempDir dir;
    tgaImage image;
    EXPECT_EQ(readTGA(dir.file("nothing_here.tga").c_str(), image), kTextureNotFound);
    EXPECT_EQ(readTGA(nullptr, image), kTextureNotFound);
    EXPECT_EQ(readTGA(dir.path().c_str(), image), kTextureNotFound) << "a directory";

    // A pipe nobody writes to: found not to be a file at once, never waited on. The child gives
    // up after a few seconds, so a loader that waits fails the test instead of hanging it.
    const std::string pipe = dir.file("pipe.tga");
    // Opening a pipe for reading normally blocks until some process opens it for writing, and here
    // none does.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The default action of the alarm signal ends the process, so a child that waits does not
        // exit normally and the WIFEXITED check fails.
        alarm(5);
        tgaImage fromPipe;
        // The result travels as the exit status, which keeps just the low 8 bits. _exit also skips
        // destructors, so the child does not run the cleanup of the TempDir it shares with the
        // parent.
        _exit(readTGA(pipe.c_str(), fromPipe));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the loader waited on the pipe";
    EXPECT_EQ(WEXITSTATUS(status), kTextureNotFound);
}

TEST(TgaFile, AReadOnlyFileLoads) {
    // Tested without privileges: an administrator may open any file for writing, so the child
    // process gives them up before it reads.
    TempDir dir;
    // The child may go on as another user, who needs search permission on the directory to reach
    // the file in it.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string path = dir.file("read_only.tga");
    writeFile(path, makeTga(sized(4, 4, 32)));
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user ID is no longer root, the process may not change its
        // group. A run that did not start as root skips both calls. Status 100 marks a failed
        // set-up and fails the comparison in the parent.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
        // access() asks on behalf of the real user ID, which setuid() called by root changes along
        // with the effective one.
        if (access(path.c_str(), W_OK) == 0) _exit(101);  // still writable: the test would prove nothing
        tgaImage image;
        _exit(readTGA(path.c_str(), image));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kTextureLoaded);
}

TEST(TgaUpload, TheUploadCallsInTheirOrderWithTheSwappedPixels) {
    struct UploadCase {
        TgaLayout layout;
        int format;
    };
    // Two of the sizes are not square, so exchanged width and height would show in the recorded
    // call.
    const UploadCase cases[] = {
        {sized(4, 2, 24), GL_RGB}, {sized(2, 4, 32), GL_RGBA}, {sized(8, 8, 8), GL_ALPHA}};
    TempDir dir;
    for (const UploadCase& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string path = dir.file("upload.tga");
        writeFile(path, makeTga(c.layout));
        recgl::reset();
        EXPECT_EQ(loadTGA(path.c_str(), 42), kTextureLoaded);
        const std::string f = std::to_string(c.format);
        // The whole list is compared, so an additional call fails as well. The bind has to come
        // first because the parameters and the image go to the texture bound at that moment, and
        // glPixelStorei has to precede glTexImage2D because it governs how later uploads read
        // memory. The format appears twice, as internal format and as pixel format.
        const std::vector<std::string> expected = {
            "glBindTexture(3553,42)",
            "glPixelStorei(3317,1)",
            "glTexParameteri(3553,10242,10497)",
            "glTexParameteri(3553,10243,10497)",
            "glTexParameteri(3553,10240,9729)",
            "glTexParameteri(3553,10241,9729)",
            "glTexImage2D(3553,0," + f + "," + std::to_string(c.layout.width) + "," +
                std::to_string(c.layout.height) + ",0," + f + ",5121)",
        };
        EXPECT_EQ(recgl::strings(), expected);
        EXPECT_EQ(recgl::lastTexImagePixels(), expectedPixels(c.layout));
    }
}

TEST(TgaUpload, AFailureMakesNoGlCall) {
    TempDir dir;
    for (const CodeCase& c : codeCases()) {
        if (c.code == kTextureLoaded) continue;
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("bad.tga");
        writeFile(path, c.bytes);
        // Clears what earlier cases recorded, so an empty list afterwards speaks for this load
        // alone. With no bind made, a failed load leaves the current texture binding as it was.
        recgl::reset();
        EXPECT_EQ(loadTGA(path.c_str(), 7), c.code);
        EXPECT_TRUE(recgl::calls().empty());
    }
}

TEST(TgaLog, EveryFailureIsOneRecordWithItsMessageAndThePath) {
    struct LogCase {
        const char* name;
        std::string bytes;  // empty name below: no file at all
        bool present;
        const char* message;
    };
    const LogCase cases[] = {
        {"missing", "", false, "Texture File Not Found : "},
        {"colour-mapped", makeTga(typed(2, 1)), true, "Texture File Type Not Supported : "},
        {"run-length encoded", makeTga(typed(10, 0)), true, "Texture File Type Not Supported : "},
        {"16 bits: the text of code 14", makeTga(sized(2, 2, 16)), true,
         "Texture File Type Not Supported : "},
        {"1024 x 1024", makeTga(sized(1024, 1024)), true, "Texture File Not Power Of 2 : "},
        {"one byte short", makeTga(sized(2, 2), -1), true, "Texture File Corrupt : "},
        {"ten bytes", std::string(10, '\0'), true, "Texture File Corrupt : "},
    };
    TempDir dir;
    for (const LogCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("texture.tga");
        // All cases use one path, so a file left by an earlier case has to go before a case that
        // expects none.
        std::remove(path.c_str());
        if (c.present) writeFile(path, c.bytes);
        // Made anew for each case: opening truncates a fresh file, so text() holds the record of
        // this load and nothing older.
        RedirectedLog log;
        recgl::reset();
        std::uint32_t name = 0;
        loadTexture(path.c_str(), &name);
        // The message already ends in a space and another is added, so two spaces stand between
        // the colon and the path. Comparing the whole text also rules out a second record.
        EXPECT_EQ(log.text(), std::string("Error Message : ") + c.message + " " + path + "\n");
        EXPECT_NE(name, 0u) << "the name exists even without an image";
        EXPECT_EQ(recgl::strings({"glGenTextures"}), std::vector<std::string>{"glGenTextures(1)"});
    }
}

TEST(TgaLog, ALoadedTextureWritesNothing) {
    TempDir dir;
    const std::string path = dir.file("good.tga");
    writeFile(path, makeTga(sized(8, 8, 32)));
    RedirectedLog log;
    recgl::reset();
    std::uint32_t name = 0;
    loadTexture(path.c_str(), &name);
    EXPECT_EQ(log.text(), "");
    // The name bound must be the one handed back through the pointer, and it must be generated
    // before it is bound.
    EXPECT_EQ(
        recgl::strings({"glGenTextures", "glBindTexture"}),
        (std::vector<std::string>{"glGenTextures(1)", "glBindTexture(3553," + std::to_string(name) + ")"}));
}
