#include "AllocationCount.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The replacement pair is malloc/free, which the compiler cannot see through and would otherwise
// flag.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<uint64_t> cppAllocations{0};
std::atomic<int> countingScopes{0};
}

void* operator new(std::size_t size)
{
    if (countingScopes.load(std::memory_order_relaxed) != 0)
        cppAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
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

} // namespace QOR::Bench
