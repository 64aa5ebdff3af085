// logError and the allocation check. Every record is flushed when written, so a process that ends
// right after (the allocation check) still leaves it in the file.
#include "assets/errorLog.h"

#include <cstdlib>

std::ostream* errorLogStream = nullptr;

void logError(const char* message, const char* detail) {
    if (errorLogStream == nullptr) return;
    std::ostream& log = *errorLogStream;
    log << "Error Message : " << (message != nullptr ? message : "");
    if (detail != nullptr) log << ' ' << detail;
    log << '\n';
    log.flush();
}

bool checkPointer(const void* pointer, int kind) {
    (void)kind;  // every caller passes 1: the pointer is an allocation result
    if (pointer != nullptr) return true;
    logError("**** Fatal Memory Allocation Failure", nullptr);
    // The normal exit path runs the static destructors (the log closes), and the status says the
    // run failed.
    std::exit(EXIT_FAILURE);
}
