// decodeTGA on arbitrary bytes, and readTGA on the same bytes as a file: beyond what ASan and UBSan
// catch, a result that breaks the loader's promises aborts. A refusal leaves the image empty and
// is the code the header alone gives (or 17 for a cut); an accepted image has legal sides and
// depth and holds exactly the file's pixels with red and blue swapped; both readers agree.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "assets/texture.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

bool legalSide(int side) { return side >= 2 && side <= kTgaMaxSide && (side & (side - 1)) == 0; }

void requireEmpty(const tgaImage& image) {
    require(image.pixels == nullptr && image.width == 0 && image.height == 0 && image.bytesPerPixel == 0);
}

// The accepted image against the input, pixel by pixel, read straight from the file layout.
void checkAccepted(const std::uint8_t* data, std::size_t size, const tgaImage& image) {
    require(legalSide(image.width) && legalSide(image.height));
    const int depthBits = data[16];
    require(image.bytesPerPixel * 8 == depthBits);
    require(image.pixels != nullptr);
    const std::size_t offset = kTgaHeaderSize + data[0];
    const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    const std::size_t stride = static_cast<std::size_t>(image.bytesPerPixel);
    require(offset + count * stride <= size);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* in = data + offset + i * stride;
        const unsigned char* out = image.pixels.get() + i * stride;
        if (stride == 1) {
            require(out[0] == in[0]);
        } else {
            require(out[0] == in[2] && out[1] == in[1] && out[2] == in[0]);
            if (stride == 4) require(out[3] == in[3]);
        }
    }
}

bool sameImage(const tgaImage& a, const tgaImage& b) {
    if (a.width != b.width || a.height != b.height || a.bytesPerPixel != b.bytesPerPixel ||
        a.format != b.format)
        return false;
    if ((a.pixels == nullptr) != (b.pixels == nullptr)) return false;
    return a.pixels == nullptr || std::memcmp(a.pixels.get(), b.pixels.get(), a.byteCount()) == 0;
}

// One in-memory file, rewritten for every input, so readTGA goes through its stdio path without
// touching a disk.
const std::string& memoryFilePath() {
    static const std::string path = [] {
        const int fd = memfd_create("texture_fuzz", 0);
        require(fd >= 0);
        return "/proc/self/fd/" + std::to_string(fd);
    }();
    return path;
}

void rewriteMemoryFile(const std::uint8_t* data, std::size_t size) {
    const std::string& path = memoryFilePath();
    const int fd = std::atoi(path.c_str() + std::strlen("/proc/self/fd/"));
    require(ftruncate(fd, 0) == 0);
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = pwrite(fd, data + written, size - written, static_cast<off_t>(written));
        require(n > 0);
        written += static_cast<std::size_t>(n);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tgaImage decoded;
    const int code = decodeTGA(data, size, decoded);
    if (code == kTextureLoaded) {
        checkAccepted(data, size, decoded);
    } else {
        require(code == kTextureTypeNotSupported || code == kTextureNotPowerOf2 ||
                code == kTextureDepthNotSupported || code == kTextureCorrupt);
        requireEmpty(decoded);
        // What the header alone says, when there is a whole header: a header that passes can only
        // fail for want of pixel bytes.
        if (size >= kTgaHeaderSize) {
            unsigned char header[kTgaHeaderSize];
            std::memcpy(header, data, kTgaHeaderSize);
            tgaImage fromHeader;
            std::size_t pixelOffset = 0;
            const int headerCode = decodeTGAHeader(header, fromHeader, pixelOffset);
            require(headerCode == code || (headerCode == kTextureLoaded && code == kTextureCorrupt));
        } else {
            require(code == kTextureCorrupt);
        }
    }

    rewriteMemoryFile(data, size);
    tgaImage read;
    require(readTGA(memoryFilePath().c_str(), read) == code);
    require(sameImage(decoded, read));
    return 0;
}
