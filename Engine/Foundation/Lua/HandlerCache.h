#pragma once

#include <string_view>

struct lua_State;

namespace QOR::Lua {

// Handler functions already loaded into a Lua state, so that a handler called every frame is loaded
// once. A function is kept only when loading its code again could not give a function that behaves
// otherwise: when it has no upvalue, or its one upvalue is the globals table (which stays the same
// table for the life of the state), and no function of its code assigns an upvalue. Anything else
// (more upvalues, or an upvalue assigned, which each fresh load would reset) is loaded anew on every
// call, as is code that failed to load.
//
// The cache lives in the state's registry and goes with the state. It is keyed by the address of
// the code and checked against a copy of the code, so code freed and replaced at the same address is
// never taken for the old. Main thread only, as every Lua state.

// Pushes the function loaded earlier from exactly this code and returns true; false (nothing
// pushed) when there is none.
bool PushLoadedHandler(lua_State* state, std::string_view code);
// Keeps the function on the top of the stack, just loaded from this code, when it qualifies.
void KeepLoadedHandler(lua_State* state, std::string_view code);

// On by default; tests compare handlers run both ways.
void SetHandlerCaching(bool on);

} // namespace QOR::Lua
