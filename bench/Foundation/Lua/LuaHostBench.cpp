#include "Foundation/Lua/LuaHost.h"
#include "Platform/ThreadTime.h"

#include <benchmark/benchmark.h>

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
    int64_t succeeded = 0;
    for (auto _ : run) {
        succeeded += host.RunScriptCode(&object, code) ? 1 : 0;
        lua_settop(host.State(), 0);
    }
    run.SetItemsProcessed(run.iterations());
    run.counters["calls_succeeded"] = double(succeeded);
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
    int64_t succeeded = 0;
    for (auto _ : run) {
        lua_pushvalue(state, 1);
        lua_pushlightuserdata(state, &object);
        lua_pushnil(state);
        succeeded += lua_pcall(state, 2, LUA_MULTRET, 0) == LUA_OK ? 1 : 0;
        lua_settop(state, 1);
    }
    run.SetItemsProcessed(run.iterations());
    run.counters["calls_succeeded"] = double(succeeded);
    CloseMainLuaHost();
}
BENCHMARK(BM_PcallLoadedEmptyHandler);

// The engine's handler call as a frame makes it (the message handler kept at the bottom of the
// stack) beside lua_pcall of the same handler loaded once, in turn, in batches:
// "ratio_to_pcall" is engine time / plain time, each the thread's processor time, which a machine
// busy with other work does not stretch. The calls pass 1, 2, 3, ...; "engine_calls" and
// "pcall_calls" count the calls of each side that succeeded, and when the handler stores its
// argument in the global "seen", only those of batches whose last call left its argument there.
void HandlerCallBesidePcall(benchmark::State& run, const char* source, bool storesArgument)
{
    CreateMainLuaState();
    LuaHost host = MainLuaHost();
    lua_State* state = host.State();
    ScriptCode code;
    host.CompileCodePiece(source, code);
    const StackDumpingHandlerAtBottom messageHandler;
    luaL_dostring(state, source);
    const int plainHandler = lua_gettop(state);
    int object = 0;
    constexpr int kBatch = 1000;
    double engineSeconds = 0.0;
    double plainSeconds = 0.0;
    int64_t engineCalls = 0;
    int64_t plainCalls = 0;
    // Whether the last call of a batch left its argument in "seen".
    const auto lastCallSeen = [state, storesArgument](int argument) {
        if (!storesArgument)
            return true;
        lua_getglobal(state, "seen");
        const bool seen = lua_tonumber(state, -1) == double(argument);
        lua_pop(state, 1);
        return seen;
    };
    for (auto _ : run) {
        int64_t succeeded = 0;
        const uint64_t start = Platform::ThreadCpuTimeNs();
        for (int i = 1; i <= kBatch; ++i) {
            succeeded += host.RunScriptCode(&object, code, [&] { lua_pushnumber(state, i); }) ? 1 : 0;
            lua_settop(state, plainHandler);
        }
        const uint64_t middle = Platform::ThreadCpuTimeNs();
        engineCalls += lastCallSeen(kBatch) ? succeeded : 0;
        lua_pushnil(state);
        lua_setglobal(state, "seen");
        succeeded = 0;
        const uint64_t plainStart = Platform::ThreadCpuTimeNs();
        for (int i = 1; i <= kBatch; ++i) {
            lua_pushvalue(state, plainHandler);
            lua_pushlightuserdata(state, &object);
            lua_pushnumber(state, i);
            succeeded += lua_pcall(state, 2, LUA_MULTRET, 0) == LUA_OK ? 1 : 0;
            lua_settop(state, plainHandler);
        }
        const uint64_t end = Platform::ThreadCpuTimeNs();
        plainCalls += lastCallSeen(kBatch) ? succeeded : 0;
        lua_pushnil(state);
        lua_setglobal(state, "seen");
        engineSeconds += double(middle - start) * 1e-9;
        plainSeconds += double(end - plainStart) * 1e-9;
    }
    const double calls = double(run.iterations()) * kBatch;
    run.counters["engine_ns_per_call"] = engineSeconds * 1e9 / calls;
    run.counters["pcall_ns_per_call"] = plainSeconds * 1e9 / calls;
    run.counters["ratio_to_pcall"] = engineSeconds / plainSeconds;
    run.counters["engine_calls"] = double(engineCalls);
    run.counters["pcall_calls"] = double(plainCalls);
    CloseMainLuaHost();
}

// A handler that reads its argument and sets a global, as handlers do.
void BM_HandlerCallBesidePcall(benchmark::State& run)
{
    HandlerCallBesidePcall(run, "return function(self, arg) seen = arg end", true);
}
BENCHMARK(BM_HandlerCallBesidePcall);

// The empty handler: the engine's own cost of a call, beside the call alone.
void BM_EmptyHandlerCallBesidePcall(benchmark::State& run)
{
    HandlerCallBesidePcall(run, "return function(self, arg) end", false);
}
BENCHMARK(BM_EmptyHandlerCallBesidePcall);

} // namespace
} // namespace QOR
