// Placeholder bodies: replaced where the casters are built.
#include "shadow/cDynamicObject.h"

cDynamicObject::cDynamicObject() {}
void cDynamicObject::update(float) {}
