#include "app/callbacks.h"

void displayCallback() {}
void reshapeCallback(int, int) {}
