#include "Foundation/Lua/LuaChunkLoader.h"

#include "Foundation/Lua/LuaArgs.h"
#include "Foundation/Lua/LuaBytecodeVerifier.h"
#include "Foundation/Lua/LuaChunkFormat.h"

#include <lua.hpp>

#include <cstring>
#include <functional>
#include <string>
#include <unordered_set>

namespace QOR {
namespace {

bool IsPrecompiled(const char* data, size_t size)
{
    return size > 0 && static_cast<unsigned char>(data[0]) == LuaChunk::kSignatureByte;
}

// The name Lua's own loader gives a precompiled chunk in its messages.
const char* ShownChunkName(const char* name)
{
    if (name == nullptr)
        return "?";
    if (name[0] == '@' || name[0] == '=')
        return name + 1;
    if (static_cast<unsigned char>(name[0]) == LuaChunk::kSignatureByte)
        return "binary string";
    return name;
}

// Chunks proved before, kept whole: handlers load every time they run, often every frame, and
// proving the same bytes again each time would cost as much as loading them. A verdict depends on
// the bytes alone, so bytes equal to proved ones need no second proof. One set per thread.
class ProvedChunks {
public:
    bool Contains(std::string_view chunk) const { return chunks_.find(chunk) != chunks_.end(); }
    void Add(std::string_view chunk)
    {
        // Bounded: past it, the set starts again rather than grow with every chunk ever loaded.
        if (bytes_ + chunk.size() > kMaxBytes) {
            chunks_.clear();
            bytes_ = 0;
        }
        if (chunks_.emplace(chunk).second)
            bytes_ += chunk.size();
    }

private:
    static constexpr size_t kMaxBytes = 16u << 20;
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_set<std::string, Hash, std::equal_to<>> chunks_;
    size_t bytes_ = 0;
};

// Pushes the refusal message when the chunk is refused.
bool PushRefusal(lua_State* state, std::string_view chunk, const char* chunkName)
{
    static thread_local ProvedChunks proved;
    if (proved.Contains(chunk))
        return false;
    const LuaBytecodeVerdict verdict = VerifyLuaBytecode(chunk);
    if (verdict.Accepted()) {
        proved.Add(chunk);
        return false;
    }
    char message[256];
    FormatLuaBytecodeRefusal(verdict, ShownChunkName(chunkName), message, sizeof(message));
    lua_pushstring(state, message);
    return true;
}

// Reads a load reader function to its end into one string that replaces it. Like Lua's loader, a
// failing reader makes load return nil and the message: false, with the message pushed.
bool GatherReaderPieces(lua_State* state)
{
    luaL_Buffer buffer;
    luaL_buffinit(state, &buffer);
    for (;;) {
        lua_pushvalue(state, 1);
        if (lua_pcall(state, 0, 1, 0) != LUA_OK)
            return false;
        if (lua_isnil(state, -1)) {
            lua_pop(state, 1);
            break;
        }
        if (!lua_isstring(state, -1)) {
            lua_pushliteral(state, "reader function must return a string");
            return false;
        }
        size_t length = 0;
        lua_tolstring(state, -1, &length);
        if (length == 0) {
            lua_pop(state, 1);
            break;
        }
        luaL_addvalue(&buffer);
    }
    luaL_pushresult(&buffer);
    lua_replace(state, 1);
    return true;
}

// load(chunk [, name [, mode [, env]]]) and loadstring: the library's own function (upvalue 1)
// does the work once a precompiled chunk has been proved.
int CheckedLoad(lua_State* state)
{
    // Arguments are checked here, so that errors name this function as the library's would.
    if (!lua_isstring(state, 1))
        luaL_checktype(state, 1, LUA_TFUNCTION);
    luaL_optstring(state, 2, nullptr);
    luaL_optstring(state, 3, nullptr);
    if (lua_type(state, 1) == LUA_TFUNCTION) {
        // The reader's chunk keeps the name the reader form gives it.
        if (lua_gettop(state) < 2)
            lua_settop(state, 2);
        if (lua_isnil(state, 2)) {
            lua_pushliteral(state, "=(load)");
            lua_replace(state, 2);
        }
        if (!GatherReaderPieces(state)) {
            lua_pushnil(state);
            lua_insert(state, -2);
            return 2;
        }
    }
    if (lua_type(state, 1) == LUA_TSTRING) {
        size_t length = 0;
        const char* chunk = lua_tolstring(state, 1, &length);
        const char* mode = luaL_optstring(state, 3, "bt");
        if (IsPrecompiled(chunk, length) && std::strchr(mode, 'b') != nullptr) {
            const char* name = luaL_optstring(state, 2, chunk);
            lua_pushnil(state);
            if (PushRefusal(state, {chunk, length}, name))
                return 2;
            lua_pop(state, 1);
        }
    }
    const int arguments = lua_gettop(state);
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_call(state, arguments, LUA_MULTRET);
    return lua_gettop(state);
}

// loadfile(name [, mode [, env]]) with text only.
int TextLoadFile(lua_State* state)
{
    luaL_optstring(state, 1, nullptr);
    const char* mode = luaL_optstring(state, 2, "bt");
    if (lua_gettop(state) < 2)
        lua_settop(state, 2);
    lua_pushstring(state, std::strchr(mode, 't') != nullptr ? "t" : "");
    lua_replace(state, 2);
    const int arguments = lua_gettop(state);
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_call(state, arguments, LUA_MULTRET);
    return lua_gettop(state);
}

int DoFileResults(lua_State* state)
{
    return lua_gettop(state) - 1;
}

// dofile([name]) with text only; like the library's, it may yield through the file's chunk.
int TextDoFile(lua_State* state)
{
    const char* name = luaL_optstring(state, 1, nullptr);
    lua_settop(state, 1);
    if (luaL_loadfilex(state, name, "t") != LUA_OK)
        return lua_error(state);
    lua_callk(state, 0, LUA_MULTRET, 0, DoFileResults);
    return DoFileResults(state);
}

} // namespace

int LoadLuaChunk(lua_State* state, std::string_view chunk, const char* chunkName, bool allowText)
{
    // In binary mode Lua refuses text before parsing any of it.
    if (!IsPrecompiled(chunk.data(), chunk.size()))
        return luaL_loadbufferx(state, chunk.data(), chunk.size(), chunkName, allowText ? "t" : "b");
    if (PushRefusal(state, chunk, chunkName))
        return LUA_ERRSYNTAX;
    return luaL_loadbufferx(state, chunk.data(), chunk.size(), chunkName, "b");
}

void GuardChunkLoaders(lua_State* state)
{
    LuaStackGuard guard(state);
    lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    const luaL_Reg wrapped[] = {{"load", CheckedLoad}, {"loadstring", CheckedLoad}, {"loadfile", TextLoadFile}};
    for (const luaL_Reg& entry : wrapped) {
        lua_getfield(state, -1, entry.name);
        if (lua_iscfunction(state, -1)) {
            lua_pushcclosure(state, entry.func, 1);
            lua_setfield(state, -2, entry.name);
        } else {
            lua_pop(state, 1);
        }
    }
    lua_getfield(state, -1, "dofile");
    const bool hasDoFile = lua_iscfunction(state, -1);
    lua_pop(state, 1);
    if (hasDoFile) {
        lua_pushcfunction(state, TextDoFile);
        lua_setfield(state, -2, "dofile");
    }
    lua_pop(state, 1);
}

} // namespace QOR
