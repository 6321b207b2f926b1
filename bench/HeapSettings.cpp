// The game's renderer sets the C library's heap up for frames before the game loads anything. Doing
// the same before any benchmark runs gives every benchmark that heap, whichever benchmark (or none)
// opened a window before it: otherwise a figure changes with the order the benchmarks run in, since
// a large block is then served from a fresh mapping on one side and from the heap on the other.
#include "Platform/HeapTuning.h"

namespace {

[[maybe_unused]] const bool kHeapTuned = [] {
    QOR::Platform::TuneHeapForFrames();
    return true;
}();

} // namespace
