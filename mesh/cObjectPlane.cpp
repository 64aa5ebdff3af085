// Placeholder bodies: replaced where the floor is built.
#include "mesh/cObjectPlane.h"

bool cObjectPlane::load(const char* path) { return objFile::load(path); }
bool cObjectPlane::draw() { return objFile::draw(); }
bool cObjectPlane::projectFromLight(objFile&, const cLight&) { return false; }
