#include "app/callbacks.h"

void idleCallback() {}
