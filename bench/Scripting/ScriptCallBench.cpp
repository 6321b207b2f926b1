#include "Foundation/Lua/LuaHost.h"
#include "Objects/Object.h"
#include "Scripting/ScriptableFunctions.h"
#include "Scripting/TimedCall.h"

#include <benchmark/benchmark.h>

#include <string>

namespace QOR {
namespace {

// The plain limit: the same operations as bare C functions registered with lua_register, reading
// their arguments with the Lua API alone and trusting them.
int PlainGetTimer(lua_State* state)
{
    auto* object = static_cast<Scriptable*>(lua_touserdata(state, 1));
    lua_pushnumber(state, object->GetTimer(int(lua_tointeger(state, 2))));
    return 1;
}

int PlainGetName(lua_State* state)
{
    auto* object = static_cast<Scriptable*>(lua_touserdata(state, 1));
    const std::string& name = object->GetName();
    lua_pushlstring(state, name.data(), name.size());
    return 1;
}

// Calls per Lua loop.
constexpr int kCalls = 10000;

void CompareWithPlain(benchmark::State& run, const char* engineFunction, const char* plainFunction, const char* arguments)
{
    CreateMainLuaState();
    lua_State* state = MainLuaHost().State();
    Object object;
    object.SetName("Lamp");
    object.SetTimer(3, 1.5);
    lua_newtable(state);
    lua_setglobal(state, "Scriptable");
    MainLuaHost().RegisterFunctions("Scriptable", Scripting::kScriptableFunctions);
    lua_register(state, "PlainGetTimer", PlainGetTimer);
    lua_register(state, "PlainGetName", PlainGetName);
    lua_pushlightuserdata(state, &object);
    lua_setglobal(state, "o");

    // The function is a local in both loops, so that the loops differ only in what they call.
    const auto loopSource = [](const char* function, const char* arguments) {
        return std::string("return function() local o, f = o, ") + function + " for i = 1, " +
            std::to_string(kCalls) + " do f(" + arguments + ") end end";
    };
    luaL_dostring(state, loopSource(engineFunction, arguments).c_str());
    luaL_dostring(state, loopSource(plainFunction, arguments).c_str());
    const int engineLoop = 1;
    const int plainLoop = 2;

    // Both in turn in every iteration, so that the ratio compares like with like on a machine
    // whose load changes.
    double engineSeconds = 0.0;
    double plainSeconds = 0.0;
    for (auto _ : run) {
        engineSeconds += Bench::TimeCall(state, engineLoop);
        plainSeconds += Bench::TimeCall(state, plainLoop);
    }
    const double calls = double(run.iterations()) * kCalls;
    run.counters["engine_ns_per_call"] = engineSeconds * 1e9 / calls;
    run.counters["plain_ns_per_call"] = plainSeconds * 1e9 / calls;
    run.counters["ratio_to_plain"] = plainSeconds > 0.0 ? engineSeconds / plainSeconds : 0.0;
    lua_settop(state, 0);
    CloseMainLuaHost();
}

// A number argument and a number result.
void ScriptCallGetTimer(benchmark::State& run)
{
    CompareWithPlain(run, "Scriptable.GetTimer", "PlainGetTimer", "o, 3");
}
BENCHMARK(ScriptCallGetTimer)->Unit(benchmark::kMillisecond);

// A string result.
void ScriptCallGetName(benchmark::State& run)
{
    CompareWithPlain(run, "Scriptable.GetName", "PlainGetName", "o");
}
BENCHMARK(ScriptCallGetName)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace QOR
