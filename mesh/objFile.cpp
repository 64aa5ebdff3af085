// Placeholder bodies: each is replaced where its subsystem is built.
#include "mesh/objFile.h"

objFile::~objFile() {}
bool objFile::load(const char*) { return false; }
bool objFile::draw() { return false; }
bool objFile::drawAmbient() { return false; }
bool objFile::drawSpecular(const cPointLight&, float) { return false; }
void objFile::bakeLighting(const cLight&) {}
void objFile::computeFacePlanes() {}
