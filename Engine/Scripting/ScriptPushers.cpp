#include "Scripting/ScriptPushers.h"

namespace QOR::Scripting {

void PushFinger(lua_State* state, const TouchFinger& finger)
{
    LuaStackGuard guard(state, 1);
    lua_createtable(state, 4, 0);
    const double values[4] = {double(finger.id), finger.x, finger.y, finger.pressure};
    for (int i = 0; i < 4; ++i) {
        lua_pushnumber(state, values[i]);
        lua_rawseti(state, -2, i + 1);
    }
}

void PushObjectPair(lua_State* state, void* a, void* b)
{
    LuaStackGuard guard(state, 1);
    lua_createtable(state, 2, 0);
    Lua::PushObject(state, a);
    lua_rawseti(state, -2, 1);
    Lua::PushObject(state, b);
    lua_rawseti(state, -2, 2);
}

} // namespace QOR::Scripting
