#include "Platform/HeapTuning.h"

#include <malloc.h>

namespace QOR::Platform {
namespace {

// Blocks below this come from the heap, not from a mapping of their own (the C library's largest).
constexpr int kMapThresholdBytes = 32 * 1024 * 1024;
// Free memory at the top of the heap is returned to the system only beyond this.
constexpr int kTrimThresholdBytes = 64 * 1024 * 1024;

} // namespace

void TuneHeapForFrames()
{
    // Setting them also stops the library from moving the thresholds by itself.
    mallopt(M_MMAP_THRESHOLD, kMapThresholdBytes);
    mallopt(M_TRIM_THRESHOLD, kTrimThresholdBytes);
}

} // namespace QOR::Platform
