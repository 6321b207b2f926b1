/*
 * Replaces global operator new and delete with malloc and free wrappers. Allocations are counted
 * while any CountAllocations scope is open, and held and peak bytes are tracked while a
 * TrackHeldBytes scope is open. The flags and count are atomics; the byte totals are plain
 * integers changed only while tracking is on.
 */
#include "AllocationCount.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

// The replacement pair is malloc/free, which the compiler cannot see through and would otherwise
// flag.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<uint64_t> cppAllocations{0};
std::atomic<int> countingScopes{0};
// Held-byte tracking is for one thread's measurements at a time.
std::atomic<bool> trackingBytes{false};
// Measured with malloc_usable_size, so a block may count for more bytes than were asked for.
int64_t heldBytes = 0;
int64_t peakHeldBytes = 0;

void Release(void* block)
{
    // A null block is skipped, since it has no size to subtract.
    if (block && trackingBytes.load(std::memory_order_relaxed))
        heldBytes -= static_cast<int64_t>(malloc_usable_size(block));
    std::free(block);
}
}

void* operator new(std::size_t size)
{
    if (countingScopes.load(std::memory_order_relaxed) != 0)
        cppAllocations.fetch_add(1, std::memory_order_relaxed);
    // A zero-byte request becomes one byte, so new still returns a distinct non-null block.
    if (void* block = std::malloc(size ? size : 1)) {
        if (trackingBytes.load(std::memory_order_relaxed)) {
            heldBytes += static_cast<int64_t>(malloc_usable_size(block));
            peakHeldBytes = std::max(peakHeldBytes, heldBytes);
        }
        return block;
    }
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept
{
    Release(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    Release(block);
}

namespace QOR::Bench {

uint64_t CppAllocations()
{
    return cppAllocations.load(std::memory_order_relaxed);
}

CountAllocations::CountAllocations()
{
    countingScopes.fetch_add(1, std::memory_order_relaxed);
}

CountAllocations::~CountAllocations()
{
    countingScopes.fetch_sub(1, std::memory_order_relaxed);
}

TrackHeldBytes::TrackHeldBytes()
{
    // Both totals restart at zero, so freeing older blocks can push heldBytes below zero while
    // peak stays at least 0.
    heldBytes = 0;
    peakHeldBytes = 0;
    trackingBytes.store(true, std::memory_order_relaxed);
}

TrackHeldBytes::~TrackHeldBytes()
{
    trackingBytes.store(false, std::memory_order_relaxed);
}

size_t TrackHeldBytes::Peak() const
{
    return static_cast<size_t>(peakHeldBytes);
}

} // namespace QOR::Bench
