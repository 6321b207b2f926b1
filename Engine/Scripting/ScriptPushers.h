#pragma once

// Pushers of the result kinds that only the script function tables give: object pairs, touch
// fingers and vectors turned into Lua array tables. The generic pushers (numbers, points, colours,
// strings, bit strings, Property values, objects) are in Foundation/Lua.

#include "Foundation/Lua/LuaArgs.h"
#include "Foundation/Lua/LuaObjectArgs.h"

#include <lua.hpp>

#include <cstdint>

namespace QOR::Scripting {

// One touch on the screen as the event pump reports it.
struct TouchFinger {
    int64_t id = 0;
    float x = 0.0f;
    float y = 0.0f;
    float pressure = 0.0f;
};

// A new table {id, x, y, pressure}.
void PushFinger(lua_State* state, const TouchFinger& finger);
// A new table {[1] = a, [2] = b}, each a light userdata, or nil for none.
void PushObjectPair(lua_State* state, void* a, void* b);

} // namespace QOR::Scripting
