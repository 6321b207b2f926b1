#include "Foundation/Lua/LuaHost.h"
#include "Game/Game.h"
#include "GameText/GameText.h"
#include "Resources/ResourceManager.h"
#include "Scripting/GameFunctions.h"
#include "Scripting/TimedCall.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace QOR {
namespace {

constexpr int kCalls = 10000;

// The plain limit: the same formatting reached from a bare C function registered with lua_register,
// without the table's dispatch.
int PlainFormatted(lua_State* state)
{
    return CurrentGame->GetText().PushFormattedString(state, &CurrentGame->GetPropertyList());
}

// Game.GetTranslationFormatted with three values (a rounded number, a number, a plain string).
void TranslationFormattedThreeValues(benchmark::State& run)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qor-bench-translation-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "translations");
    std::ofstream(folder / "translations" / "en.csv")
        << "Key,Meta,Two,Three,Text\n[hud]\nscore,,,,Score {0:i} of {1} for {2:s}\n";
    CreateMainLuaState();
    lua_State* state = MainLuaHost().State();
    {
        Game game;
        CurrentGame = &game;
        ResourceManager& resources = *game.GetResourceManager();
        resources.SetDataRoot(folder.string() + "/");
        game.GetText().SetLanguage("en");
        lua_newtable(state);
        lua_pushlightuserdata(state, &game);
        lua_rawseti(state, -2, 1);
        lua_pushvalue(state, -1);
        lua_setfield(state, LUA_REGISTRYINDEX, "GameID");
        lua_setglobal(state, "Game");
        MainLuaHost().RegisterFunctions("Game", Scripting::kGameFunctions);
        lua_register(state, "PlainFormatted", PlainFormatted);
        const auto loop = [](const char* function) {
            return std::string("return function() local f, g = ") + function + ", Game for i = 1, " +
                std::to_string(kCalls) + " do f(g, '[hud]score', 2.6, 10, 'Anna') end end";
        };
        luaL_dostring(state, loop("Game.GetTranslationFormatted").c_str());
        luaL_dostring(state, loop("PlainFormatted").c_str());

        // Both in turn in every iteration, so that the ratio compares like with like on a machine
        // whose load changes.
        double engineSeconds = 0.0;
        double plainSeconds = 0.0;
        for (auto _ : run) {
            engineSeconds += Bench::TimeCall(state, 1);
            plainSeconds += Bench::TimeCall(state, 2);
        }
        const double calls = double(run.iterations()) * kCalls;
        run.counters["engine_calls_per_s"] = engineSeconds > 0.0 ? calls / engineSeconds : 0.0;
        run.counters["plain_calls_per_s"] = plainSeconds > 0.0 ? calls / plainSeconds : 0.0;
        run.counters["ratio_to_plain"] = plainSeconds > 0.0 ? engineSeconds / plainSeconds : 0.0;
        lua_settop(state, 0);
        CurrentGame = nullptr;
    }
    CloseMainLuaHost();
    std::filesystem::remove_all(folder);
}
BENCHMARK(TranslationFormattedThreeValues)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace QOR
