#pragma once

#include "Foundation/Lua/LuaChunkLoader.h"

#include <lua.hpp>

#include <cstdlib>
#include <string_view>

namespace QOR::LuaTest {

// A Lua state for running code nobody vouches for, in tests and fuzz targets: its memory is
// bounded, so runaway allocation ends in Lua's memory error; its instructions are counted, so a
// loop without end ends in an error; and it has no debug library, which rewrites registers by
// design whatever the bytes. Its loaders check bytecode as the main state's do.
class LuaSandbox {
public:
    explicit LuaSandbox(size_t memoryLimit = 32u << 20) : limit_(memoryLimit)
    {
        state_ = lua_newstate(Allocate, this);
        if (state_ == nullptr)
            std::abort();
        const luaL_Reg libraries[] = {{"_G", luaopen_base}, {LUA_TABLIBNAME, luaopen_table},
            {LUA_STRLIBNAME, luaopen_string}, {LUA_MATHLIBNAME, luaopen_math},
            {LUA_COLIBNAME, luaopen_coroutine}, {LUA_BITLIBNAME, luaopen_bit32}};
        for (const luaL_Reg& library : libraries) {
            luaL_requiref(state_, library.name, library.func, 1);
            lua_pop(state_, 1);
        }
        GuardChunkLoaders(state_);
        // Nothing that writes to the terminal or reads files.
        for (const char* name : {"print", "dofile", "loadfile"}) {
            lua_pushnil(state_);
            lua_setglobal(state_, name);
        }
        lua_sethook(state_, StopRunaway, LUA_MASKCOUNT, kInstructionBudget);
    }
    ~LuaSandbox() { lua_close(state_); }
    LuaSandbox(const LuaSandbox&) = delete;
    LuaSandbox& operator=(const LuaSandbox&) = delete;

    lua_State* State() const { return state_; }

    // Loads a precompiled chunk through the engine's loader and, when it loads, calls it as an
    // event calls a handler, then calls what it returns, if that is a Lua function. Errors while
    // running are expected; false only when the chunk did not load (its message is left on top).
    bool LoadAndRun(std::string_view chunk)
    {
        lua_settop(state_, 0);
        if (LoadLuaChunk(state_, chunk, "=sandboxed", false) != LUA_OK)
            return false;
        lua_pushnil(state_);
        lua_pushnumber(state_, 3);
        if (lua_pcall(state_, 2, 1, 0) == LUA_OK && lua_isfunction(state_, -1) && !lua_iscfunction(state_, -1))
            lua_pcall(state_, 0, 0, 0);
        lua_settop(state_, 0);
        return true;
    }

private:
    static constexpr int kInstructionBudget = 200000;

    static void* Allocate(void* self, void* block, size_t oldSize, size_t newSize)
    {
        auto* sandbox = static_cast<LuaSandbox*>(self);
        if (block == nullptr)
            oldSize = 0; // Lua passes the object's type here
        if (newSize == 0) {
            std::free(block);
            sandbox->used_ -= oldSize;
            return nullptr;
        }
        if (newSize > oldSize && sandbox->used_ + (newSize - oldSize) > sandbox->limit_)
            return nullptr;
        void* grown = std::realloc(block, newSize);
        if (grown != nullptr)
            sandbox->used_ = sandbox->used_ - oldSize + newSize;
        return grown;
    }

    static void StopRunaway(lua_State* state, lua_Debug*) { luaL_error(state, "instruction budget spent"); }

    lua_State* state_ = nullptr;
    size_t used_ = 0;
    size_t limit_;
};

} // namespace QOR::LuaTest
