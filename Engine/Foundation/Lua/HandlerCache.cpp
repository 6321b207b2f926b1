#include "Foundation/Lua/HandlerCache.h"

#include "Foundation/Lua/LuaChunkFormat.h"

#include <lua.hpp>

#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace QOR::Lua {
namespace {

// More distinct handler codes than a game holds at once; past it the cache starts afresh, so that
// codes of objects long gone do not pile up.
constexpr size_t kMaxEntries = 16384;

struct Entry {
    std::string code;  // the code the function was loaded from
    int reference = LUA_NOREF;
};

struct Cache {
    std::unordered_map<const char*, Entry> entries;
};

bool caching = true;

// The one state whose cache was looked up last, to spare the registry lookup on every call.
lua_State* lastState = nullptr;
Cache* lastCache = nullptr;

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
    if (cache == lastCache) {
        lastState = nullptr;
        lastCache = nullptr;
    }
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
        lua_rawsetp(state, LUA_REGISTRYINDEX, &kRegistryKey);
    }
    if (cache != nullptr) {
        lastState = state;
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

bool PushLoadedHandler(lua_State* state, std::string_view code)
{
    if (!caching)
        return false;
    Cache* cache = CacheOf(state, false);
    if (cache == nullptr)
        return false;
    const auto found = cache->entries.find(code.data());
    if (found == cache->entries.end() || found->second.code.size() != code.size() ||
        (!code.empty() && std::memcmp(found->second.code.data(), code.data(), code.size()) != 0))
        return false;
    lua_rawgeti(state, LUA_REGISTRYINDEX, found->second.reference);
    // Only a Lua function is ever kept; anything else there is not the cache's.
    if (lua_type(state, -1) != LUA_TFUNCTION || lua_iscfunction(state, -1)) {
        lua_pop(state, 1);
        return false;
    }
    return true;
}

void KeepLoadedHandler(lua_State* state, std::string_view code)
{
    if (!caching || !SameForEveryLoad(state) || MayAssignUpvalues(code))
        return;
    Cache* cache = CacheOf(state, true);
    if (cache->entries.size() >= kMaxEntries) {
        for (auto& [address, entry] : cache->entries)
            luaL_unref(state, LUA_REGISTRYINDEX, entry.reference);
        cache->entries.clear();
    }
    Entry& entry = cache->entries[code.data()];
    luaL_unref(state, LUA_REGISTRYINDEX, entry.reference);
    entry.code = std::string(code);
    lua_pushvalue(state, -1);
    entry.reference = luaL_ref(state, LUA_REGISTRYINDEX);
}

void SetHandlerCaching(bool on)
{
    caching = on;
}

} // namespace QOR::Lua
