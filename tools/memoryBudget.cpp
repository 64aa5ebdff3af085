/*
 * Compares what a stage expects to allocate with what the process has left. processFootprint reads
 * the present use from the kernel, memoryHeadroom sets it against the address-space limit or the
 * fixed budget, and fitsInMemory turns a shortfall into a message. Nothing is reserved or
 * remembered between calls, so an answer holds only until the next allocation and should be asked
 * for just before it.
 */
#include "tools/memoryBudget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include "tools/textFile.h"

namespace {

// Mapped and resident bytes of this process, from /proc/self/statm (pages); false when unknown.
bool processFootprint(std::uint64_t& mapped, std::uint64_t& resident) {
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (file == nullptr) return false;
    unsigned long long size = 0, rss = 0;
    const bool read = std::fscanf(file, "%llu %llu", &size, &rss) == 2;
    std::fclose(file);
    const long page = ::sysconf(_SC_PAGESIZE);
    // sysconf returns -1 on failure, which would become a huge factor once cast to unsigned.
    if (!read || page <= 0) return false;
    mapped = size * static_cast<std::uint64_t>(page);
    resident = rss * static_cast<std::uint64_t>(page);
    return true;
}

}  // namespace

std::uint64_t memoryCap() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return static_cast<std::uint64_t>(limit.rlim_cur);
    return kToolMemoryBytes;
}

std::uint64_t memoryHeadroom() {
    std::uint64_t mapped = 0, resident = 0;
    if (!processFootprint(mapped, resident)) return kToolMemoryBytes;
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const std::uint64_t cap = static_cast<std::uint64_t>(limit.rlim_cur);
        // The subtraction is unsigned, so with more mapped than the limit allows it would wrap to
        // a huge headroom.
        return cap > mapped ? cap - mapped : 0;
    }
    return kToolMemoryBytes > resident ? kToolMemoryBytes - resident : 0;
}

bool fitsInMemory(std::uint64_t bytes, const std::string& what, std::string& error) {
    const std::uint64_t headroom = memoryHeadroom();
    if (bytes <= headroom) return true;
    error = what + " needs about " + describeByteCount(bytes) + " of memory, more than the " +
            describeByteCount(headroom) + " the tool has left of its " + describeByteCount(memoryCap());
    return false;
}

double fractionThatFits(std::uint64_t needed, std::uint64_t headroom) {
    if (needed <= headroom || needed == 0) return 1.0;
    return static_cast<double>(headroom) / static_cast<double>(needed);
}
