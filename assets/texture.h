#pragma once
// Uncompressed TGA (image type 2 or 3; 8, 24 or 32 bits; power-of-two sides 2..512) into a GL
// texture object. loadTGA returns a result code; loadTexture logs every failure and goes on.

#include <cstdint>

enum : int {
    kTextureLoaded = 1,
    kTextureNotFound = 13,
    kTextureTypeNotSupported = 14,
    kTextureNotPowerOf2 = 15,
    kTextureDepthNotSupported = 16,
    kTextureCorrupt = 17,
};

int loadTGA(const char* path, std::uint32_t textureName);
void loadTexture(const char* path, std::uint32_t* textureName);
