#pragma once

namespace QOR {

// Scripting start, once at application start: the main Lua state as the game runs it
// ("data/global.lua", "CreateMeta"), the global "GetTypeableType", the function and enumeration
// tables, and the "Config" table applied to the configuration variables once more. Returns false
// when the main state could not be made.
bool StartScripting();
// Closes the main state, then empties the object registry; the objects themselves stay.
void StopScripting();

} // namespace QOR
