#pragma once
// A PNG picture the lab saved, read back for comparison: rows top to bottom, 3 bytes a pixel.

#include <cstdint>
#include <string>
#include <vector>

struct LabPicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    bool ok() const { return width > 0 && height > 0; }
    const std::uint8_t* at(int x, int y) const { return &rgb[3 * (static_cast<std::size_t>(y) * width + x)]; }
};

// An empty picture when the file cannot be read as an image.
LabPicture readPicture(const std::string& path);

// Pixels that differ in any channel; pictures of different sizes differ everywhere.
long differingPixels(const LabPicture& a, const LabPicture& b);

std::string labBinary();
