#pragma once

#include <cstddef>

struct lua_State;

namespace QOR {

// The main state's heap is limited: a script that asks for more than the limit meets Lua's own
// "not enough memory" error in the script call it runs in (a damaged save while a save is read, a
// fatal report in play), long before the machine runs out. Allocations outside script calls (the
// engine's own pushes, unprotected) are never refused, so that Lua never has to give up.
inline constexpr size_t kLuaHeapLimit = size_t(1) << 30;
size_t LuaHeapLimit();
void SetLuaHeapLimit(size_t bytes);

// A new state on the limited heap, whose growth inside script calls is charged to the budget in
// force (LuaScriptWatch.h). Null when no memory is left for the state itself. Main thread only.
lua_State* NewLimitedLuaState();

// Bytes the newest limited state holds now.
size_t LuaHeapInUse();

} // namespace QOR
