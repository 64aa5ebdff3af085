// convertImage on arbitrary bytes, as they are and flattened onto a background: beyond what ASan
// and UBSan catch, a result that breaks convert-image's promises aborts. A refusal is one line and
// leaves no output; an accepted image is a TGA the program's own decoder loads, with the sides and
// depth the report gives; flattening changes the depth to 24 bits and nothing about acceptance.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "assets/texture.h"
#include "tools/imageConvert.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

bool legalSide(int side) { return side >= 2 && side <= 512 && (side & (side - 1)) == 0; }

bool convertAndCheck(const std::uint8_t* data, std::size_t size, const imageConvertOptions& options) {
    std::string tga = "left over", error;
    imageConvertReport report;
    if (!convertImage(data, size, tga, report, error, options)) {
        require(tga.empty() && !error.empty() && error.find('\n') == std::string::npos);
        return false;
    }
    require(legalSide(report.width) && legalSide(report.height));
    require(report.depth == 24 || (report.depth == 32 && !options.flatten));
    require(tga.size() == 18 + static_cast<std::size_t>(report.width) * report.height * (report.depth / 8));
    tgaImage image;
    require(decodeTGA(reinterpret_cast<const unsigned char*>(tga.data()), tga.size(), image) ==
            kTextureLoaded);
    require(image.width == report.width && image.height == report.height &&
            image.bytesPerPixel * 8 == report.depth);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Large images, and long sides (the resampler's set-up grows with side times 512), only cost
    // time here; what they meet is the same code as small ones. Sizes past the limits still go in:
    // they are refused before decoding. (Not stb_image's own header reader: it is not safe on
    // every input, which is why convertImage checks first.)
    std::uint64_t width = 0, height = 0;
    const bool allowed = declaredImageSides(data, size, width, height) && width <= kMaxSourceSide &&
                         height <= kMaxSourceSide && width * height * 4 <= kMaxDecodedBytes;
    if (allowed && (width * height > (1u << 20) || width > 4096 || height > 4096)) return 0;
    imageConvertOptions flattened;
    flattened.flatten = true;
    flattened.background[0] = 0x20, flattened.background[1] = 0x80, flattened.background[2] = 0xff;
    const bool kept = convertAndCheck(data, size, imageConvertOptions{});
    require(convertAndCheck(data, size, flattened) == kept);
    return 0;
}
