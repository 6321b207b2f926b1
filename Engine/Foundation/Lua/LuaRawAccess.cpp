/*
 * Raw reads and writes of table fields and globals, so no metamethod runs; the global versions
 * take the globals table from the registry and pass it to the field versions.
 */
#include "Foundation/Lua/LuaRawAccess.h"

namespace QOR::Lua {

void PushRawGlobal(lua_State* state, const char* name)
{
    lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    PushRawField(state, -1, name);
    lua_remove(state, -2);
}

void SetRawGlobal(lua_State* state, const char* name)
{
    lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    // Puts the globals table below the value, so the value stays on top for SetRawField to pop.
    lua_insert(state, -2);
    SetRawField(state, -2, name);
    lua_pop(state, 1);
}

void PushRawField(lua_State* state, int index, const char* name)
{
    if (!lua_istable(state, index)) {
        lua_pushnil(state);
        return;
    }
    // Made absolute because pushing the key shifts a relative index such as -1.
    index = lua_absindex(state, index);
    lua_pushstring(state, name);
    lua_rawget(state, index);
}

void SetRawField(lua_State* state, int index, const char* name)
{
    if (!lua_istable(state, index)) {
        lua_pop(state, 1);
        return;
    }
    index = lua_absindex(state, index);
    lua_pushstring(state, name);
    lua_insert(state, -2);
    lua_rawset(state, index);
}

} // namespace QOR::Lua
