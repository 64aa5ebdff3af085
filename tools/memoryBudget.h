#pragma once
// memoryBudget: how much the tool's own stages may still allocate, so that a stage whose memory
// grows with the model (the written text, the envelope's grid) is refused before it starts, with
// the option that brings it within reach, instead of failing half way.
//
// The tool runs in an address space of kToolMemoryBytes (tools/main.cpp caps it). Under such a
// cap what is left is the cap less what is mapped now (reserved but untouched pages count against
// it too); with no cap (the lab, a sanitizer build) it is kToolMemoryBytes less what is resident,
// so either way a model the tool refuses is refused everywhere its code runs.

#include <cstdint>
#include <string>

constexpr std::uint64_t kToolMemoryBytes = std::uint64_t{4} << 30;

// The address space the process runs in: its limit, or kToolMemoryBytes when it has none.
std::uint64_t memoryCap();

// Bytes the process may still allocate, as above (0 when nothing is left).
std::uint64_t memoryHeadroom();

// True when `bytes` more fit in memoryHeadroom(); else false with `error`: "WHAT needs about
// 6.1 GiB of memory, more than the 3.9 GiB the tool has left of its 4 GiB".
bool fitsInMemory(std::uint64_t bytes, const std::string& what, std::string& error);

// The fraction of `needed` that `headroom` covers, for an advice that scales a count down to fit
// (1 when it all fits).
double fractionThatFits(std::uint64_t needed, std::uint64_t headroom);
