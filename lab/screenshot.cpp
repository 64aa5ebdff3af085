#include "lab/screenshot.h"

#include <GL/gl.h>

#include <cerrno>
#include <cstring>
#include <vector>

// The PNG encoder is Debian's libstb (which Dear ImGui links anyway), not a copy compiled in.
#include <stb_image_write.h>

bool saveBackBuffer(const std::string& path, int width, int height, std::string& error) {
    std::vector<unsigned char> rgb(3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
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
    errno = 0;
    if (stbi_write_png(path.c_str(), width, height, 3, rgb.data(), static_cast<int>(stride)) == 0) {
        error =
            path + ": cannot be written" + (errno != 0 ? std::string(" (") + std::strerror(errno) + ")" : "");
        return false;
    }
    return true;
}
