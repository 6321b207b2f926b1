#pragma once

#include <string_view>

struct lua_State;

namespace QOR {

// The one way the engine hands a chunk to lua_load. A precompiled chunk is loaded only once
// VerifyLuaBytecode has proved it (binary mode), and without its debug information: the local
// names a chunk carries are its own word, and the debug library's setlocal trusts names (see
// LuaDebugGuard.h). Text is compiled only when `allowText` is set (text mode). Like lua_load:
// pushes the function and returns LUA_OK, or pushes the message and returns an error status.
int LoadLuaChunk(lua_State* state, std::string_view chunk, const char* chunkName, bool allowText);

// Decides whether a script may read the file at `path` through loadfile or dofile (`function`
// names which), and says why not with a warning naming the path. Scripts read only the game's own
// files: saves carry code, and the player's other files are not theirs to read.
using ScriptFileGate = bool (*)(const char* function, const char* path);
// The gate of every state's loadfile and dofile; without one, no file is read.
void SetScriptFileGate(ScriptFileGate gate);

// Replaces the base library's load and loadstring with ones that send precompiled chunks through
// LoadLuaChunk, and its loadfile and dofile with ones that read text through the engine's file
// layer, past the gate. Each does its work itself: the library's own functions are kept nowhere,
// so no script can fetch them back and load what the proof refuses.
void GuardChunkLoaders(lua_State* state);

} // namespace QOR
