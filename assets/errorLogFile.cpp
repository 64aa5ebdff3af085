// The error log object itself. Not part of the shared library: only the programs that own a window
// compile this file, so only they open (and so truncate) ./logs/runtime_error_log.txt.
#include "assets/errorLog.h"

// Constructed before the default-priority static objects of every other file, so it is open
// before anything can log; truncated, so each run starts with an empty log. Without ./logs the
// stream stays failed and drops every record.
__attribute__((init_priority(101)))
std::ofstream errorLog("./logs/runtime_error_log.txt", std::ios::out | std::ios::trunc);

namespace {

// Hands the log to logError as soon as it is open, and takes it back before it is closed at exit,
// so no record is ever written to a destroyed stream. Same priority and defined after errorLog:
// constructed right after it and destroyed right before it.
struct errorLogInUse {
    errorLogInUse() { errorLogStream = &errorLog; }
    ~errorLogInUse() { errorLogStream = nullptr; }
};
__attribute__((init_priority(101))) const errorLogInUse errorLogHandedOver;

}  // namespace
