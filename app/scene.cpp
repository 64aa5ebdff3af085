#include "app/callbacks.h"

void initScene() {}
