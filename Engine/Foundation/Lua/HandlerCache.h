#pragma once

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace QOR::Lua {

// Handler functions already loaded into a Lua state, so that a handler called every frame is loaded
// once. A function is kept only when loading its code again could not give a function that behaves
// otherwise: when it has no upvalue, or its one upvalue is the globals table (which stays the same
// table for the life of the state), and no function of its code assigns an upvalue. Anything else
// (more upvalues, or an upvalue assigned, which each fresh load would reset) is loaded anew on every
// call, as is code that failed to load.
//
// The cache lives in the state's registry and goes with the state. It is keyed by the address of
// the code and checked against a copy of the code, so code freed and replaced at the same address is
// never taken for the old. Main thread only, as every Lua state.

namespace HandlerCacheDetail {
// The cache's front: the entries last found, by their code's address, each with what a call needs
// to check and push its function, so that a handler run every frame finds its function inline,
// without hashing and searching the cache's map. 2^kFrontBits slots.
inline constexpr unsigned kFrontBits = 8;
struct FrontSlot {
    const char* address = nullptr;
    const char* kept = nullptr; // the cache's own copy of the code
    // No code is this long (no object can be), so an empty slot matches no code.
    size_t size = SIZE_MAX;
    int slot = 0; // the function's index on the cache's store thread
};
inline FrontSlot& FrontSlotOf(FrontSlot* front, const char* address)
{
    // Fibonacci hashing: the high bits of the product mix every bit of the address.
    const uint64_t mixed = uint64_t(reinterpret_cast<uintptr_t>(address)) * 0x9E3779B97F4A7C15ull;
    return front[size_t(mixed >> (64 - kFrontBits))];
}

// The one state whose cache was looked up last, that cache's store thread and front; null while
// caching is off, and when that cache is gone.
inline lua_State* lastState = nullptr;
inline lua_State* lastStore = nullptr;
inline FrontSlot* lastFront = nullptr;

// Whether two blocks of `size` bytes hold the same bytes. Every call of a kept handler compares its
// code whole, often a hundred bytes: compared here sixteen at a time, inline, with no branch until
// the end, this costs less than a call of the library's memcmp, whose ordering the cache does not
// need. The first and the last sixteen bytes are compared as blocks that may overlap the others,
// and those between two blocks at a time into two sums of differences, which the processor keeps
// apart and so loads in pairs.
typedef uint64_t Block16 __attribute__((vector_size(16)));
inline Block16 Load16(const char* at)
{
    Block16 block;
    std::memcpy(&block, at, sizeof block);
    return block;
}
inline bool SameBytes(const char* a, const char* b, size_t size)
{
    if (size < 16) {
        uint64_t differ = 0;
        for (size_t at = 0; at < size; ++at)
            differ |= uint64_t(uint8_t(a[at]) ^ uint8_t(b[at]));
        return differ == 0;
    }
    const size_t last = size - 16;
    Block16 differ = Load16(a) ^ Load16(b);
    Block16 other = Load16(a + last) ^ Load16(b + last);
    size_t at = 16;
    for (; at + 16 < last; at += 32) {
        differ |= Load16(a + at) ^ Load16(b + at);
        other |= Load16(a + at + 16) ^ Load16(b + at + 16);
    }
    if (at < last)
        differ |= Load16(a + at) ^ Load16(b + at);
    differ |= other;
    return (differ[0] | differ[1]) == 0;
}

// PushLoadedHandler for a state other than the last, or code not in the front.
bool PushLoadedHandlerFromMap(lua_State* state, std::string_view code);
} // namespace HandlerCacheDetail

// Pushes the function loaded earlier from exactly this code and returns true; false (nothing
// pushed) when there is none. Inline, for the handlers that run for many objects every frame.
inline bool PushLoadedHandler(lua_State* state, std::string_view code)
{
    using namespace HandlerCacheDetail;
    if (state == lastState) {
        const FrontSlot& front = FrontSlotOf(lastFront, code.data());
        if (front.address == code.data() && front.size == code.size()) {
            if (!SameBytes(front.kept, code.data(), code.size()))
                return false;
            // The store keeps a free slot above its functions (KeepLoadedHandler) for this copy.
            lua_pushvalue(lastStore, front.slot);
            lua_xmove(lastStore, state, 1);
            return true;
        }
    }
    return PushLoadedHandlerFromMap(state, code);
}
// Keeps the function on the top of the stack, just loaded from this code, when it qualifies.
void KeepLoadedHandler(lua_State* state, std::string_view code);
// Called when the function at `index` has had an upvalue replaced (the debug library lets a script
// give a function another environment): a kept function is kept no longer, so that its code loads
// anew, with the globals table, as it would without the cache.
void ForgetLoadedHandler(lua_State* state, int index);

// Drops every function kept for `state`: each loads again from its code at its next call.
void ForgetKeptHandlers(lua_State* state);

// On by default; tests compare handlers run both ways.
void SetHandlerCaching(bool on);

} // namespace QOR::Lua
