/*
 * Reads single fields of the Lua table at the top of the stack without raising Lua errors.
 * PushField pushes the field by raw lookup, or pushes nil when the top is not a table. Each reader
 * then pushes its field, converts it and pops it, so the stack ends as it began.
 */
#include "Social/ConfigFields.h"

#include "Foundation/Lua/LuaArgs.h"

#include <lua.hpp>

namespace QOR::Social::Config {

bool IsTableAtTop(lua_State* state)
{
    return state != nullptr && lua_gettop(state) > 0 && lua_type(state, -1) == LUA_TTABLE;
}

void PushField(lua_State* state, const char* name)
{
    if (!IsTableAtTop(state)) {
        lua_pushnil(state);
        return;
    }
    lua_pushstring(state, name);
    // The pushed key sits above the table, which is now at -2; rawget skips any __index
    // metamethod.
    lua_rawget(state, -2);
}

bool ReadTruth(lua_State* state, const char* name, bool& out)
{
    LuaStackGuard guard(state);
    PushField(state, name);
    const bool present = !lua_isnil(state, -1);
    if (present)
        out = lua_toboolean(state, -1) != 0;
    lua_pop(state, 1);
    return present;
}

bool ReadNumber(lua_State* state, const char* name, double& out)
{
    LuaStackGuard guard(state);
    PushField(state, name);
    int isNumber = 0;
    // isNumber becomes nonzero for a number or for a string that converts, so "42" gives 42; nil
    // or a table leaves it 0.
    const double value = lua_tonumberx(state, -1, &isNumber);
    lua_pop(state, 1);
    if (isNumber == 0)
        return false;
    out = value;
    return true;
}

bool ReadText(lua_State* state, const char* name, std::string& out)
{
    LuaStackGuard guard(state);
    PushField(state, name);
    const int type = lua_type(state, -1);
    // Only these two types pass, because lua_tolstring returns null for any other type.
    const bool text = type == LUA_TSTRING || type == LUA_TNUMBER;
    if (text) {
        // The copy on the stack is converted, never the table's own value.
        size_t length = 0;
        const char* value = lua_tolstring(state, -1, &length);
        out.assign(value, length);
    }
    lua_pop(state, 1);
    return text;
}

} // namespace QOR::Social::Config
