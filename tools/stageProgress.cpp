// The stage lines: one watcher thread, asleep until the running stage's next line is due.

#include "tools/stageProgress.h"

#include <cstdio>
#include <utility>

namespace {

// After the first line, a stage still running says so this often.
constexpr std::chrono::seconds kEvery{5};

}  // namespace

stageProgress::stageProgress(std::function<void(const std::string&)> out, double quietSeconds)
    : out_(std::move(out)), quiet_(quietSeconds) {
    // With an empty `out` no thread starts, so `announced_` stays false and endStage() never calls
    // the empty function.
    if (out_) watcher_ = std::thread([this] { watch(); });
}

stageProgress::~stageProgress() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        endStage();
        stop_ = true;
    }
    wake_.notify_all();
    // Joined with the lock released, since the watcher must retake the mutex to leave its wait and
    // see `stop_`.
    if (watcher_.joinable()) watcher_.join();
}

void stageProgress::begin(const char* name, bool watched) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        endStage();
        name_ = name;
        watched_ = watched;
        began_ = clockType::now();
    }
    // The watcher may be asleep until the old stage's next line; waking it makes it work out the
    // new due time.
    wake_.notify_all();
}

void stageProgress::say(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (out_) out_(line);
}

std::function<void(const std::string&)> stageProgress::speaker() {
    if (!out_) return {};
    // The function holds `this`, so it must not be called once this object is gone.
    return [this](const std::string& line) { say(line); };
}

double stageProgress::secondsIn() const {
    return std::chrono::duration<double>(clockType::now() - began_).count();
}

void stageProgress::endStage() {
    if (announced_) {
        char text[96];
        std::snprintf(text, sizeof text, "%s: took %.1f s", name_, secondsIn());
        out_(text);
    }
    name_ = "";
    announced_ = false;
    linesGiven_ = 0;
}

void stageProgress::watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        if (*name_ == '\0' || !watched_) {
            wake_.wait(lock);
            continue;
        }
        // With a quiet spell of 1 s the lines fall due at 1, 6 and 11 s, counted from the stage's
        // start so that delays do not add up.
        const auto due =
            began_ + std::chrono::duration_cast<clockType::duration>(quiet_ + linesGiven_ * kEvery);
        if (clockType::now() < due) {
            wake_.wait_until(lock, due);
            continue;
        }
        char text[96];
        std::snprintf(text, sizeof text, "%s, %.0f s so far", name_, secondsIn());
        // Runs with the mutex held, so `out` must not call begin() or say(), which would lock it
        // again.
        out_(text);
        announced_ = true;
        ++linesGiven_;
    }
}
