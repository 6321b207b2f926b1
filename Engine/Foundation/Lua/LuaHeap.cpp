#include "Foundation/Lua/LuaHeap.h"

#include "Foundation/Lua/LuaScriptWatch.h"

#include <lua.hpp>

#include <cstdlib>
#include <deque>

namespace QOR {
namespace {

size_t heapLimit = kLuaHeapLimit;

// The bytes each state holds. A closed state has freed all its blocks, so a count of zero is free to
// serve a new state; a record is never given back, since a state may outlive another made later.
struct Heap {
    size_t inUse = 0;
};
std::deque<Heap> heaps;
Heap* newestHeap = nullptr;

void* Allocate(void* data, void* block, size_t oldSize, size_t newSize)
{
    size_t& heapInUse = static_cast<Heap*>(data)->inUse;
    // Without a block, Lua passes the kind of object being made where the size would be.
    if (block == nullptr)
        oldSize = 0;
    if (newSize == 0) {
        std::free(block);
        heapInUse -= oldSize;
        return nullptr;
    }
    if (newSize > oldSize && InsideScriptCall()) {
        const size_t growth = newSize - oldSize;
        // Charged even when refused: a script that keeps asking spends its budget doing so.
        const bool allowed = ChargeScriptAllocation(growth);
        if (!allowed || growth > heapLimit || heapInUse > heapLimit - growth)
            return nullptr;
    }
    void* moved = std::realloc(block, newSize);
    if (moved == nullptr)
        return newSize <= oldSize ? block : nullptr; // Lua takes for granted that shrinking works
    heapInUse = heapInUse - oldSize + newSize;
    return moved;
}

} // namespace

size_t LuaHeapLimit()
{
    return heapLimit;
}

void SetLuaHeapLimit(size_t bytes)
{
    heapLimit = bytes;
}

lua_State* NewLimitedLuaState()
{
    Heap* heap = nullptr;
    for (Heap& candidate : heaps)
        if (candidate.inUse == 0 && heap == nullptr)
            heap = &candidate;
    if (heap == nullptr)
        heap = &heaps.emplace_back();
    newestHeap = heap;
    return lua_newstate(Allocate, heap);
}

size_t LuaHeapInUse()
{
    return newestHeap != nullptr ? newestHeap->inUse : 0;
}

} // namespace QOR
