#pragma once

#include <cstdint>
#include <cstring>

namespace QOR {

// Bit for bit, without a call: a value that is not a number still matches itself, and -0 does not
// match +0 (the two can compose different matrices). For the kept placements and matrices that
// per-frame caches compare against the values they were made from.
template <class T> bool SameBits(const T& a, const T& b)
{
    static_assert(sizeof(T) % sizeof(uint32_t) == 0, "compared in whole words, without padding");
    const char* x = reinterpret_cast<const char*>(&a);
    const char* y = reinterpret_cast<const char*>(&b);
    uint64_t difference = 0;
    size_t at = 0;
    for (; at + sizeof(uint64_t) <= sizeof(T); at += sizeof(uint64_t)) {
        uint64_t u, v;
        std::memcpy(&u, x + at, sizeof(u));
        std::memcpy(&v, y + at, sizeof(v));
        difference |= u ^ v;
    }
    if (at < sizeof(T)) {
        uint32_t u, v;
        std::memcpy(&u, x + at, sizeof(u));
        std::memcpy(&v, y + at, sizeof(v));
        difference |= u ^ v;
    }
    return difference == 0;
}

} // namespace QOR
