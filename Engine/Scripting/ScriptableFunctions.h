#pragma once

#include <lua.hpp>

namespace QOR::Scripting {

// The script table "Scriptable": functions on any scriptable object (an Object, a Scene or the
// Game), the object being argument 1. Ended by a row with a null name.
extern const luaL_Reg kScriptableFunctions[];

} // namespace QOR::Scripting
