// Placeholder bodies: replaced where mesh drawing is built.
#include "mesh/objFile.h"

bool objFile::draw() { return false; }
bool objFile::drawAmbient() { return false; }
bool objFile::drawSpecular(const cPointLight&, float) { return false; }
