// Mapping a big mesh file (or reading it, where it cannot be mapped), and catching the bus errors
// of a file cut short while it is read.
#include "mesh/objFileText.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <new>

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

// Where the file's data ends: from there to its end a hole runs, which reads as zeros. Found by
// halving with SEEK_DATA, in a few dozen steps however the file is laid out; a file system that
// cannot tell holes says the whole file is data.
std::size_t dataEnd(int fd, std::size_t size, std::size_t pageSize) {
    if (size == 0 || lseek(fd, static_cast<off_t>(size - 1), SEEK_DATA) >= 0) return size;
    if (errno != ENXIO) return size;
    // There is data before `low` (or low is 0), and none at or after `high`.
    std::size_t low = 0, high = size - 1;
    while (high - low > pageSize) {
        const std::size_t middle = low + (high - low) / 2;
        const off_t data = lseek(fd, static_cast<off_t>(middle), SEEK_DATA);
        if (data >= 0)
            low = std::min(static_cast<std::size_t>(data) + 1, high);
        else if (errno == ENXIO)
            high = middle;
        else
            return size;
    }
    return high;
}

}  // namespace

objFileText::~objFileText() { close(); }

void objFileText::close() {
    if (guard_ != nullptr) {
        stopGuarding(guard_);
        delete guard_;
        guard_ = nullptr;
    }
    if (mappedBytes_ != 0) munmap(const_cast<char*>(data_), mappedBytes_);
    read_.reset();
    file_ = nullptr;
    data_ = "";
    size_ = mappedBytes_ = 0;
    cutShort_ = false;
}

bool objFileText::open(const objFileHandle& file) {
    close();
    file_ = &file;
    if (file.size() == 0) return true;  // nothing to map: the empty text

    const std::size_t pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t written = dataEnd(file.fd(), file.size(), pageSize);
    const std::size_t size =
        written == file.size() ? written : std::min(file.size(), (written / pageSize + 2) * pageSize);
    const std::size_t length = (size + pageSize - 1) / pageSize * pageSize;
    void* mapped = length >= size ? mmap(nullptr, length, PROT_READ, MAP_PRIVATE, file.fd(), 0) : MAP_FAILED;
    if (mapped == MAP_FAILED) {
        read_.reset(new (std::nothrow) char[size]);
        if (read_ == nullptr) return false;
        data_ = read_.get();
        size_ = size;
        if (!file.readInto(read_.get(), size)) {
            size_ = 0;  // the text is gone; changed() says so
            cutShort_ = true;
        }
        return true;
    }
    // Read once from start to end, by both passes in turn.
    madvise(mapped, length, MADV_SEQUENTIAL);
    data_ = static_cast<const char*>(mapped);
    size_ = size;
    mappedBytes_ = length;
    guard_ = new guard{static_cast<char*>(mapped), length, pageSize, 0, nullptr};
    startGuarding(guard_);
    return true;
}

bool objFileText::changed() const {
    if (cutShort_ || (guard_ != nullptr && guard_->cutShort != 0)) return true;
    return file_ != nullptr && file_->sizeChanged();
}
