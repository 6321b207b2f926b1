#pragma once

#include <lua.hpp>

namespace QOR::Scripting {

// The script table "Achievement": functions on the Game's achievements, argument 1 being one as
// light userdata or its name. Ended by a row with a null name.
extern const luaL_Reg kAchievementFunctions[];

} // namespace QOR::Scripting
