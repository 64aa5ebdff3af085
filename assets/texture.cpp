// Placeholder bodies: replaced where the texture loader is built.
#include "assets/texture.h"

int loadTGA(const char*, std::uint32_t) { return kTextureNotFound; }
void loadTexture(const char*, std::uint32_t*) {}
