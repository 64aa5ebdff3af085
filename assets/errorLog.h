#pragma once
// The error log "./logs/runtime_error_log.txt" and the allocation check.
//
// The log belongs to the programs that own a window (the demo): each compiles
// assets/errorLogFile.cpp into itself, which defines errorLog, opens (and truncates) it during static
// initialisation before every other static object, and hands it to logError. The shared code only
// writes through logError, so a program without that file (the asset tool) has no log: its records
// are dropped and running it never empties the demo's log. Without a ./logs directory the stream
// stays failed and drops every record as well; the directory is never created.

#include <fstream>
#include <ostream>

// Defined only in the programs that compile assets/errorLogFile.cpp.
extern std::ofstream errorLog;

// Where logError writes: errorLog while a program's log is open, null (every record dropped) in a
// program without one. Constant-initialised, so it is null before any static constructor runs.
extern std::ostream* errorLogStream;

// Writes "Error Message : " + message [+ " " + detail] and a line end, then flushes.
void logError(const char* message, const char* detail);

// kind 1: `pointer` is an allocation result. Returns true when it is not null; a null one logs
// "**** Fatal Memory Allocation Failure" and ends the process.
bool checkPointer(const void* pointer, int kind);
