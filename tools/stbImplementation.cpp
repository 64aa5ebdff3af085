// The one translation unit that holds stb_image's and stb_image_resize's code, and the allocator
// stb_image uses, which keeps the memory it holds under the thread's stbMemoryBudget.
// Their own warnings are theirs, not ours: silenced here only.

#include "tools/stbImplementation.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct budgetState {
    bool capped = false;
    bool exceeded = false;
    std::size_t limit = 0, live = 0, peak = 0;
};
thread_local budgetState budget;

// Each block carries its size in front, so a free gives its bytes back to the budget.
constexpr std::size_t kPrefix = alignof(std::max_align_t) > sizeof(std::size_t) ? alignof(std::max_align_t)
                                                                                : sizeof(std::size_t);

bool reserveBytes(std::size_t more) {
    if (budget.capped && (more > budget.limit || budget.live > budget.limit - more)) {
        budget.exceeded = true;
        return false;
    }
    budget.live += more;
    if (budget.live > budget.peak) budget.peak = budget.live;
    return true;
}

std::size_t& sizeOf(void* block) {
    return *reinterpret_cast<std::size_t*>(static_cast<char*>(block) - kPrefix);
}

// Every byte handed out is zero: this stb_image version reads some memory it never wrote (the
// tables of a damaged JPEG), which must give the same answer every run, not whatever was there.
void* budgetMalloc(std::size_t size) {
    if (size > SIZE_MAX - kPrefix || !reserveBytes(size)) return nullptr;
    char* base = static_cast<char*>(std::calloc(1, size + kPrefix));
    if (base == nullptr) {
        budget.live -= size;
        return nullptr;
    }
    *reinterpret_cast<std::size_t*>(base) = size;
    return base + kPrefix;
}

void budgetFree(void* block) {
    if (block == nullptr) return;
    budget.live -= sizeOf(block);
    std::free(static_cast<char*>(block) - kPrefix);
}

void* budgetRealloc(void* block, std::size_t size) {
    if (block == nullptr) return budgetMalloc(size);
    const std::size_t old = sizeOf(block);
    if (size > SIZE_MAX - kPrefix) return nullptr;
    if (size > old && !reserveBytes(size - old)) return nullptr;
    char* base = static_cast<char*>(std::realloc(static_cast<char*>(block) - kPrefix, size + kPrefix));
    if (base == nullptr) {
        if (size > old) budget.live -= size - old;
        return nullptr;  // the old block stays valid and counted, as realloc leaves it
    }
    if (size < old) budget.live -= old - size;
    if (size > old) std::memset(base + kPrefix + old, 0, size - old);
    *reinterpret_cast<std::size_t*>(base) = size;
    return base + kPrefix;
}

}  // namespace

stbMemoryBudget::stbMemoryBudget(std::size_t maxLiveBytes) : startBytes_(budget.live) {
    budget.capped = true;
    budget.exceeded = false;
    budget.limit = budget.live + maxLiveBytes;
    budget.peak = budget.live;
}

stbMemoryBudget::~stbMemoryBudget() {
    budget.capped = false;
    budget.exceeded = false;
}

bool stbMemoryBudget::exceeded() const { return budget.exceeded; }
std::size_t stbMemoryBudget::peakBytes() const { return budget.peak - startBytes_; }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#ifdef __clang__
#pragma clang diagnostic ignored "-Wunknown-warning-option"
#endif
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wcast-qual"
#pragma GCC diagnostic ignored "-Wtype-limits"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_MALLOC(size) budgetMalloc(size)
#define STBI_REALLOC(block, size) budgetRealloc(block, size)
#define STBI_FREE(block) budgetFree(block)
#define STBI_FAILURE_USERMSG
// Only the formats textures come in. The others are left out: less to go wrong on a bad file (this
// version's PNM reader overflows on an absurd size).
#define STBI_NO_PSD
#define STBI_NO_PIC
#define STBI_NO_PNM
#define STBI_NO_HDR
#include <stb_image.h>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>

#pragma GCC diagnostic pop
