#pragma once

namespace QOR::Lua {

// Gives the main state's scripts the "Scriptable" function table, then the engine's enumeration
// tables: globals of named numbers, "PauseType" (NoPause, PauseSelf, ...) and the others, each
// replacing whatever its global held. Scripts name engine values through them, never by number.
void RegisterEnumerations();

} // namespace QOR::Lua
