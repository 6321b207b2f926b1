#pragma once

#include <lua.hpp>

namespace QOR::Scripting {

// The script table "TaskList": functions on the entries of the Game's task list, argument 1 being a
// node (or, for the entry functions, a hint too) as light userdata or its path of IDs. Ended by a
// row with a null name.
extern const luaL_Reg kTaskListFunctions[];

} // namespace QOR::Scripting
