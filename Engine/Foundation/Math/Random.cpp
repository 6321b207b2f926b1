#include "Foundation/Math/Random.h"

#include <atomic>
#include <cstdint>

namespace QOR {
namespace {

// The classic linear congruential generator behind many C libraries' rand: its upper bits serve the
// 15-bit result.
std::atomic<uint32_t> randomState{1};

constexpr uint32_t NextState(uint32_t state)
{
    return state * 214013u + 2531011u;
}

} // namespace

int Random()
{
    uint32_t state = randomState.load(std::memory_order_relaxed);
    uint32_t next = NextState(state);
    while (!randomState.compare_exchange_weak(state, next, std::memory_order_relaxed))
        next = NextState(state);
    return static_cast<int>((next >> 16) & 0x7FFFu);
}

void SeedRandom(unsigned seed)
{
    randomState.store(seed, std::memory_order_relaxed);
}

double RandomUnit()
{
    const double r1 = Random();
    const double r2 = Random();
    return r1 / 32768.0 + r2 / (32768.0 * 32768.0);
}

} // namespace QOR
