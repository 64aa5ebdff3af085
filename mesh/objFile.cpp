// Placeholder bodies: replaced where the OBJ reader is built.
#include "mesh/objFile.h"

objFile::~objFile() {}
bool objFile::load(const char*) { return false; }
void objFile::computeFacePlanes() {}
