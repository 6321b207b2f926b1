#include "Foundation/Lua/LuaDebugGuard.h"

#include "Foundation/Lua/HandlerCache.h"
#include "Foundation/Lua/LuaArgs.h"
#include "Foundation/Lua/LuaScriptWatch.h"

#include <lua.hpp>

#include <climits>
#include <cstring>

namespace QOR {
namespace {

// Slots Lua names itself: temporaries "(*temporary)" and loop controls "(for index)" and the like.
// Varargs "(*vararg)" are plain values the machine assumes nothing about.
bool IsHiddenSlot(const char* name)
{
    return name[0] == '(' && std::strcmp(name, "(*vararg)") != 0;
}

// Lua reaches varargs by negating a negative slot number; the smallest int stays negative and
// points far below the stack.
bool ReachableSlot(int slot)
{
    return slot != INT_MIN;
}

// The optional thread argument of the debug functions: the thread, and in `first` the index of the
// argument after it.
lua_State* ThreadArgument(lua_State* state, int& first)
{
    if (lua_type(state, 1) == LUA_TTHREAD) {
        first = 2;
        return lua_tothread(state, 1);
    }
    first = 1;
    return state;
}

void EnsureRoom(lua_State* state, lua_State* thread)
{
    if (state != thread && !lua_checkstack(thread, 1))
        luaL_error(state, "stack overflow");
}

// debug.getlocal([thread,] level or function, local)
int GuardedGetLocal(lua_State* state)
{
    int first = 1;
    lua_State* thread = ThreadArgument(state, first);
    const int slot = luaL_checkint(state, first + 1);
    if (lua_isfunction(state, first)) {
        // Parameter names of a function that is not running: no value is touched.
        lua_pushvalue(state, first);
        lua_pushstring(state, lua_getlocal(state, nullptr, slot));
        return 1;
    }
    lua_Debug frame;
    if (lua_getstack(thread, luaL_checkint(state, first), &frame) == 0)
        return luaL_argerror(state, first, "level out of range");
    if (!ReachableSlot(slot)) {
        lua_pushnil(state);
        return 1;
    }
    EnsureRoom(state, thread);
    const char* name = lua_getlocal(thread, &frame, slot);
    if (name == nullptr) {
        lua_pushnil(state);
        return 1;
    }
    lua_xmove(thread, state, 1);
    lua_pushstring(state, name);
    lua_insert(state, -2);
    return 2;
}

// debug.setlocal([thread,] level, local, value), refusing hidden slots.
int GuardedSetLocal(lua_State* state)
{
    int first = 1;
    lua_State* thread = ThreadArgument(state, first);
    lua_Debug frame;
    if (lua_getstack(thread, luaL_checkint(state, first), &frame) == 0)
        return luaL_argerror(state, first, "level out of range");
    luaL_checkany(state, first + 2);
    lua_settop(state, first + 2);
    const int slot = luaL_checkint(state, first + 1);
    if (!ReachableSlot(slot)) {
        lua_pushnil(state);
        return 1;
    }
    EnsureRoom(state, thread);
    const char* name = lua_getlocal(thread, &frame, slot);
    if (name == nullptr || IsHiddenSlot(name)) {
        if (name != nullptr)
            lua_pop(thread, 1);
        lua_pushnil(state);
        return 1;
    }
    lua_pop(thread, 1);
    lua_xmove(state, thread, 1);
    lua_pushstring(state, lua_setlocal(thread, &frame, slot));
    return 1;
}

// debug.getupvalue(f, n): a C function shows no upvalue.
int GuardedGetUpvalue(lua_State* state)
{
    const int index = luaL_checkint(state, 2);
    luaL_checktype(state, 1, LUA_TFUNCTION);
    if (lua_iscfunction(state, 1))
        return 0;
    const char* name = lua_getupvalue(state, 1, index);
    if (name == nullptr)
        return 0;
    lua_pushstring(state, name);
    lua_insert(state, -2);
    return 2;
}

// debug.setupvalue(f, n, value): a C function has no upvalue to set.
int GuardedSetUpvalue(lua_State* state)
{
    luaL_checkany(state, 3);
    const int index = luaL_checkint(state, 2);
    luaL_checktype(state, 1, LUA_TFUNCTION);
    if (lua_iscfunction(state, 1))
        return 0;
    const char* name = lua_setupvalue(state, 1, index);
    if (name == nullptr)
        return 0;
    // A handler kept loaded would carry the value into its next call.
    Lua::ForgetLoadedHandler(state, 1);
    lua_pushstring(state, name);
    return 1;
}

// The upvalue index argument `indexArgument` of the function argument `functionArgument`, checked
// as the library checks it.
int UpvalueIndexArgument(lua_State* state, int functionArgument, int indexArgument)
{
    const int index = luaL_checkint(state, indexArgument);
    luaL_checktype(state, functionArgument, LUA_TFUNCTION);
    lua_Debug info;
    lua_pushvalue(state, functionArgument);
    lua_getinfo(state, ">u", &info);
    luaL_argcheck(state, 1 <= index && index <= info.nups, indexArgument, "invalid upvalue index");
    return index;
}

// debug.upvalueid(f, n): the address would name a C closure's own slot.
int GuardedUpvalueId(lua_State* state)
{
    const int index = luaL_checkint(state, 2);
    luaL_checktype(state, 1, LUA_TFUNCTION);
    lua_Debug info;
    lua_pushvalue(state, 1);
    lua_getinfo(state, ">u", &info);
    luaL_argcheck(state, !lua_iscfunction(state, 1) && 1 <= index && index <= info.nups, 2, "invalid upvalue index");
    lua_pushlightuserdata(state, lua_upvalueid(state, 1, index));
    return 1;
}

// debug.upvaluejoin(f1, n1, f2, n2) as the library does it, and refused to a saved game's code while
// the save is read: what that code changes is put back when the save is refused (LuaStateSnapshot.h),
// an upvalue's value but not which functions share it. A handler kept loaded would carry the joined
// upvalue into its next call.
int GuardedUpvalueJoin(lua_State* state)
{
    const int first = UpvalueIndexArgument(state, 1, 2);
    const int second = UpvalueIndexArgument(state, 3, 4);
    luaL_argcheck(state, !lua_iscfunction(state, 1), 1, "Lua function expected");
    luaL_argcheck(state, !lua_iscfunction(state, 3), 3, "Lua function expected");
    if (ScriptBudgetBounded())
        return luaL_error(state, "debug.upvaluejoin is not available to a saved game's code");
    lua_upvaluejoin(state, 1, first, 3, second);
    Lua::ForgetLoadedHandler(state, 1);
    return 0;
}

// --- the registry, read only ------------------------------------------------------------------------

// Scripts see the registry's named entries and its two fixed slots; the reference slots and the
// engine's private entries (keyed by addresses) stay out of sight.
bool IsVisibleRegistryKey(lua_State* state, int index)
{
    switch (lua_type(state, index)) {
    case LUA_TSTRING: return true;
    case LUA_TNUMBER: {
        const lua_Number key = lua_tonumber(state, index);
        return key == LUA_RIDX_MAINTHREAD || key == LUA_RIDX_GLOBALS;
    }
    default: return false;
    }
}

// view[key]
int RegistryViewIndex(lua_State* state)
{
    lua_settop(state, 2);
    if (!IsVisibleRegistryKey(state, 2)) {
        lua_pushnil(state);
        return 1;
    }
    lua_rawget(state, LUA_REGISTRYINDEX);
    return 1;
}

int RegistryViewAssign(lua_State* state)
{
    return luaL_error(state, "the registry is read-only to scripts");
}

// next(view, key) over the visible entries.
int RegistryViewNext(lua_State* state)
{
    lua_settop(state, 2);
    for (;;) {
        if (lua_next(state, LUA_REGISTRYINDEX) == 0) {
            lua_pushnil(state);
            return 1;
        }
        if (IsVisibleRegistryKey(state, -2))
            return 2;
        lua_pop(state, 1);
    }
}

// pairs(view)
int RegistryViewPairs(lua_State* state)
{
    lua_pushcfunction(state, RegistryViewNext);
    lua_pushvalue(state, 1);
    lua_pushnil(state);
    return 3;
}

// debug.getregistry(): a new view each time, so that nothing a script does to one reaches another.
int GuardedGetRegistry(lua_State* state)
{
    lua_newtable(state);
    lua_createtable(state, 0, 4);
    const luaL_Reg metamethods[] = {
        {"__index", RegistryViewIndex}, {"__newindex", RegistryViewAssign}, {"__pairs", RegistryViewPairs}, {nullptr, nullptr}};
    luaL_setfuncs(state, metamethods, 0);
    lua_pushliteral(state, "registry");
    lua_setfield(state, -2, "__metatable");
    lua_setmetatable(state, -2);
    return 1;
}

// --- hooks and finalizers ---------------------------------------------------------------------------

// debug.sethook([thread,] [hook, mask [, count]])
int RefusedSetHook(lua_State* state)
{
    int first = 1;
    ThreadArgument(state, first);
    if (lua_isnoneornil(state, first))
        return 0; // no hook of the script's to remove
    return luaL_error(state, "debug.sethook is not available to the game's scripts");
}

// debug.debug(): Lua's prompt reads lines from the process's standard input and runs them. Started
// from a terminal, a save's code calling it would hold the game waiting for a line, where no
// budget can stop it.
int RefusedDebug(lua_State* state)
{
    return luaL_error(state, "debug.debug is not available to the game's scripts");
}

void RefuseFinalizer(lua_State* state, int object, int metatable)
{
    const int type = lua_type(state, object);
    if ((type == LUA_TTABLE || type == LUA_TUSERDATA) && CarriesFinalizer(state, metatable))
        luaL_error(state, "metatables with a __gc field are not available to the game's scripts");
}

// setmetatable(table, metatable)
int GuardedSetMetatable(lua_State* state)
{
    const int type = lua_type(state, 2);
    luaL_checktype(state, 1, LUA_TTABLE);
    luaL_argcheck(state, type == LUA_TNIL || type == LUA_TTABLE, 2, "nil or table expected");
    if (luaL_getmetafield(state, 1, "__metatable"))
        return luaL_error(state, "cannot change a protected metatable");
    RefuseFinalizer(state, 1, 2);
    lua_settop(state, 2);
    lua_setmetatable(state, 1);
    return 1;
}

// debug.setmetatable(value, metatable)
int GuardedDebugSetMetatable(lua_State* state)
{
    const int type = lua_type(state, 2);
    luaL_argcheck(state, type == LUA_TNIL || type == LUA_TTABLE, 2, "nil or table expected");
    RefuseFinalizer(state, 1, 2);
    lua_settop(state, 2);
    lua_setmetatable(state, 1);
    return 1;
}

// --- xpcall -------------------------------------------------------------------------------------------

// A message handler runs where the error was raised. When the engine's hook raised it (a spent
// budget, a quit), that is inside the hook, where no hook runs: a handler that loops could not be
// stopped. The script's handler is skipped then, and the message goes on as it is.
int WatchedMessageHandler(lua_State* state)
{
    if (ScriptStoppedByWatch())
        return 1;
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_call(state, lua_gettop(state) - 1, 1);
    return 1;
}

int FinishProtectedCall(lua_State* state, bool succeeded)
{
    if (!lua_checkstack(state, 1)) {
        lua_settop(state, 0);
        lua_pushboolean(state, 0);
        lua_pushliteral(state, "stack overflow");
        return 2;
    }
    lua_pushboolean(state, succeeded);
    lua_replace(state, 1);
    return lua_gettop(state);
}

int ContinueProtectedCall(lua_State* state)
{
    return FinishProtectedCall(state, lua_getctx(state, nullptr) == LUA_YIELD);
}

// xpcall(f, handler, ...)
int GuardedXpcall(lua_State* state)
{
    const int count = lua_gettop(state);
    luaL_argcheck(state, count >= 2, 2, "value expected");
    lua_pushvalue(state, 2);
    lua_pushcclosure(state, WatchedMessageHandler, 1);
    lua_pushvalue(state, 1);
    lua_replace(state, 2);
    lua_replace(state, 1);
    const int status = lua_pcallk(state, count - 2, LUA_MULTRET, 1, 0, ContinueProtectedCall);
    return FinishProtectedCall(state, status == LUA_OK);
}

} // namespace

bool CarriesFinalizer(lua_State* state, int index)
{
    if (!lua_istable(state, index))
        return false;
    index = lua_absindex(state, index);
    lua_pushliteral(state, "__gc");
    lua_rawget(state, index);
    const bool present = !lua_isnil(state, -1);
    lua_pop(state, 1);
    return present;
}

void GuardDebugLibrary(lua_State* state)
{
    LuaStackGuard guard(state);
    lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    const luaL_Reg base[] = {{"setmetatable", GuardedSetMetatable}, {"xpcall", GuardedXpcall}};
    for (const luaL_Reg& entry : base) {
        lua_getfield(state, -1, entry.name);
        const bool present = lua_iscfunction(state, -1);
        lua_pop(state, 1);
        if (present) {
            lua_pushcfunction(state, entry.func);
            lua_setfield(state, -2, entry.name);
        }
    }
    lua_getfield(state, -1, LUA_DBLIBNAME);
    if (lua_istable(state, -1)) {
        const luaL_Reg guarded[] = {{"getlocal", GuardedGetLocal}, {"setlocal", GuardedSetLocal},
            {"getupvalue", GuardedGetUpvalue}, {"setupvalue", GuardedSetUpvalue}, {"upvalueid", GuardedUpvalueId},
            {"upvaluejoin", GuardedUpvalueJoin},
            {"getregistry", GuardedGetRegistry}, {"sethook", RefusedSetHook}, {"debug", RefusedDebug},
            {"setmetatable", GuardedDebugSetMetatable}, {nullptr, nullptr}};
        luaL_setfuncs(state, guarded, 0);
    }
    lua_pop(state, 2);
}

} // namespace QOR
