// Placeholder body: replaced where the shadow volumes are built.
#include "shadow/cDynamicObject.h"

bool cDynamicObject::drawShadowVolume(const cLight&) { return false; }
