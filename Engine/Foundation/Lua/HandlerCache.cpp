#include "Foundation/Lua/HandlerCache.h"

#include "Foundation/Lua/LuaChunkFormat.h"

#include <lua.hpp>

#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace QOR::Lua {
namespace {

// More distinct handler codes than a game holds at once; past it the cache starts afresh, so that
// codes of objects long gone do not pile up.
constexpr size_t kMaxEntries = 16384;

struct Entry {
    std::string code;               // the code the function was loaded from
    int slot = 0;                   // the function's index on the cache's store thread
    const void* function = nullptr; // the function, as lua_topointer names it
};

using HandlerCacheDetail::FrontSlot;
using HandlerCacheDetail::FrontSlotOf;
using HandlerCacheDetail::kFrontBits;
constexpr size_t kFrontSlots = size_t(1) << kFrontBits;

struct Cache {
    // The kept functions stand on the stack of a thread of the cache's own, which lives as long as
    // the cache (the uservalue of the userdata that holds it) and which no script can reach: a copy
    // from a fixed slot there costs less than a lookup in the registry's table.
    lua_State* store = nullptr;
    std::unordered_map<const char*, Entry> entries;
    // The entries' code addresses by their functions, and the store's slots that forgotten
    // functions left empty (ForgetLoadedHandler).
    std::unordered_map<const void*, const char*> byFunction;
    std::vector<int> freeSlots;
    // The entries last found (HandlerCache.h). The map's entries, and so their copies of the code,
    // stay where they are until the map is emptied, and the front is emptied with it; an entry's
    // code replaced refreshes its front slot.
    std::array<FrontSlot, kFrontSlots> front{};

    void Remember(const char* address, const Entry& entry)
    {
        FrontSlotOf(front.data(), address) = {address, entry.code.data(), entry.code.size(), entry.slot};
    }
    const Entry* Find(const char* address)
    {
        const auto found = entries.find(address);
        if (found == entries.end())
            return nullptr;
        Remember(address, found->second);
        return &found->second;
    }
    void Clear()
    {
        entries.clear();
        byFunction.clear();
        freeSlots.clear();
        front.fill({});
        lua_settop(store, 0);
    }
};

bool caching = true;

using HandlerCacheDetail::lastFront;
using HandlerCacheDetail::lastState;
using HandlerCacheDetail::lastStore;
using HandlerCacheDetail::SameBytes;
// The cache of lastState.
Cache* lastCache = nullptr;

void ForgetLastCache()
{
    lastState = nullptr;
    lastStore = nullptr;
    lastFront = nullptr;
    lastCache = nullptr;
}

const char kRegistryKey = 0;

// The caches alive. The userdata that holds one is the engine's, but its __gc is a plain function
// the debug library could hand to a script, to call on any value: only a cache listed here is one.
std::unordered_set<const void*>& LiveCaches()
{
    static std::unordered_set<const void*> caches;
    return caches;
}

Cache* LiveCacheAt(lua_State* state, int index)
{
    if (lua_type(state, index) != LUA_TUSERDATA)
        return nullptr;
    void* block = lua_touserdata(state, index);
    return LiveCaches().count(block) != 0 ? static_cast<Cache*>(block) : nullptr;
}

int CollectCache(lua_State* state)
{
    Cache* cache = LiveCacheAt(state, 1);
    if (cache == nullptr)
        return 0;
    LiveCaches().erase(cache);
    if (cache == lastCache)
        ForgetLastCache();
    cache->~Cache();
    return 0;
}

Cache* CacheOf(lua_State* state, bool create)
{
    if (state == lastState)
        return lastCache;
    lua_rawgetp(state, LUA_REGISTRYINDEX, &kRegistryKey);
    Cache* cache = LiveCacheAt(state, -1);
    lua_pop(state, 1);
    if (cache == nullptr && create) {
        void* block = lua_newuserdata(state, sizeof(Cache));
        cache = new (block) Cache;
        LiveCaches().insert(cache);
        lua_newtable(state);
        lua_pushcfunction(state, CollectCache);
        lua_setfield(state, -2, "__gc");
        lua_setmetatable(state, -2);
        lua_createtable(state, 1, 0);
        cache->store = lua_newthread(state);
        lua_rawseti(state, -2, 1);
        lua_setuservalue(state, -2);
        lua_rawsetp(state, LUA_REGISTRYINDEX, &kRegistryKey);
    }
    if (cache != nullptr) {
        lastState = state;
        lastStore = cache->store;
        lastFront = cache->front.data();
        lastCache = cache;
    }
    return cache;
}

// Lua 5.2's opcode that assigns an upvalue; the opcode is an instruction's low six bits.
constexpr uint32_t kSetUpvalue = 9;

// Walks a precompiled chunk by the layout of LuaChunkFormat.h.
class ChunkWalk {
public:
    explicit ChunkWalk(std::string_view chunk) : at(chunk.data()), end(chunk.data() + chunk.size()) {}

    bool Skip(size_t bytes)
    {
        if (size_t(end - at) < bytes)
            return false;
        at += bytes;
        return true;
    }
    template <class T> bool Read(T& value)
    {
        if (size_t(end - at) < sizeof value)
            return false;
        std::memcpy(&value, at, sizeof value);
        at += sizeof value;
        return true;
    }
    bool SkipString()
    {
        size_t length = 0;
        return Read(length) && Skip(length);
    }
    bool Count(int32_t& count) { return Read(count) && count >= 0; }

    // Whether the function here, or one nested in it, assigns an upvalue; false when the walk cannot
    // tell (which callers take as yes).
    bool Function(int depth, bool& assigns)
    {
        int32_t count = 0;
        if (depth > LuaChunk::kMaxNesting || !Skip(2 * sizeof(int32_t) + 3) || !Count(count))
            return false;
        for (int32_t i = 0; i < count; ++i) {
            uint32_t instruction = 0;
            if (!Read(instruction))
                return false;
            assigns = assigns || (instruction & 0x3F) == kSetUpvalue;
        }
        if (!Count(count))
            return false;
        for (int32_t i = 0; i < count; ++i) {
            unsigned char type = 0;
            if (!Read(type))
                return false;
            const bool skipped = type == LuaChunk::kNil ? true
                : type == LuaChunk::kBoolean             ? Skip(1)
                : type == LuaChunk::kNumber              ? Skip(sizeof(lua_Number))
                : type == LuaChunk::kString              ? SkipString()
                                                         : false;
            if (!skipped)
                return false;
        }
        if (!Count(count))
            return false;
        for (int32_t i = 0; i < count; ++i)
            if (!Function(depth + 1, assigns))
                return false;
        if (!Count(count) || !Skip(2 * size_t(count)) || !SkipString() || !Count(count) ||
            !Skip(sizeof(int32_t) * size_t(count)) || !Count(count))
            return false;
        for (int32_t i = 0; i < count; ++i)
            if (!SkipString() || !Skip(2 * sizeof(int32_t)))
                return false;
        if (!Count(count))
            return false;
        for (int32_t i = 0; i < count; ++i)
            if (!SkipString())
                return false;
        return true;
    }

private:
    const char* at;
    const char* end;
};

// Whether some function of the code may assign an upvalue: a kept function would then carry the
// value into its next call, where a fresh load would start from the globals table again.
bool MayAssignUpvalues(std::string_view code)
{
    if (code.empty())
        return false; // the empty chunk
    ChunkWalk walk(code);
    bool assigns = false;
    return !walk.Skip(LuaChunk::kHeaderSize) || !walk.Function(0, assigns) || assigns;
}

// True when the Lua function on the top of the stack behaves the same whichever load made it: it has
// no upvalue, or one, holding the globals table.
bool SameForEveryLoad(lua_State* state)
{
    if (!lua_isfunction(state, -1) || lua_iscfunction(state, -1))
        return false;
    if (lua_getupvalue(state, -1, 1) == nullptr)
        return true;
    lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    const bool globals = lua_rawequal(state, -1, -2) != 0;
    lua_pop(state, 2);
    if (!globals)
        return false;
    if (lua_getupvalue(state, -1, 2) != nullptr) {
        lua_pop(state, 1);
        return false;
    }
    return true;
}

} // namespace

bool HandlerCacheDetail::PushLoadedHandlerFromMap(lua_State* state, std::string_view code)
{
    if (!caching)
        return false;
    Cache* cache = CacheOf(state, false);
    if (cache == nullptr)
        return false;
    const Entry* found = cache->Find(code.data());
    if (found == nullptr || found->code.size() != code.size() || !SameBytes(found->code.data(), code.data(), code.size()))
        return false;
    // The store keeps a free slot above its functions (KeepLoadedHandler) for this copy.
    lua_pushvalue(cache->store, found->slot);
    lua_xmove(cache->store, state, 1);
    return true;
}

void KeepLoadedHandler(lua_State* state, std::string_view code)
{
    if (!caching || !SameForEveryLoad(state) || MayAssignUpvalues(code))
        return;
    Cache* cache = CacheOf(state, true);
    if (cache->entries.size() >= kMaxEntries)
        cache->Clear();
    // Room for the function and the copy that PushLoadedHandler makes above it; without it the
    // function is not kept, and is loaded anew every time.
    if (lua_checkstack(cache->store, 2) == 0)
        return;
    Entry& entry = cache->entries[code.data()];
    entry.code = std::string(code);
    if (entry.function != nullptr)
        cache->byFunction.erase(entry.function);
    entry.function = lua_topointer(state, -1);
    cache->byFunction[entry.function] = code.data();
    lua_pushvalue(state, -1);
    lua_xmove(state, cache->store, 1);
    // Code replaced at the same address takes the old function's slot; new code, a slot a forgotten
    // function left.
    if (entry.slot == 0 && !cache->freeSlots.empty()) {
        entry.slot = cache->freeSlots.back();
        cache->freeSlots.pop_back();
    }
    if (entry.slot == 0)
        entry.slot = lua_gettop(cache->store);
    else
        lua_replace(cache->store, entry.slot);
    cache->Remember(code.data(), entry);
}

void ForgetLoadedHandler(lua_State* state, int index)
{
    if (lua_type(state, index) != LUA_TFUNCTION)
        return;
    // Looked up without becoming the last state's: `state` may be a coroutine, which may be gone
    // by the next call while the cache lives on.
    Cache* cache = lastCache;
    if (state != lastState) {
        lua_rawgetp(state, LUA_REGISTRYINDEX, &kRegistryKey);
        cache = LiveCacheAt(state, -1);
        lua_pop(state, 1);
    }
    if (cache == nullptr)
        return;
    const auto found = cache->byFunction.find(lua_topointer(state, index));
    if (found == cache->byFunction.end())
        return;
    const char* address = found->second;
    cache->byFunction.erase(found);
    const auto entry = cache->entries.find(address);
    if (entry == cache->entries.end())
        return;
    FrontSlot& front = FrontSlotOf(cache->front.data(), address);
    if (front.address == address)
        front = {};
    // The store keeps a free slot above its functions (KeepLoadedHandler) for this nil.
    lua_pushnil(cache->store);
    lua_replace(cache->store, entry->second.slot);
    cache->freeSlots.push_back(entry->second.slot);
    cache->entries.erase(entry);
}

void ForgetKeptHandlers(lua_State* state)
{
    if (Cache* cache = CacheOf(state, false))
        cache->Clear();
}

void SetHandlerCaching(bool on)
{
    caching = on;
    // The inline lookup takes only the last state's cache: with none, every lookup asks `caching`.
    if (!on)
        ForgetLastCache();
}

} // namespace QOR::Lua
