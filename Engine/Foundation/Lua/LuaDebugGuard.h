#pragma once

struct lua_State;

namespace QOR {

// The debug library's setlocal writes any stack slot of a running function, its temporaries and
// the hidden control variables of for loops included. The virtual machine takes those slots'
// types for granted (a table under construction, a loop's numbers): writing another value there
// makes it read and write memory as the wrong type, from plain source as from any bytecode. This
// replaces debug.setlocal with one that writes named local variables (and varargs) only, and
// answers nil, as for a local that does not exist, for every other slot. Saves carry handler code
// that runs in the main state; nothing in them may be able to crash the game.
void GuardDebugLibrary(lua_State* state);

} // namespace QOR
