#include "Foundation/Lua/LuaHost.h"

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

} // namespace
} // namespace QOR
