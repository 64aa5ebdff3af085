/*
 * Decodes screenshots to plain RGB and counts the pixels in which two pictures differ, so tests
 * can compare what was drawn rather than the encoded files.
 */
#include "tests/lab/labPicture.h"

#include <stb_image.h>

#include <algorithm>
#include <cstring>

LabPicture readPicture(const std::string& path) {
    LabPicture picture;
    int channels = 0;
    unsigned char* pixels = stbi_load(path.c_str(), &picture.width, &picture.height, &channels, 3);
    if (pixels == nullptr) return LabPicture{};
    picture.rgb.assign(pixels, pixels + 3 * static_cast<std::size_t>(picture.width) * picture.height);
    stbi_image_free(pixels);
    return picture;
}

long differingPixels(const LabPicture& a, const LabPicture& b) {
    // An empty picture against an 800 x 600 one gives 480000, but two empty ones give 0, so
    // callers check ok() first.
    if (a.width != b.width || a.height != b.height)
        return std::max(static_cast<long>(a.width) * a.height, static_cast<long>(b.width) * b.height);
    long count = 0;
    for (std::size_t i = 0; i < a.rgb.size(); i += 3)
        if (std::memcmp(&a.rgb[i], &b.rgb[i], 3) != 0) ++count;
    return count;
}

std::string labBinary() { return LUMIVANE_LAB_BINARY; }
