// Whole-file reads and writes over C stdio.

#include "tools/textFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct fileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using fileHandle = std::unique_ptr<std::FILE, fileCloser>;

std::string reason() { return std::strerror(errno); }

}  // namespace

bool readWholeFile(const std::string& path, std::string& bytes, std::string& error) {
    bytes.clear();
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        error = path + ": cannot be opened: " + reason();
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
    fileHandle file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = path + ": cannot be opened: " + reason();
        return false;
    }
    char buffer[1 << 16];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        bytes.append(buffer, got);
        if (got < sizeof buffer) break;
    }
    if (std::ferror(file.get())) {
        error = path + ": cannot be read: " + reason();
        return false;
    }
    return true;
}

bool writeWholeFile(const std::string& path, const std::string& bytes, std::string& error) {
    fileHandle file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = path + ": cannot be written: " + reason();
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    const bool closed = std::fclose(file.release()) == 0;
    if (!written || !closed) {
        error = path + ": cannot be written in full: " + reason();
        return false;
    }
    return true;
}
