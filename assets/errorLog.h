#pragma once
// The error log "./logs/runtime_error_log.txt": opened (and truncated) during static
// initialisation, one record per line, each flushed at once. Without a ./logs directory every
// record is dropped silently; the directory is never created.

#include <fstream>

extern std::ofstream errorLog;

// Writes "Error Message : " + message [+ " " + detail] and a line end, then flushes.
void logError(const char* message, const char* detail);

// kind 1: `pointer` is an allocation result. Returns true when it is not null; a null one logs
// "**** Fatal Memory Allocation Failure" and ends the process.
bool checkPointer(const void* pointer, int kind);
