// The error log and the allocation check. Every record is flushed when written, so a process that
// ends right after (the allocation check) still leaves it in the file.
#include "assets/errorLog.h"

#include <cstdlib>

// Constructed before the default-priority static objects of every other file, so it is open
// before anything can log; truncated, so each run starts with an empty log. Without ./logs the
// stream stays failed and drops every record.
__attribute__((init_priority(101)))
std::ofstream errorLog("./logs/runtime_error_log.txt", std::ios::out | std::ios::trunc);

void logError(const char* message, const char* detail) {
    errorLog << "Error Message : " << (message != nullptr ? message : "");
    if (detail != nullptr) errorLog << ' ' << detail;
    errorLog << '\n';
    errorLog.flush();
}

bool checkPointer(const void* pointer, int kind) {
    (void)kind;  // every caller passes 1: the pointer is an allocation result
    if (pointer != nullptr) return true;
    logError("**** Fatal Memory Allocation Failure", nullptr);
    // The normal exit path runs the static destructors (the log closes), and the status says the
    // run failed.
    std::exit(EXIT_FAILURE);
}
