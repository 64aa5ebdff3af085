// The parent's side of the import: lumivane-import started for one file (spawned and exec'd, never
// a bare fork: the lab has threads and a GL context), its answer and output read while it runs,
// killed once the time is up, and what it sent checked in full before any of it is used.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "tools/import.h"
#include "tools/importAnswer.h"
#include "tools/report.h"
#include "tools/textFile.h"

extern char** environ;

namespace {

// Set before main by a test's own initialiser, so held where it is made on first use.
std::string& importProgramOverride() {
    static std::string path;
    return path;
}

std::string importProgram() {
    if (!importProgramOverride().empty()) return importProgramOverride();
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "lumivane-import";
    std::string path(self, static_cast<std::size_t>(n));
    return path.substr(0, path.find_last_of('/') + 1) + "lumivane-import";
}

struct fdGuard {
    int fd = -1;
    ~fdGuard() { reset(); }
    void reset() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
};

// A pipe whose ends are never 0 to 3, the numbers the child's are moved to.
bool makePipe(fdGuard& readEnd, fdGuard& writeEnd) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    for (int i = 0; i < 2; ++i)
        if (ends[i] <= 3) {
            const int moved = fcntl(ends[i], F_DUPFD_CLOEXEC, 4);
            close(ends[i]);
            ends[i] = moved;
        }
    readEnd.fd = ends[0], writeEnd.fd = ends[1];
    return ends[0] >= 0 && ends[1] >= 0;
}

const char* signalName(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "segmentation fault";
        case SIGABRT:
            return "aborted";
        case SIGBUS:
            return "bus error";
        case SIGFPE:
            return "arithmetic error";
        case SIGILL:
            return "illegal instruction";
        case SIGKILL:
            return "killed";
        case SIGSYS:
            return "bad system call";
        case SIGXFSZ:
            return "file size limit";
        case SIGXCPU:
            return "processor time limit";
        case SIGPIPE:
            return "broken pipe";
        case SIGTRAP:
            return "trap";
        default:
            return "signal";
    }
}

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

// What a child that ended without a whole answer did, as the one line the user sees.
std::string endedBadly(int status) {
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const std::string which = "(signal " + std::to_string(sig) + ", " + signalName(sig) + ")";
        if (sig == SIGSYS || sig == SIGXFSZ)
            return "the model library tried what reading a model never needs " + which +
                   " and was stopped; nothing was written";
        if (sig == SIGKILL)
            return "the model library was killed reading it " + which +
                   ", most likely out of memory; nothing was written";
        return "the model library crashed reading it " + which + "; nothing was written";
    }
    return "the model library's reader stopped without an answer (exit status " +
           std::to_string(WEXITSTATUS(status)) + "); nothing was written";
}

// The child's two pipes, read together until the time is up: its answer as the decoder asks for
// it (its length first, then no more than that), its output kept on the side as it comes, so a
// child that fills one pipe is never left waiting on the other.
class childPipes : public answerSource {
public:
    childPipes(int answerFd, int outputFd, double timeoutSeconds, const std::atomic<bool>* stop)
        : deadline_(clock::now() + std::chrono::duration_cast<clock::duration>(
                                       std::chrono::duration<double>(timeoutSeconds))),
          stop_(stop),
          fds_{{answerFd, POLLIN, 0}, {outputFd, POLLIN, 0}} {}

    bool timedOut() const { return timedOut_; }
    bool stopped() const { return stopped_; }
    const std::string& output() const { return output_; }
    const char* fault() const { return fault_; }

    // The answer's announced length; false when there is none (the child ended, or the time is up)
    // or it is more than any answer may hold.
    bool readLength() {
        std::size_t got = 0;
        while (got < sizeof length_) {
            const std::size_t n =
                readAnswer(reinterpret_cast<unsigned char*>(&length_) + got, sizeof length_ - got);
            if (n == 0) return false;
            got += n;
        }
        if (length_ > kMaxAnswerBytes) {
            fault_ = "it announces more bytes than any answer may hold";
            return false;
        }
        return true;
    }

    std::size_t readSome(void* out, std::size_t size) override {
        const std::uint64_t left = length_ - taken_;
        const std::size_t n = readAnswer(out, static_cast<std::size_t>(std::min<std::uint64_t>(size, left)));
        taken_ += n;
        return n;
    }
    std::uint64_t left() const override { return length_ - taken_; }

    // Both pipes to their end; false when the answer runs past its length or the time is up.
    bool drain() {
        unsigned char extra[1 << 12];
        while (readAnswer(extra, sizeof extra) > 0)
            if (fault_ == nullptr) fault_ = "it runs past the length it announced";
        while (fds_[1].fd >= 0 && waitForEither()) {
        }
        return fault_ == nullptr && !timedOut_;
    }

private:
    using clock = std::chrono::steady_clock;

    // Up to `size` bytes of the answer, at least one unless it has ended or the time is up; the
    // output is read whenever it is ready meanwhile.
    std::size_t readAnswer(void* out, std::size_t size) {
        if (size == 0) return 0;
        while (fds_[0].fd >= 0) {
            if (!waitForEither()) return 0;
            if (fds_[0].revents == 0) continue;
            const ssize_t n = read(fds_[0].fd, out, size);
            if (n > 0) return static_cast<std::size_t>(n);
            if (n == 0 || (errno != EINTR && errno != EAGAIN)) fds_[0].fd = -1;
        }
        return 0;
    }

    // Waits for either pipe and takes in what the output has; false once the time is up or the
    // caller asks to stop.
    bool waitForEither() {
        const double left = std::chrono::duration<double>(deadline_ - clock::now()).count();
        const bool stopping = stop_ != nullptr && stop_->load(std::memory_order_relaxed);
        if (left <= 0.0 || stopping) {
            (stopping ? stopped_ : timedOut_) = true;
            fds_[0].fd = fds_[1].fd = -1;
            return false;
        }
        // With someone who may ask to stop, a look at the ask every tenth of a second.
        const double wait = std::min(left, stop_ != nullptr ? 0.1 : 3600.0);
        const int ready = poll(fds_, 2, static_cast<int>(std::ceil(wait * 1000.0)));
        if (ready < 0 && errno != EINTR) {
            fds_[0].fd = fds_[1].fd = -1;
            return false;
        }
        if (ready <= 0) {
            fds_[0].revents = fds_[1].revents = 0;
            return true;
        }
        if (fds_[1].fd >= 0 && fds_[1].revents != 0) {
            char chunk[1 << 14];
            const ssize_t n = read(fds_[1].fd, chunk, sizeof chunk);
            if (n > 0 && output_.size() < kKeptOutputBytes)
                output_.append(chunk,
                               std::min(static_cast<std::size_t>(n), kKeptOutputBytes - output_.size()));
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) fds_[1].fd = -1;
        }
        return true;
    }

    static constexpr std::size_t kKeptOutputBytes = 64 << 10;
    clock::time_point deadline_;
    const std::atomic<bool>* stop_;
    pollfd fds_[2];
    std::uint64_t length_ = 0, taken_ = 0;
    std::string output_;
    bool timedOut_ = false, stopped_ = false;
    const char* fault_ = nullptr;
};

}  // namespace

void setImportProgram(const std::string& path) { importProgramOverride() = path; }

bool importModelFile(const std::string& path, const importSettings& settings, importedModel& model,
                     std::string& error) {
    model = importedModel{};
    // The same checks the child makes, so a file that cannot be a model costs no child.
    std::uint64_t size = 0;
    if (!modelFileReadable(path, size, error)) return false;
    fdGuard answerRead, answerWrite, outputRead, outputWrite, nothing;
    // Above 3, like the pipes: a parent started with its standard descriptors closed gets 0 here.
    nothing.fd = fcntl(fdGuard{open("/dev/null", O_RDONLY | O_CLOEXEC)}.fd, F_DUPFD_CLOEXEC, 4);
    if (!makePipe(answerRead, answerWrite) || !makePipe(outputRead, outputWrite) || nothing.fd < 0) {
        error = path + ": cannot start the model library's reader: " + std::strerror(errno);
        return false;
    }
    // A big model's answer is tens of megabytes: in 1 MiB steps rather than the 64 KiB a pipe has
    // by default, each side waits for the other a sixteenth as often (best effort: the limit may be lower).
    fcntl(answerWrite.fd, F_SETPIPE_SZ, 1 << 20);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, nothing.fd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputWrite.fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputWrite.fd, STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, answerWrite.fd, 3);
    const std::string program = importProgram();
    // A path that starts with '-' is still the model, never an option: "./" goes in front.
    const std::string modelArg = !path.empty() && path[0] == '-' ? "./" + path : path;
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    if (settings.allowOutsideFiles) argv.push_back(const_cast<char*>("--allow-outside-files"));
    argv.push_back(const_cast<char*>(modelArg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    answerWrite.reset(), outputWrite.reset(), nothing.reset();
    if (spawned != 0) {
        error = path + ": cannot start the model library's reader " + program + ": " + std::strerror(spawned);
        return false;
    }

    // The answer is checked as it arrives; a child that sends a bad one is stopped at once.
    childPipes pipes(answerRead.fd, outputRead.fd, settings.timeoutSeconds, settings.stop);
    answerKind kind = answerKind::malformed;
    std::string message;
    const bool answered = pipes.readLength();
    if (answered) kind = decodeAnswer(pipes, model, message);
    const bool stopped = (answered && kind == answerKind::malformed) || pipes.fault() != nullptr ||
                         pipes.timedOut() || pipes.stopped() || !pipes.drain();
    if (stopped) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const std::string& output = pipes.output();
    if (settings.verbose && !output.empty()) {
        std::fwrite(output.data(), 1, output.size(), stderr);
        if (output.back() != '\n') std::fputc('\n', stderr);
    }
    if (pipes.stopped()) {
        model = importedModel{};
        error = path + ": its reading was stopped";
        return false;
    }
    if (pipes.timedOut()) {
        model = importedModel{};
        error = path + ": gave up after " + secondsText(settings.timeoutSeconds) +
                " s of reading (--import-timeout SECS allows more)";
        return false;
    }
    if (pipes.fault() != nullptr) {
        model = importedModel{};
        error = path + ": the model library's answer does not hold together (" + pipes.fault() +
                "); nothing was written";
        return false;
    }
    // A child that died of itself is reported by how, before what it sent (most likely cut short).
    const bool killedHere = stopped && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (!killedHere && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
        model = importedModel{};
        error = path + ": " + endedBadly(status);
        return false;
    }
    if (!answered) kind = decodeAnswer(nullptr, 0, model, message);
    switch (kind) {
        case answerKind::model:
            return true;
        case answerKind::refusal:
            // The child's own line; one that does not name the file is given its name.
            error = message.compare(0, modelArg.size() + 1, modelArg + ":") == 0 ? message
                                                                                 : path + ": " + message;
            return false;
        case answerKind::malformed:
            break;
    }
    error =
        path + ": the model library's answer does not hold together (" + message + "); nothing was written";
    return false;
}
