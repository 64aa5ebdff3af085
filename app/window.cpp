/*
 * Gives storage to the window id that main and idleCallback share.
 */
#include "app/callbacks.h"

// GLUT numbers windows from 1, so 0 means none yet.
int windowId = 0;
