#pragma once
// A cap on the memory stb_image may hold at once while it decodes, so that a small file claiming
// (or inflating to) far more pixels than it declares is refused at the cap instead of at the
// machine's limit. The cap is per thread and lasts as long as the object; without one, stb_image
// allocates freely.

#include <cstddef>

class stbMemoryBudget {
public:
    explicit stbMemoryBudget(std::size_t maxLiveBytes);
    ~stbMemoryBudget();
    stbMemoryBudget(const stbMemoryBudget&) = delete;
    stbMemoryBudget& operator=(const stbMemoryBudget&) = delete;

    bool exceeded() const;          // an allocation was refused because of the cap
    std::size_t peakBytes() const;  // the most held at once since the cap was set, beyond what was then

private:
    std::size_t startBytes_;
};
