// Placeholder bodies: replaced where the error log is built.
#include "assets/errorLog.h"

std::ofstream errorLog;
void logError(const char*, const char*) {}
bool checkPointer(const void* pointer, int) { return pointer != nullptr; }
