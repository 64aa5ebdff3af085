// glibc's trim threshold and top pad (see app/heap.h). The threshold is how much free memory may sit
// at the top of the heap before free gives it back; the pad is how much more than asked for the
// heap grows by, so the frame's allocations fit in what was already there.

#include "app/heap.h"

#include <malloc.h>

namespace {

constexpr int kTrimThreshold = 64 * 1024 * 1024;  // far above a frame's churn, small beside the meshes
constexpr int kTopPad = 16 * 1024 * 1024;

}  // namespace

void keepHeapBetweenFrames() {
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
    mallopt(M_TOP_PAD, kTopPad);
}
