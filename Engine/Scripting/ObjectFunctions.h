#pragma once

#include <lua.hpp>

namespace QOR::Scripting {

// The script table "Object": functions on scene objects, the object being argument 1. Ended by a
// row with a null name.
extern const luaL_Reg kObjectFunctions[];

} // namespace QOR::Scripting
