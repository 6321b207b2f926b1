#pragma once

struct lua_State;

namespace QOR {

// Saves carry handler code that runs in the main state, and the main state opens the debug library,
// whose functions reach past everything the virtual machine checks. This replaces the ones that do
// with versions that keep every value the machine takes for granted out of a script's hands. None of
// them keeps the library's own function anywhere a script could fetch it back (an upvalue, the
// registry, a stack frame): each does its work itself through the C API.
//
// - getlocal and setlocal: setlocal writes named locals and varargs only, and answers nil, as for a
//   local that does not exist, for every other slot: temporaries, the hidden controls of for loops,
//   a C function's own slots. Names come only from Lua's compiler: precompiled chunks reach the
//   machine stripped of theirs (LuaChunkLoader.h), so a hand-made chunk cannot name a slot. Both
//   refuse the one slot number whose negation overflows (Lua would reach far below the stack).
// - getupvalue, setupvalue and upvalueid see no upvalues in C functions: the library's C closures
//   keep their state there (a string iterator its position), and the engine keeps its own data
//   nowhere else a script could reach. upvaluejoin refuses C functions already, and under a bounded
//   budget (a save's code while the save is read) refuses all: a refused save's changes are put
//   back (LuaStateSnapshot.h), the values of upvalues but not which functions share them.
// - getregistry gives a read-only view: reading "_LOADED" and the like works, but nothing a script
//   does can replace the globals, the reference list or the engine's entries that Lua and the
//   engine read back without checking.
// - sethook is refused: the engine's own hook watches every script (LuaScriptWatch.h), and a Lua
//   hook function runs where no hook can stop it. Calling it with no hook is allowed and does
//   nothing.
// - debug (the interactive prompt) is refused: it waits for lines on the process's standard input.
// - xpcall runs its message handler only for errors of the script's own: a handler called for the
//   error the engine's hook raises runs inside the hook, where nothing could stop it.
// - setmetatable and debug.setmetatable refuse a metatable with a "__gc" field for tables and full
//   userdata: a finalizer runs where no hook can stop it, and its error, raised from whatever engine
//   call happened to collect garbage, could end the process.
void GuardDebugLibrary(lua_State* state);

// Whether the metatable at `index` would make the objects it is set on finalizable.
bool CarriesFinalizer(lua_State* state, int index);

} // namespace QOR
