#pragma once

#include <lua.hpp>

namespace QOR::Scripting {

// The script table "Game": functions on the Game (the table's element 1, its light userdata or
// "/") and the game-wide services it holds. Ended by a row with a null name.
extern const luaL_Reg kGameFunctions[];

} // namespace QOR::Scripting
