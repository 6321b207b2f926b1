#include "Foundation/Lua/LuaBytecodeVerifier.h"
#include "Foundation/Lua/LuaChunkLoader.h"
#include "Foundation/Lua/LuaCorpus.h"
#include "Foundation/Lua/LuaHost.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace QOR {
namespace {

using Clock = std::chrono::steady_clock;

// The chunks timed: every handler of the test corpus (stripped, as handlers are kept), and one
// large handler of loops, tables, closures and constants.
std::vector<std::vector<uint8_t>> Chunks(bool large)
{
    CreateMainLuaState();
    LuaHost host = MainLuaHost();
    std::vector<std::vector<uint8_t>> chunks;
    if (!large) {
        for (const char* source : LuaTest::kCorpus) {
            ScriptCode code;
            host.CompileCodePiece(source, code);
            chunks.push_back(code.bytes);
        }
    } else {
        std::string source = "return function(self, arg) local t, s = {}, 0\n";
        for (int i = 0; i < 300; ++i) {
            const std::string n = std::to_string(i);
            source += "for i = 1, " + n + " do s = s + i * " + n + ".5 end\n"
                      "t['k" + n + "'] = {" + n + ", 'v" + n + "', function() return s + " + n + " end}\n"
                      "if s > " + n + " then s = s - 1 elseif arg then s = s + #t end\n";
        }
        source += "return s end";
        ScriptCode code;
        host.CompileCodePiece(source.c_str(), code);
        chunks.push_back(code.bytes);
    }
    CloseMainLuaHost();
    return chunks;
}

// Times the engine's work and lua_load of the same chunks in turn within each iteration, so that
// both see the same machine load; reports nanoseconds per KB of bytecode and their ratio.
template <class Engine>
void RunInTurn(benchmark::State& state, bool large, Engine&& engine)
{
    const std::vector<std::vector<uint8_t>> chunks = Chunks(large);
    size_t bytes = 0;
    for (const auto& chunk : chunks)
        bytes += chunk.size();
    lua_State* plainState = luaL_newstate();
    lua_State* engineState = luaL_newstate();
    double engineSeconds = 0.0;
    double plainSeconds = 0.0;
    int64_t rounds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (const auto& chunk : chunks)
            engine(engineState, std::string_view(reinterpret_cast<const char*>(chunk.data()), chunk.size()));
        const auto middle = Clock::now();
        for (const auto& chunk : chunks) {
            std::string_view remaining(reinterpret_cast<const char*>(chunk.data()), chunk.size());
            lua_load(plainState, LuaCodeReader, &remaining, "plain", "b");
            lua_settop(plainState, 0);
        }
        const auto end = Clock::now();
        engineSeconds += std::chrono::duration<double>(middle - start).count();
        plainSeconds += std::chrono::duration<double>(end - middle).count();
        // lua_load never steps the collector; both states are swept, untimed, now and then.
        if (++rounds % 64 == 0) {
            lua_gc(plainState, LUA_GCCOLLECT, 0);
            lua_gc(engineState, LUA_GCCOLLECT, 0);
        }
    }
    lua_close(plainState);
    lua_close(engineState);
    const double kilobytes = double(state.iterations()) * double(bytes) / 1024.0;
    state.SetBytesProcessed(int64_t(double(state.iterations()) * double(bytes)));
    state.counters["chunk_bytes"] = double(bytes) / double(chunks.size());
    state.counters["engine_ns_per_KB"] = engineSeconds * 1e9 / kilobytes;
    state.counters["plain_load_ns_per_KB"] = plainSeconds * 1e9 / kilobytes;
    state.counters["ratio_to_plain"] = plainSeconds > 0.0 ? engineSeconds / plainSeconds : 0.0;
}

// The proof alone, against lua_load of the same bytes.
void BM_VerifyBesideLuaLoad(benchmark::State& state)
{
    RunInTurn(state, state.range(0) != 0, [](lua_State*, std::string_view chunk) {
        benchmark::DoNotOptimize(VerifyLuaBytecode(chunk));
    });
}
BENCHMARK(BM_VerifyBesideLuaLoad)->ArgName("large")->Arg(0)->Arg(1);

// The engine's load of handler code (proof, then lua_load), against lua_load alone.
void BM_CheckedLoadBesideLuaLoad(benchmark::State& state)
{
    RunInTurn(state, state.range(0) != 0, [](lua_State* engineState, std::string_view chunk) {
        LoadLuaChunk(engineState, chunk, "engine", false);
        lua_settop(engineState, 0);
    });
}
BENCHMARK(BM_CheckedLoadBesideLuaLoad)->ArgName("large")->Arg(0)->Arg(1);

} // namespace
} // namespace QOR
