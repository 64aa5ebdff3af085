// Mapping a mesh file, and catching the bus errors of a file cut short while it is read.
#include "mesh/objFileText.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>

struct objFileText::guard {
    char* begin;
    std::size_t length;  // whole pages
    std::size_t pageSize;
    volatile std::sig_atomic_t cutShort;
    guard* next;
};

namespace {

// The mappings being read, newest first, and the bus-error action there was before the first.
objFileText::guard* volatile guarded = nullptr;
struct sigaction previousBusAction;

// A read past the end of a file that was cut short. Within one of our mappings, the pages from the
// faulting one to the mapping's end become zero pages, and the read is repeated: it finds a zero
// byte, which ends the counting pass, and the load refuses the file as changed. (mmap is a plain
// system call here, safe in a handler.)
void onBusError(int signal, siginfo_t* info, void* context) {
    char* const address = static_cast<char*>(info->si_addr);
    for (objFileText::guard* g = guarded; g != nullptr; g = g->next) {
        if (address < g->begin || address >= g->begin + g->length) continue;
        const std::size_t offset = static_cast<std::size_t>(address - g->begin) / g->pageSize * g->pageSize;
        char* const page = g->begin + offset;
        if (mmap(page, g->length - offset, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
            MAP_FAILED)
            break;
        g->cutShort = 1;
        return;
    }
    // Not ours: whatever handled bus errors before handles this one.
    if (previousBusAction.sa_flags & SA_SIGINFO) {
        previousBusAction.sa_sigaction(signal, info, context);
    } else if (previousBusAction.sa_handler == SIG_DFL) {
        // The repeated access (or the signal raised again) meets the default action.
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        sigaction(SIGBUS, &byDefault, nullptr);
        if (info->si_code <= 0) raise(signal);
    } else if (previousBusAction.sa_handler != SIG_IGN) {
        previousBusAction.sa_handler(signal);
    }
}

void startGuarding(objFileText::guard* g) {
    if (guarded == nullptr) {
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &previousBusAction);
    }
    g->next = guarded;
    guarded = g;
}

void stopGuarding(objFileText::guard* g) {
    for (objFileText::guard* volatile* link = &guarded; *link != nullptr; link = &(*link)->next) {
        if (*link != g) continue;
        *link = g->next;
        break;
    }
    if (guarded == nullptr) sigaction(SIGBUS, &previousBusAction, nullptr);
}

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

objFileText::~objFileText() { close(); }

void objFileText::close() {
    if (guard_ != nullptr) {
        stopGuarding(guard_);
        delete guard_;
        guard_ = nullptr;
    }
    if (mappedBytes_ != 0) munmap(const_cast<char*>(data_), mappedBytes_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    data_ = "";
    size_ = mappedBytes_ = 0;
    mapError_ = 0;
}

objFileText::opened objFileText::open(const char* path) {
    close();
    if (path == nullptr) return opened::cannotOpen;
    // Non-blocking, so that opening a pipe with no writer does not wait for one; a regular file
    // reads the same either way.
    fd_ = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return opened::cannotOpen;
    // A directory opens but holds no text, and a device may never end.
    struct stat info {};
    if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        close();
        return opened::cannotOpen;
    }
    openedSize_ = info.st_size;
    openedTime_ = info.st_mtim;
    if (info.st_size == 0) return opened::ok;  // nothing to map: the empty text

    const std::size_t pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t size = static_cast<std::size_t>(info.st_size);
    const std::size_t length = (size + pageSize - 1) / pageSize * pageSize;
    void* mapped = length >= size ? mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd_, 0) : MAP_FAILED;
    if (mapped == MAP_FAILED) {
        const int error = length >= size ? errno : ENOMEM;
        close();
        mapError_ = error;
        return opened::cannotMap;
    }
    // Read once from start to end, by both passes in turn.
    madvise(mapped, length, MADV_SEQUENTIAL);
    data_ = static_cast<const char*>(mapped);
    size_ = size;
    mappedBytes_ = length;
    guard_ = new guard{static_cast<char*>(mapped), length, pageSize, 0, nullptr};
    startGuarding(guard_);
    return opened::ok;
}

bool objFileText::changed() const {
    if (guard_ != nullptr && guard_->cutShort != 0) return true;
    struct stat info {};
    if (fd_ < 0 || fstat(fd_, &info) != 0) return false;
    return info.st_size != openedSize_ || !sameTime(info.st_mtim, openedTime_);
}
