/*
 * Derives a thread count from work size, capped by usable cores.
 */
#include "platform/sideBySide.h"

#include <sched.h>

unsigned threadsFor(std::size_t bytes) {
    constexpr std::size_t kBytesPerThread = std::size_t{4} << 20;
    cpu_set_t allowed;
    const std::size_t cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                                  ? static_cast<std::size_t>(CPU_COUNT(&allowed))
                                  : std::thread::hardware_concurrency();
    // The inner clamp raises a core count of 0 to 1, keeping the outer bounds ordered; 10 MB on 16
    // cores gives 2.
    return static_cast<unsigned>(
        std::clamp<std::size_t>(bytes / kBytesPerThread, 1, std::clamp<std::size_t>(cores, 1, 8)));
}
