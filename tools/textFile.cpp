// Whole-file reads and writes over POSIX calls: the size is known before reading, and a write
// reaches its target only by rename, which replaces a file whole or not at all.

#include "tools/textFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

std::string reason(int code) { return std::strerror(code); }

// Closes on every way out; close errors matter only on the write path, which closes by hand.
struct fdGuard {
    int fd = -1;
    explicit fdGuard(int descriptor) : fd(descriptor) {}
    ~fdGuard() {
        if (fd >= 0) ::close(fd);
    }
    fdGuard(const fdGuard&) = delete;
    fdGuard& operator=(const fdGuard&) = delete;
};

// Writes all of `bytes` or returns the errno of the first failure (0 on success).
int writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Where the bytes really go: a link is followed to the file it names (when it names one).
std::string resolvedTarget(const std::string& path) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return path;  // a link to nothing: replaced by the file, as a missing file would be
    std::string resolved(real);
    std::free(real);
    return resolved;
}

bool writeDirectly(const std::string& path, const std::string& bytes, std::string& error) {
    fdGuard file(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (file.fd < 0) {
        error = path + ": cannot be written: " + reason(errno);
        return false;
    }
    int failure = writeAll(file.fd, bytes);
    if (::close(file.fd) != 0 && failure == 0) failure = errno;
    file.fd = -1;
    if (failure != 0) {
        error = path + ": cannot be written: " + reason(failure);
        return false;
    }
    return true;
}

}  // namespace

std::string describeByteCount(std::uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    const char* units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    while (value >= 1024.0 && unit < 5) value /= 1024.0, ++unit;
    char text[32];
    // Whole numbers stay whole ("256 MiB"), others keep one decimal ("20.5 GiB").
    if (value == static_cast<double>(static_cast<std::uint64_t>(value)))
        std::snprintf(text, sizeof text, "%.0f %s", value, units[unit]);
    else
        std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

bool readWholeFile(const std::string& path, std::uint64_t maxBytes, std::string& bytes, std::string& error) {
    bytes.clear();
    fdGuard file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.fd < 0) {
        error = path + ": cannot be opened: " + reason(errno);
        return false;
    }
    // Checked on the open file, so what is judged is what is read.
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) {
        error = path + ": cannot be opened: " + reason(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        error = path + ": is a directory, not a file";
        return false;
    }
    // A pipe or a device may never end (or never start): only regular files, as the program reads.
    if (!S_ISREG(info.st_mode)) {
        error = path + ": is not a regular file";
        return false;
    }
    const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
    if (size > maxBytes) {
        error = path + ": is too large: " + describeByteCount(size) + ", more than the " +
                describeByteCount(maxBytes) + " allowed";
        return false;
    }
    try {
        // One allocation of the size stat gave; a file that grows meanwhile is read up to the limit.
        bytes.reserve(static_cast<std::size_t>(size));
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const ssize_t got = ::read(file.fd, buffer.data(), buffer.size());
            if (got < 0) {
                if (errno == EINTR) continue;
                error = path + ": cannot be read: " + reason(errno);
                bytes.clear();
                return false;
            }
            if (got == 0) break;
            if (bytes.size() + static_cast<std::uint64_t>(got) > maxBytes) {
                error = path + ": is too large: it grew past the " + describeByteCount(maxBytes) +
                        " allowed while being read";
                bytes.clear();
                return false;
            }
            bytes.append(buffer.data(), static_cast<std::size_t>(got));
        }
    } catch (const std::bad_alloc&) {
        bytes.clear();
        bytes.shrink_to_fit();
        error = path + ": not enough memory to read its " + describeByteCount(size);
        return false;
    }
    return true;
}

bool writeWholeFile(const std::string& path, const std::string& bytes, std::string& error) {
    const std::string target = resolvedTarget(path);
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        error = path + ": cannot be written: it is a directory";
        return false;
    }
    if (exists && !S_ISREG(existing.st_mode)) return writeDirectly(path, bytes, error);

    // Hidden, beside the target (a rename never crosses file systems), unique by mkstemp.
    const std::size_t slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string pattern = folderOf(target) + "/." + name + ".XXXXXX";
    std::vector<char> temporary(pattern.begin(), pattern.end());
    temporary.push_back('\0');
    fdGuard file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.fd < 0) {
        error = path + ": cannot be written: " + reason(errno);
        return false;
    }
    // A replaced file keeps its owner where we may give it (as root); elsewhere it is ours, as any
    // new file would be, so a refusal is no failure.
    if (exists && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()))
        static_cast<void>(::fchown(file.fd, existing.st_uid, existing.st_gid) == 0);
    const mode_t mode = exists ? (existing.st_mode & 07777) : newFileMode();
    int failure = ::fchmod(file.fd, mode) != 0 ? errno : 0;
    if (failure == 0) failure = writeAll(file.fd, bytes);
    if (failure == 0 && ::fsync(file.fd) != 0) failure = errno;
    if (::close(file.fd) != 0 && failure == 0) failure = errno;
    file.fd = -1;
    if (failure == 0 && ::rename(temporary.data(), target.c_str()) != 0) failure = errno;
    if (failure != 0) {
        ::unlink(temporary.data());
        error = path + ": cannot be written: " + reason(failure);
        return false;
    }
    return true;
}
