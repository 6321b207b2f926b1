#pragma once

#include <string_view>

struct lua_State;

namespace QOR {

// The one way the engine hands a chunk to lua_load. A precompiled chunk is loaded only once
// VerifyLuaBytecode has proved it (binary mode); text is compiled only when `allowText` is set
// (text mode). Like lua_load: pushes the function and returns LUA_OK, or pushes the message and
// returns an error status.
int LoadLuaChunk(lua_State* state, std::string_view chunk, const char* chunkName, bool allowText);

// Replaces the base library's load and loadstring of a state with ones that send precompiled chunks
// through the same proof, and its loadfile and dofile with ones that read text only (they read
// files past the engine's file layer, where nothing can be checked first). Saves carry handler code
// that runs in the main state: without this, that code could load any bytecode itself.
void GuardChunkLoaders(lua_State* state);

} // namespace QOR
