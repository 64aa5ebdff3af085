// The parent's side of the import: lumivane-import started for one file (spawned and exec'd, never
// a bare fork: the lab has threads and a GL context), its answer and output read while it runs,
// killed once the time is up, and what it sent checked in full before any of it is used.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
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

// The answer as it comes: its length (a u64) first, then that many bytes, into room made once.
// Room for more than any answer may hold is never made; a byte past the length is a fault.
class incomingAnswer {
public:
    const unsigned char* bytes() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    bool faulty() const { return tooLarge_ || overlong_; }
    const char* fault() const {
        return tooLarge_ ? "it announces more bytes than any answer may hold"
                         : "it runs past the length it announced";
    }

    // False once the pipe has nothing more to give.
    bool readFrom(int fd) {
        ssize_t n = 0;
        if (lengthRead_ < sizeof length_) {
            n = read(fd, reinterpret_cast<unsigned char*>(&length_) + lengthRead_,
                     sizeof length_ - lengthRead_);
            if (n > 0) lengthRead_ += static_cast<std::size_t>(n);
            if (lengthRead_ == sizeof length_) {
                if (length_ > kMaxAnswerBytes) tooLarge_ = true;
                if (!tooLarge_) bytes_.reset(new (std::nothrow) unsigned char[length_ + 1]);
                if (bytes_ == nullptr) tooLarge_ = true;
                if (tooLarge_) return false;
            }
        } else {
            // One byte of room past the length, to see a longer answer for what it is.
            n = read(fd, bytes_.get() + size_, static_cast<std::size_t>(length_) + 1 - size_);
            if (n > 0) size_ += static_cast<std::size_t>(n);
            if (size_ > length_) {
                overlong_ = true;
                return false;
            }
        }
        return n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN));
    }

private:
    std::uint64_t length_ = 0;
    std::size_t lengthRead_ = 0;
    std::unique_ptr<unsigned char[]> bytes_;
    std::size_t size_ = 0;
    bool tooLarge_ = false, overlong_ = false;
};

// Everything from the two pipes until both close or the time is up; false when it is up.
bool readUntilDone(int answerFd, int outputFd, double timeoutSeconds, incomingAnswer& answer,
                   std::string& output) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::duration<double>(timeoutSeconds);
    constexpr std::size_t kKeptOutputBytes = 64 << 10;
    pollfd fds[2] = {{answerFd, POLLIN, 0}, {outputFd, POLLIN, 0}};
    char drain[1 << 14];
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        const double left = std::chrono::duration<double>(deadline - clock::now()).count();
        if (left <= 0.0) return false;
        const int ready = poll(fds, 2, static_cast<int>(std::ceil(std::min(left, 3600.0) * 1000.0)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return false;
        if (fds[0].fd >= 0 && fds[0].revents != 0 && !answer.readFrom(fds[0].fd)) {
            fds[0].fd = -1;
            if (answer.faulty()) break;
        }
        if (fds[1].fd >= 0 && fds[1].revents != 0) {
            const ssize_t n = read(fds[1].fd, drain, sizeof drain);
            if (n > 0 && output.size() < kKeptOutputBytes)
                output.append(drain, std::min(static_cast<std::size_t>(n), kKeptOutputBytes - output.size()));
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) fds[1].fd = -1;
        }
    }
    return true;
}

// The same checks the child makes, so a file that cannot be a model costs no child.
bool modelFileReadable(const std::string& path, std::string& error) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        error = path + ": cannot be opened";
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        error = path + ": is a directory, not a model file";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = path + ": is not a regular file";
        return false;
    }
    if (static_cast<std::uint64_t>(info.st_size) > kMaxModelFileBytes) {
        error = path + ": is too large: " + describeByteCount(static_cast<std::uint64_t>(info.st_size)) +
                ", more than the " + describeByteCount(kMaxModelFileBytes) + " allowed";
        return false;
    }
    return true;
}

}  // namespace

void setImportProgram(const std::string& path) { importProgramOverride() = path; }

bool importModelFile(const std::string& path, const importSettings& settings, importedModel& model,
                     std::string& error) {
    model = importedModel{};
    if (!modelFileReadable(path, error)) return false;
    fdGuard answerRead, answerWrite, outputRead, outputWrite, nothing;
    nothing.fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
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

    incomingAnswer answer;
    std::string output;
    const bool inTime = readUntilDone(answerRead.fd, outputRead.fd, settings.timeoutSeconds, answer, output);
    if (!inTime || answer.faulty()) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (settings.verbose && !output.empty()) {
        std::fwrite(output.data(), 1, output.size(), stderr);
        if (output.back() != '\n') std::fputc('\n', stderr);
    }
    if (!inTime) {
        error = path + ": gave up after " + secondsText(settings.timeoutSeconds) +
                " s of reading (--import-timeout SECS allows more)";
        return false;
    }
    if (answer.faulty()) {
        error = path + ": the model library's answer does not hold together (" + answer.fault() +
                "); nothing was written";
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = path + ": " + endedBadly(status);
        return false;
    }
    std::string message;
    switch (decodeAnswer(answer.bytes(), answer.size(), model, message)) {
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
