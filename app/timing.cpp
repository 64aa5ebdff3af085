#include "app/timing.h"

#include "app/callbacks.h"

std::int32_t frameCount = 0;
float totalProcessingTime = 0.0f;
float totalDisplayTime = 0.0f;
float lastProcessingTime = 0.0f;
float lastDisplayTime = 0.0f;
float averageFrameTime = 0.0f;
char textBuffer[kTextBufferSize] = {};

void timerInit() {}
double timerNow() { return 0.0; }
double timerElapsed() { return 0.0001; }
void resetStatistics() {}
void drawStatistics() {}
void displayBookkeeping() {}
void idleCallback() {}
