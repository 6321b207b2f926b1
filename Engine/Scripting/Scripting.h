#pragma once

// The scripting module: the script interface of the engine, the Lua function tables bound to engine
// operations through argument-checking invokers, the pushers of engine values, the enumeration
// tables, and the start and stop of scripting. Only Lua-facing code lives here. Main thread only.

namespace QOR {

// Scripting start, once at application start: the main Lua state as the game runs it
// ("data/global.lua", "CreateMeta"), the global "GetTypeableType", the function and enumeration
// tables, and the "Config" table applied to the configuration variables once more. Returns false
// when the main state could not be made.
bool StartScripting();
// Closes the main state, then empties the object registry; the objects themselves stay.
void StopScripting();

} // namespace QOR
