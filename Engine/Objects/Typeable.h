#pragma once

#include <cstdint>

namespace QOR {

// Four characters packed into 32 bits, the first in the most significant byte: "OBJE" reads as
// 0x4F424A45 whatever the host's byte order.
constexpr uint32_t MakeTypeCode(const char (&code)[5])
{
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
        (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

// Root of every class that scripts hold as a bare address. Scripts hand such addresses back to the
// engine as light userdata, so every instance is entered in a process-wide set for its lifetime:
// an address is looked up there before it is ever dereferenced, and a stale or foreign one is
// refused instead of being followed. Main thread only.
class Typeable {
public:
    Typeable();
    Typeable(const Typeable&);
    Typeable& operator=(const Typeable&) { return *this; }
    virtual uint32_t GetTypeableType() const = 0;
    virtual ~Typeable();

    // True when `address` is an instance that exists now; never reads through the address.
    static bool IsLive(const void* address);
    // The live instance at `address`, or null.
    static Typeable* FromAddress(void* address);
};

} // namespace QOR
