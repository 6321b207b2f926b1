#include "Foundation/Lua/LuaDebugGuard.h"

#include "Foundation/Lua/LuaArgs.h"

#include <lua.hpp>

#include <cstring>

namespace QOR {
namespace {

// Slots Lua names itself: temporaries "(*temporary)" and loop controls "(for index)" and the like.
// Varargs "(*vararg)" are plain values the machine assumes nothing about.
bool IsHiddenSlot(const char* name)
{
    return name[0] == '(' && std::strcmp(name, "(*vararg)") != 0;
}

// debug.setlocal([thread,] level, local, value), refusing hidden slots; the library's function is
// upvalue 1.
int GuardedSetLocal(lua_State* state)
{
    int first = 1;
    lua_State* thread = state;
    if (lua_type(state, 1) == LUA_TTHREAD) {
        thread = lua_tothread(state, 1);
        first = 2;
    }
    const int level = luaL_checkint(state, first);
    const int slot = luaL_checkint(state, first + 1);
    lua_Debug frame;
    if (lua_getstack(thread, level, &frame) != 0) {
        if (!lua_checkstack(thread, 1))
            return luaL_error(state, "stack overflow");
        const char* name = lua_getlocal(thread, &frame, slot);
        if (name != nullptr) {
            lua_pop(thread, 1);
            if (IsHiddenSlot(name)) {
                lua_pushnil(state);
                return 1;
            }
        }
    }
    // Everything else, errors included, is the library's own answer. Called from here, it sees
    // this function as one more level on this thread's stack.
    if (thread == state) {
        lua_pushinteger(state, level + 1);
        lua_replace(state, first);
    }
    const int arguments = lua_gettop(state);
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_call(state, arguments, LUA_MULTRET);
    return lua_gettop(state);
}

} // namespace

void GuardDebugLibrary(lua_State* state)
{
    LuaStackGuard guard(state);
    lua_getglobal(state, LUA_DBLIBNAME);
    if (!lua_istable(state, -1)) {
        lua_pop(state, 1);
        return;
    }
    lua_getfield(state, -1, "setlocal");
    if (lua_iscfunction(state, -1)) {
        lua_pushcclosure(state, GuardedSetLocal, 1);
        lua_setfield(state, -2, "setlocal");
    } else {
        lua_pop(state, 1);
    }
    lua_pop(state, 1);
}

} // namespace QOR
