#pragma once

struct lua_State;

namespace QOR {

// Gives the state's string, table, coroutine and base libraries versions of their functions whose
// work a budget can count (LuaScriptWatch.h). Lua's hook counts instructions, and a library call is
// one instruction however long it runs: string.rep of an empty string two billion times, a pattern
// that backtracks over a long subject, a sort of long strings, a table shifted one element at a
// time. Under a bounded budget each charges its work before doing it (an upper bound where the
// exact figure is not known beforehand), or does the work itself and charges as it goes; GC
// settings that would make every allocation collect the whole heap are refused. Under no budget
// they call the library's own functions in the same frame, so that the game's scripts, their
// results and their error messages are as Lua made them. Call once the libraries are opened,
// before any script runs.
void ChargeLibraryWork(lua_State* state);

} // namespace QOR
