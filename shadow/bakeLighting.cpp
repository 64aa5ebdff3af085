// Placeholder body: replaced where the lighting bake is built.
#include "mesh/objFile.h"

void objFile::bakeLighting(const cLight&) {}
