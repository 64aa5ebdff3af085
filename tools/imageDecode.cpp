// Decoding with stb_image, once the header has passed: within a memory budget, into the texture.

#include <stb_image.h>

#include <cstdint>
#include <memory>
#include <new>

#include "tools/imageConvert.h"
#include "tools/imageSteps.h"
#include "tools/stbImplementation.h"
#include "tools/textFile.h"

using namespace imagestep;

namespace {

// How many times a decoded image's bytes (at 4 channels) the decoder may hold at once, beyond a
// copy of the file: a progressive CMYK JPEG, the most demanding, takes 3.3 times.
constexpr std::uint64_t kDecodeRoom = 6;

// Lets a unique_ptr give the pixels back through stb_image's own release function on every way
// out, including an exception thrown while the texture is made.
struct stbiFree {
    void operator()(unsigned char* pixels) const { stbi_image_free(pixels); }
};

// Appending a null pointer to a std::string is undefined, so a missing reason is replaced by
// words.
const char* failureReason() {
    const char* reason = stbi_failure_reason();
    return reason != nullptr ? reason : "no reason given";
}

// The checks run from cheap to costly: declared header, stb_image's own header reading, TGA
// length, then the decoding under a memory budget. Each refusal sets `error` and returns at once;
// convertImage does the clearing up.
bool decodeAndFinish(const unsigned char* bytes, std::size_t size, std::string& tga,
                     imageConvertReport& report, std::string& error, const imageConvertOptions& options) {
    // stb_image takes the length as an int, so a larger size could not be passed on.
    if (size > static_cast<std::size_t>(INT32_MAX)) {
        error = "the file is too large to be an image we can convert";
        return false;
    }
    const declaredImage declared = readDeclaredImage(bytes, size);
    if (!checkDeclaredImage(bytes, size, declared, error)) return false;
    // `bytes` may point into this string from here on, so it has to live until the function
    // returns. `declared` still describes the file as it was given.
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
    // Zero sides need their own test, because decodedSize gives 0 for them and tooLarge would let
    // them pass.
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
    // This relies on stbi_info_from_memory having accepted the bytes: readAsTGA only rules out the
    // other signatures, so on unrecognised data it would answer true.
    if (readAsTGA(bytes, size) && !tgaIsComplete(bytes, size)) {
        error = "the TGA file is cut short: its pixel data ends early";
        return false;
    }
    // stb_image counts 1 for grey, 2 for grey with alpha, 3 for RGB and 4 for RGBA. Asking for 3
    // or 4 makes it expand grey into equal red, green and blue.
    const bool hasAlpha = sourceChannels == 2 || sourceChannels == 4;
    const int channels = hasAlpha ? 4 : 3;
    // Room for the decoder's own steps (a PNG's inflated rows beside its filtered ones, a
    // progressive JPEG's coefficients beside its samples) and a copy of the compressed data.
    const std::size_t budgetBytes =
        static_cast<std::size_t>(kDecodeRoom * pixelBytes) + 2 * size + (std::size_t{16} << 20);
    std::unique_ptr<unsigned char, stbiFree> decoded;
    {
        // For a 300 x 200 image of 8 bits in a 100,000-byte file the budget is 6 * 240,000 +
        // 200,000 + 16,777,216 = 18,417,216 bytes. The object lives only in this block, so it is
        // gone before finishTexture starts.
        stbMemoryBudget budget(budgetBytes);
        decoded.reset(stbi_load_from_memory(bytes, length, &width, &height, &sourceChannels, channels));
        // Asked before the null test below, so that running over the budget gets its own message
        // instead of the decoder's general one.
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
    // `sourceChannels` still holds the file's own count after loading, whereas the decoded pixels
    // have `channels` of them.
    if (sourceChannels == 1 || sourceChannels == 2)
        report.changes.push_back("greyscale written as grey colour");
    return finishTexture(decoded.get(), width, height, channels, options, tga, report, error);
}

}  // namespace

// Both results are reset first, so nothing from an earlier call remains. Running out of memory
// becomes an ordinary error; other exceptions pass through.
bool convertImage(const unsigned char* bytes, std::size_t size, std::string& tga, imageConvertReport& report,
                  std::string& error, const imageConvertOptions& options) {
    tga.clear();
    report = imageConvertReport{};
    try {
        if (decodeAndFinish(bytes, size, tga, report, error, options)) return true;
    } catch (const std::bad_alloc&) {
        error = "not enough memory to convert the image";
    }
    // Reached after a refusal and after a bad_alloc alike, either of which may leave a partly
    // built TGA.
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
        // convertImage's errors carry no path, so it is added here; those of readWholeFile are
        // passed on as they come.
        error = inPath + ": " + error;
        return false;
    }
    // Writing starts only after the conversion has succeeded, so a refused image leaves whatever
    // is at `outPath` untouched.
    return writeWholeFile(outPath, tga, error);
}

bool convertImageBytesToFile(const unsigned char* bytes, std::size_t size, const std::string& outPath,
                             const imageConvertOptions& options, imageConvertReport& report,
                             std::string& error) {
    std::string tga;
    return convertImage(bytes, size, tga, report, error, options) && writeWholeFile(outPath, tga, error);
}
