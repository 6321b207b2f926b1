#include "Foundation/Lua/LuaHost.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace QOR {
namespace {

// A handler call as events run it: load the stripped chunk, push (self, argument), call.
void BM_RunScriptCodeEmptyHandler(benchmark::State& run)
{
    CreateMainLuaState();
    LuaHost host = MainLuaHost();
    ScriptCode code;
    host.CompileCodePiece("return function(self, arg) end", code);
    int object = 0;
    for (auto _ : run) {
        host.RunScriptCode(&object, code);
        lua_settop(host.State(), 0);
    }
    run.SetItemsProcessed(run.iterations());
    CloseMainLuaHost();
}
BENCHMARK(BM_RunScriptCodeEmptyHandler);

// The same call on a function loaded once: the cost of the call alone.
void BM_PcallLoadedEmptyHandler(benchmark::State& run)
{
    CreateMainLuaState();
    lua_State* state = MainLuaHost().State();
    luaL_dostring(state, "return function(self, arg) end");
    int object = 0;
    for (auto _ : run) {
        lua_pushvalue(state, 1);
        lua_pushlightuserdata(state, &object);
        lua_pushnil(state);
        lua_pcall(state, 2, LUA_MULTRET, 0);
        lua_settop(state, 1);
    }
    run.SetItemsProcessed(run.iterations());
    CloseMainLuaHost();
}
BENCHMARK(BM_PcallLoadedEmptyHandler);

// The engine's handler call beside lua_pcall of the same handler loaded once, in turn, in batches:
// "ratio_to_pcall" is engine time / plain time. The handler reads a global and its argument, as
// handlers do.
void BM_HandlerCallBesidePcall(benchmark::State& run)
{
    CreateMainLuaState();
    LuaHost host = MainLuaHost();
    lua_State* state = host.State();
    const char* source = "return function(self, arg) frameTime = arg end";
    ScriptCode code;
    host.CompileCodePiece(source, code);
    luaL_dostring(state, source);
    int object = 0;
    constexpr int kBatch = 1000;
    double engineSeconds = 0.0;
    double plainSeconds = 0.0;
    for (auto _ : run) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) {
            host.RunScriptCode(&object, code, [&] { lua_pushnumber(state, 0.016); });
            lua_settop(state, 1);
        }
        const auto middle = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) {
            lua_pushvalue(state, 1);
            lua_pushlightuserdata(state, &object);
            lua_pushnumber(state, 0.016);
            lua_pcall(state, 2, LUA_MULTRET, 0);
            lua_settop(state, 1);
        }
        const auto end = std::chrono::steady_clock::now();
        engineSeconds += std::chrono::duration<double>(middle - start).count();
        plainSeconds += std::chrono::duration<double>(end - middle).count();
    }
    const double calls = double(run.iterations()) * kBatch;
    run.counters["engine_ns_per_call"] = engineSeconds * 1e9 / calls;
    run.counters["pcall_ns_per_call"] = plainSeconds * 1e9 / calls;
    run.counters["ratio_to_pcall"] = engineSeconds / plainSeconds;
    CloseMainLuaHost();
}
BENCHMARK(BM_HandlerCallBesidePcall);

} // namespace
} // namespace QOR
