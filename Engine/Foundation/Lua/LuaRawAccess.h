#pragma once

#include <lua.hpp>

// The engine's own reads and writes of globals and of its tables. Scripts, a saved game's code
// among them, may give the globals table or the engine's tables a metatable whose metamethods raise
// or never end; the engine's own lookups bypass them, since most run outside any protected call,
// where a raise cannot be caught and a loop cannot be stopped.

namespace QOR::Lua {

// Pushes the global `name`.
void PushRawGlobal(lua_State* state, const char* name);
// Sets the global `name` to the value on top, and pops it.
void SetRawGlobal(lua_State* state, const char* name);
// Pushes field `name` of the table at `index` (nil when the value there is not a table).
void PushRawField(lua_State* state, int index, const char* name);
// Sets field `name` of the table at `index` to the value on top, and pops it; nothing is set when
// the value at `index` is not a table.
void SetRawField(lua_State* state, int index, const char* name);

} // namespace QOR::Lua
