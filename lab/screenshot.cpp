#include "lab/screenshot.h"

#include <GL/gl.h>

#include <cstring>
#include <new>
#include <vector>

// The PNG encoder is Debian's libstb (which Dear ImGui links anyway), not a copy compiled in.
#include <stb_image_write.h>

#include "tools/textFile.h"

namespace {

void appendBytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<std::size_t>(size));
}

}  // namespace

bool saveBackBuffer(const std::string& path, int width, int height, std::string& error) {
    std::string png;
    try {
        std::vector<unsigned char> rgb(3 * static_cast<std::size_t>(width) *
                                       static_cast<std::size_t>(height));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        // GL rows run bottom up, a picture's top down.
        const std::size_t stride = 3 * static_cast<std::size_t>(width);
        std::vector<unsigned char> row(stride);
        for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
            unsigned char* a = rgb.data() + stride * static_cast<std::size_t>(top);
            unsigned char* b = rgb.data() + stride * static_cast<std::size_t>(bottom);
            std::memcpy(row.data(), a, stride);
            std::memcpy(a, b, stride);
            std::memcpy(b, row.data(), stride);
        }
        if (stbi_write_png_to_func(appendBytes, &png, width, height, 3, rgb.data(),
                                   static_cast<int>(stride)) == 0 ||
            png.empty()) {
            error = path + ": cannot be written: the picture could not be encoded";
            return false;
        }
    } catch (const std::bad_alloc&) {
        error = path + ": cannot be written: not enough memory for the picture";
        return false;
    }
    // Encoded whole first, then through a temporary file beside the target renamed into place once
    // every byte is on the disk: a full disk leaves no cut picture behind.
    return writeWholeFile(path, png, error);
}
