#pragma once
// stageProgress: what a conversion is doing, for the user, once a stage takes a while. A stage
// that runs past the quiet spell (a second) gets a line then ("mending it, 1 s so far"), another
// every few seconds while it lasts, and one when it ends ("mending it: took 7.2 s"); a stage
// over sooner says nothing, so a quick conversion prints what it always did. A stage begun
// unwatched gets no lines of its own: the envelope speaks for itself (its steps and percentages),
// and a read given no more than two seconds ends, or gives up with its own line, about as soon as
// a first line would come.
//
// A watcher thread keeps the time; every line, the watcher's and those passed to say(), goes out
// one at a time through `out`. With `out` empty nothing is started and only the name is kept.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class stageProgress {
public:
    explicit stageProgress(std::function<void(const std::string&)> out, double quietSeconds = 1.0);
    ~stageProgress();  // ends the stage running
    stageProgress(const stageProgress&) = delete;
    stageProgress& operator=(const stageProgress&) = delete;

    // The stage now running (a name such as "mending it", kept by the caller); the one before ends.
    void begin(const char* name, bool watched = true);
    const char* name() const { return name_; }
    // A line from within the stage, among the watcher's.
    void say(const std::string& line);
    // What an unwatched stage that speaks for itself is handed to speak through (empty when `out` is).
    std::function<void(const std::string&)> speaker();

private:
    using clockType = std::chrono::steady_clock;

    std::function<void(const std::string&)> out_;
    std::chrono::duration<double> quiet_;
    const char* name_ = "";
    bool watched_ = false;
    clockType::time_point began_;
    bool announced_ = false;  // a line was given for the stage running
    int linesGiven_ = 0;
    bool stop_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread watcher_;

    void watch();
    void endStage();  // with the lock held
    double secondsIn() const;
};
