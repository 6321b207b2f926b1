#pragma once

// The Lua test corpus compiled as the engine compiles handlers, and the verifier's hand-made chunks,
// for the seeds of the targets that read bytecode.

#include "Foundation/Lua/LuaCorpus.h"
#include "Foundation/Lua/LuaCraftedChunks.h"
#include "Foundation/Lua/LuaHost.h"
#include "FuzzSupport.h"

#include <utility>
#include <vector>

namespace QOR::Fuzz {

// Each handler stripped, and with `withDebugInformation` each whole chunk as Lua dumps it too.
inline std::vector<Bytes> CompiledLuaCorpus(bool withDebugInformation)
{
    std::vector<Bytes> chunks;
    CreateMainLuaState();
    LuaHost host = MainLuaHost();
    for (const char* source : LuaTest::kCorpus) {
        ScriptCode code;
        host.CompileCodePiece(source, code);
        chunks.push_back(code.bytes);
        if (!withDebugInformation)
            continue;
        luaL_loadstring(host.State(), source);
        Bytes full;
        lua_dump(host.State(), LuaCodeWriter, &full);
        lua_settop(host.State(), 0);
        chunks.push_back(full);
    }
    CloseMainLuaHost();
    return chunks;
}

// The accepted hand-made chunk first, then one of each kind the verifier refuses, each a small
// change to it: a target that keeps what it proved meets a changed chunk after the accepted one.
inline std::vector<Bytes> CraftedLuaChunks()
{
    std::vector<Bytes> chunks = {LuaTest::WriteChunk(LuaTest::Baseline())};
    for (Bytes& chunk : LuaTest::CraftedRefusedChunks())
        chunks.push_back(std::move(chunk));
    return chunks;
}

} // namespace QOR::Fuzz
