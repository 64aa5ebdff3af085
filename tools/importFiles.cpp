/*
 * Gives the model library its file access: a request passes a path check, then a check of the
 * opened file, and only then becomes a stream over a stdio handle. The path check compares
 * resolved paths, so links and ".." are judged by where they lead. Refusals by either check add a
 * line to a list the caller owns, which must outlive the file system object. Streams handed out by
 * Open go back through Close, which also closes the underlying file.
 */
#include "tools/importFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <assimp/IOStream.hpp>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/textFile.h"

namespace {

std::string resolved(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

// A regular file, opened without blocking (a FIFO would wait for a writer) and checked before any
// byte is read: a pipe or a device may never end.
class fileStream : public Assimp::IOStream {
public:
    explicit fileStream(std::FILE* file) : file_(file) {}
    ~fileStream() override { std::fclose(file_); }

    size_t Read(void* buffer, size_t size, size_t count) override {
        return size == 0 ? 0 : std::fread(buffer, size, count, file_);
    }
    size_t Write(const void*, size_t, size_t) override { return 0; }
    aiReturn Seek(size_t offset, aiOrigin origin) override {
        const int whence = origin == aiOrigin_SET ? SEEK_SET : origin == aiOrigin_CUR ? SEEK_CUR : SEEK_END;
        // A larger offset would turn negative in the cast to long and move the position backwards.
        if (offset > static_cast<size_t>(LONG_MAX)) return aiReturn_FAILURE;
        return std::fseek(file_, static_cast<long>(offset), whence) == 0 ? aiReturn_SUCCESS
                                                                         : aiReturn_FAILURE;
    }
    size_t Tell() const override {
        const long at = std::ftell(file_);
        // ftell reports failure as -1, which would become a huge position once unsigned.
        return at < 0 ? 0 : static_cast<size_t>(at);
    }
    size_t FileSize() const override {
        struct stat info {};
        return fstat(fileno(file_), &info) == 0 ? static_cast<size_t>(info.st_size) : 0;
    }
    void Flush() override {}

private:
    std::FILE* file_;
};

}  // namespace

std::string modelFolderOf(const std::string& modelPath) {
    const std::size_t slash = modelPath.find_last_of('/');
    // "x.gltf" gives "." and "/x.gltf" gives "/", where the plain substr would give an empty path
    // that cannot be resolved.
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : modelPath.substr(0, slash);
    return resolved(folder);
}

bool leavesFolder(const std::string& folder, const std::string& path) {
    const std::string real = resolved(path);
    if (real.empty()) return false;
    if (folder.empty()) return true;
    // The root already ends in the slash that the test below expects after the folder, so "/etc"
    // would wrongly count as outside "/".
    if (folder == "/") return false;
    // The slash test keeps siblings apart: for "/a/m", "/a/m/t.png" is inside, while "/a/m2/t.png"
    // shares the prefix but has '2' next. The folder itself counts as outside.
    return !(real.size() > folder.size() && real.compare(0, folder.size(), folder) == 0 &&
             real[folder.size()] == '/');
}

std::string outsideNote(const std::string& name) {
    return "skipped \"" + name.substr(0, 200) +
           "\": it lies outside the model's folder (--allow-outside-files reads it)";
}

modelFileSystem::modelFileSystem(const std::string& modelPath, bool allowOutsideFiles,
                                 std::vector<std::string>& skipped)
    : modelPath_(modelPath),
      modelReal_(resolved(modelPath)),
      folder_(modelFolderOf(modelPath)),
      allowOutside_(allowOutsideFiles),
      skipped_(skipped) {}

void modelFileSystem::note(const std::string& line) const {
    for (const std::string& s : skipped_)
        if (s == line) return;
    // Caps the list at 32 lines, so a model naming countless files cannot flood it; later notes
    // are dropped.
    if (skipped_.size() < 32) skipped_.push_back(line);
}

bool modelFileSystem::allowed(const std::string& file) const {
    if (allowOutside_) return true;
    // The model is compared by its own resolved path because it may be a link whose target lies
    // outside the folder holding the link.
    if (resolved(file) == modelReal_ || !leavesFolder(folder_, file)) return true;
    note(outsideNote(file));
    return false;
}

bool modelFileSystem::Exists(const char* file) const {
    if (file == nullptr || !allowed(file)) return false;
    struct stat info {};
    return stat(file, &info) == 0;
}

Assimp::IOStream* modelFileSystem::Open(const char* file, const char* mode) {
    if (file == nullptr || mode == nullptr || std::strpbrk(mode, "wa+") != nullptr) return nullptr;
    if (!allowed(file)) return nullptr;
    const int fd = open(file, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    // Asks the open descriptor, not the path, so the file checked is the one that will be read.
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    const bool fits = static_cast<std::uint64_t>(info.st_size) <= kMaxMeshFileBytes;
    if (!regular || !fits) {
        close(fd);
        note("skipped \"" + std::string(file).substr(0, 200) + "\": " +
             (!regular ? "it is not a regular file"
                       : "it is larger than the " + describeByteCount(kMaxMeshFileBytes) + " allowed"));
        return nullptr;
    }
    // Reads need not wait for anything in a regular file; blocking is the plain stream's way.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // On success the stream owns the descriptor and fclose releases it; on failure it must be
    // closed here.
    std::FILE* stream = fdopen(fd, "rb");
    if (stream == nullptr) {
        close(fd);
        return nullptr;
    }
    return new fileStream(stream);
}

void modelFileSystem::Close(Assimp::IOStream* stream) { delete stream; }
