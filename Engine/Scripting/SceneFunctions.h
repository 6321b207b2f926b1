#pragma once

#include <lua.hpp>

namespace QOR::Scripting {

// The script table "Scene": functions on scenes, the Game included, the scene being argument 1.
// Ended by a row with a null name.
extern const luaL_Reg kSceneFunctions[];

} // namespace QOR::Scripting
