#include "Foundation/Lua/LuaScriptWatch.h"
#include "Foundation/Lua/LuaTestState.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <thread>

namespace QOR {
namespace {

using LuaScriptGuards = LuaTest::LuaStateTest;

struct ScriptCase {
    const char* name;
    const char* script;
    const char* result;
};

void ExpectResults(lua_State* state, std::initializer_list<ScriptCase> cases)
{
    for (const auto& c : cases) {
        ASSERT_EQ(luaL_dostring(state, c.script), LUA_OK) << c.name << ": " << lua_tostring(state, -1);
        const char* result = lua_tostring(state, -1);
        EXPECT_STREQ(result != nullptr ? result : "<not text>", c.result) << c.name;
        lua_settop(state, 0);
    }
}

// No guard keeps the function it replaces where a script could fetch it back, and the library's
// C closures keep their own state out of reach.
TEST_F(LuaScriptGuards, GuardsHandBackNothingTheyGuard)
{
    ExpectResults(state, {
        {"upvalues of the guards",
            "local n = 0 for _, f in ipairs({load, loadstring, loadfile, dofile, setmetatable, debug.getlocal,\n"
            " debug.setlocal, debug.getupvalue, debug.setupvalue, debug.upvalueid, debug.getregistry, debug.sethook,\n"
            " debug.setmetatable}) do n = n + select('#', debug.getupvalue(f, 1)) end return n",
            "0"},
        // Without the guard, the original setlocal writes a string where SETLIST takes a table.
        {"setlocal fetched back",
            "local raw = select(2, debug.getupvalue(debug.setlocal, 1)) or debug.setlocal\n"
            "local function evil() return raw(2, 2, 'not a table') end\n"
            "local t = {evil(), 2, 3} return type(t) .. '/' .. #t",
            "table/3"},
        // A string iterator keeps its position as an upvalue: set far below, it reads before its text.
        {"upvalues of a library closure",
            "local it = string.gmatch('abc', '.')\n"
            "return tostring((debug.getupvalue(it, 1))) .. '/' .. tostring((debug.setupvalue(it, 3, -1e9))) .. '/' .. it()",
            "nil/nil/a"},
        {"upvalueid of a library closure", "return tostring(pcall(debug.upvalueid, string.gmatch('a', 'a'), 1))", "false"},
        {"upvaluejoin with a library closure",
            "return tostring(pcall(debug.upvaluejoin, function() return x end, 1, string.gmatch('a', 'a'), 1))", "false"},
        {"Lua upvalues still work",
            "local x = 1 local function f() return x end debug.setupvalue(f, 1, 7)\n"
            "return debug.getupvalue(f, 1) .. '=' .. f()",
            "x=7"},
        {"Lua upvalues still join",
            "local a, b = 1, 2 local function f() return a end local function g() return b end\n"
            "debug.upvaluejoin(f, 1, g, 1) return f()",
            "2"},
        // Lua negates a negative slot to reach varargs; the smallest int stays negative.
        {"slot whose negation overflows",
            "local a = 1 return tostring(debug.getlocal(1, -2^31)) .. '/' .. tostring(debug.setlocal(1, -2^31, 5))",
            "nil/nil"},
        // A C function trusts its own slots: table.sort keeps its table in slot 1.
        {"slot of a C function",
            "local t = {3, 1, 2} local written\n"
            "table.sort(t, function(a, b) written = written or debug.setlocal(2, 1, 'x') return a < b end)\n"
            "return tostring(written) .. '/' .. table.concat(t, ',')",
            "nil/1,2,3"},
    });
}

// The registry holds what Lua and the engine read back unchecked: the globals, the reference list,
// the engine's own entries. Scripts may look, not touch.
TEST_F(LuaScriptGuards, TheRegistryIsReadOnlyToScripts)
{
    ExpectResults(state, {
        {"named entries and the fixed slots are there",
            "local r = debug.getregistry() return tostring(type(r._LOADED) == 'table' and rawequal(r[2], _G))", "true"},
        {"an assignment is refused",
            "local r = debug.getregistry() local ok = pcall(function() r[2] = 1 end)\n"
            "local okFree = pcall(function() r[0] = 2 end) return tostring(ok) .. '/' .. tostring(okFree) .. '/' .. type(r[2])",
            "false/false/table"},
        {"pairs shows named entries and the fixed slots only",
            "for k in pairs(debug.getregistry()) do if type(k) ~= 'string' and k ~= 1 and k ~= 2 then return tostring(k) end end\n"
            "return 'none hidden shown'",
            "none hidden shown"},
    });
}

// A Lua hook and a finalizer run where no hook can stop them: the watch could not end a loop there.
// Nor could it end the debug library's prompt, waiting for a line on standard input.
TEST_F(LuaScriptGuards, HooksAndFinalizersAreRefused)
{
    ExpectResults(state, {
        {"a hook", "return tostring(pcall(debug.sethook, function() end, 'l'))", "false"},
        {"no hook", "debug.sethook() return tostring(select('#', debug.sethook(nil)))", "0"},
        {"the prompt on standard input", "return tostring(pcall(debug.debug))", "false"},
        {"a finalizer", "return tostring(pcall(setmetatable, {}, {__gc = function() end}))", "false"},
        {"a finalizer through the debug library", "return tostring(pcall(debug.setmetatable, {}, {__gc = false}))", "false"},
        {"other metatables",
            "return getmetatable(setmetatable({}, {__index = {v = 'kept'}, __metatable = 'm'})) .. '/' ..\n"
            "setmetatable({}, {__index = {v = 'kept'}}).v",
            "m/kept"},
        {"the strings' metatable", "return tostring(pcall(debug.setmetatable, 'x', getmetatable('x')))", "true"},
    });
}

// Code under a budget cannot keep running once it is spent: not by catching the error, not in a
// coroutine, not in an error handler. The state runs code as before afterwards.
TEST_F(LuaScriptGuards, ASpentBudgetStopsEveryWayOfKeepingOn)
{
    const ScriptCase loops[] = {
        {"plain loop", "while true do end", ""},
        {"loop inside pcall", "while true do pcall(function() while true do end end) end", ""},
        {"errors caught", "while true do pcall(error, 'again') end", ""},
        {"message handler", "xpcall(function() while true do end end, function() while true do end end)", ""},
        {"coroutine",
            "local co = coroutine.wrap(function() while true do pcall(coroutine.yield) end end) while true do pcall(co) end", ""},
        {"hook removed first", "debug.sethook() while true do end", ""},
        {"loaded chunk", "while true do pcall(loadstring('while true do end')) end", ""},
        // A C function as load's reader runs no instruction: its pieces are charged instead.
        {"C reader", "local f, message = load(debug.traceback) error(message)", ""},
    };
    for (const ScriptCase& loop : loops)
        LuaTest::ExpectBudgetSpent(state, loop.name, loop.script, 1000000);
    ExpectResults(state, {{"afterwards", "local n = 0 for i = 1, 100000 do n = n + 1 end return n", "100000"}});
}

// While scripts are being stopped, a call runs not one instruction of its script, the first call
// of the stop as every later one; once the stop ends, scripts run in full again, though the hook
// was left looking at every instruction, and a budget still stops a loop.
TEST_F(LuaScriptGuards, AStopEndsEveryCallBeforeItsFirstInstruction)
{
    InterruptScripts(true);
    for (int call = 1; call <= 2; ++call) {
        ASSERT_EQ(luaL_loadstring(state, "ran = (ran or 0) + 1"), LUA_OK);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(Host().ProtectedCall(0)) << call;
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed.find("[[ERROR]]"), std::string::npos) << call << ": " << printed;
        EXPECT_EQ(lua_gettop(state), 0) << call;
    }
    InterruptScripts(false);
    ExpectResults(state, {
        {"nothing ran", "return tostring(ran)", "nil"},
        {"afterwards", "local n = 0 for i = 1, 100000 do n = n + 1 end return n", "100000"},
    });
    LuaTest::ExpectBudgetSpent(state, "a loop after the stop", "while true do end", 1000000);
}

// The time a budget allows is the scripts' own work: waiting outside them (reading the save), or
// inside them for the disk or a box, costs none of it, while a loop that only raises and catches
// errors is still stopped by time alone.
TEST_F(LuaScriptGuards, ABudgetsTimeCountsOnlyTheScriptsOwnWork)
{
    const auto wait = [](lua_State*) -> int {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return 0;
    };
    lua_register(state, "Wait", wait);
    const ScriptInstructionBudget budget(UINT64_MAX, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const ScriptCase waits[] = {
        // Enough instructions after the wait for the hook to look at the time.
        {"after a wait outside", "local n = 0 for i = 1, 100000 do n = n + 1 end return n", "100000"},
        {"waiting inside", "Wait() Wait() local n = 0 for i = 1, 100000 do n = n + 1 end return n", "100000"},
    };
    for (const ScriptCase& c : waits) {
        ASSERT_EQ(luaL_loadstring(state, c.script), LUA_OK) << c.name;
        EXPECT_TRUE(Host().ProtectedCall(0)) << c.name << ": " << lua_tostring(state, -1);
        EXPECT_STREQ(lua_tostring(state, -1), c.result) << c.name;
        EXPECT_FALSE(budget.Spent()) << c.name;
        lua_settop(state, 0);
    }
    ASSERT_EQ(luaL_loadstring(state, "while true do pcall(error, 'again') end"), LUA_OK);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Host().ProtectedCall(0));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(budget.Spent());
    lua_settop(state, 0);
}

// Single instructions that do much work without a charge (comparing strings full of zero bytes,
// which Lua compares piece by piece between them) are each followed by a look at the time: once a
// budget's time is spent, the next instruction stops the script.
TEST_F(LuaScriptGuards, NoInstructionRunsOnceABudgetsTimeIsSpent)
{
    Run("Zeros = ('\\0'):rep(2^22) Compared = 0");
    const auto started = std::chrono::steady_clock::now();
    Run("local z = Zeros local less = z < z");
    const auto oneComparison = std::chrono::steady_clock::now() - started;
    // The budget's millisecond must be spent by the first comparison.
    ASSERT_GT(oneComparison, std::chrono::milliseconds(2));
    std::string script = "local z = Zeros";
    for (int i = 0; i < 40; ++i)
        script += " if z < z then end Compared = Compared + 1";
    {
        const ScriptInstructionBudget budget(UINT64_MAX, 1);
        ASSERT_EQ(luaL_loadstring(state, script.c_str()), LUA_OK);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(Host().ProtectedCall(0));
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(budget.Spent());
    }
    ExpectResults(state, {{"comparisons made", "return Compared", "0"}});
}

// Builds `count` weak-keyed tables of one entry each, chained key to value from `Chained[1]`, in
// the order a collection visits them (`againstTheCollector` false) or against it. Returns the
// seconds it took.
double BuildEphemeronChain(lua_State* state, int count, bool againstTheCollector)
{
    const std::string script = "local n, zigzag = ...\n"
                               "local mt = {__mode = 'k'}\n"
                               "local keys, tables, order = {}, {}, {}\n"
                               "for i = 1, n + 1 do keys[i] = {} end\n"
                               "for i = 1, n do tables[i] = setmetatable({}, mt) order[i] = i end\n"
                               "if zigzag then for k = 2, n - 1, 2 do order[k], order[k + 1] = k + 1, k end end\n"
                               "for k = 1, n do tables[order[k]][keys[k]] = keys[k + 1] end\n"
                               "Chained = {tables, keys[1]}\n"
                               "keys, order = nil, nil\n"
                               "collectgarbage()\n"
                               "for i = 1, 1000 do local garbage = {} end\n";
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(luaL_loadstring(state, script.c_str()), LUA_OK);
    lua_pushinteger(state, count);
    lua_pushboolean(state, againstTheCollector);
    EXPECT_TRUE(LuaHost(state).ProtectedCall(2)) << lua_tostring(state, -1);
    lua_settop(state, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(luaL_dostring(state, "Chained = nil"), LUA_OK);
    return seconds;
}

// Under a bounded budget no collection runs, asked for or not: a cycle cannot be stopped, and a
// save's code can make one cost seconds. The collector runs again once the budget ends, unless
// the game's scripts had stopped it.
TEST_F(LuaScriptGuards, TheCollectorWaitsForTheEndOfABoundedBudget)
{
    const char* const keepsWeakEntries = "local w = setmetatable({}, {__mode = 'k'}) w[{}] = true"
                                         " collectgarbage() collectgarbage('step', 2^20)"
                                         " return tostring(next(w) ~= nil) .. '/' .. tostring(collectgarbage('isrunning'))";
    {
        const ScriptInstructionBudget budget(100000000, 10000);
        ASSERT_EQ(luaL_loadstring(state, keepsWeakEntries), LUA_OK);
        ASSERT_TRUE(Host().ProtectedCall(0));
        EXPECT_STREQ(lua_tostring(state, -1), "true/true");
        lua_settop(state, 0);
        EXPECT_FALSE(budget.Spent());
    }
    ExpectResults(state, {{"in play", keepsWeakEntries, "false/true"}});
    Run("collectgarbage('stop')");
    {
        const ScriptInstructionBudget budget(100000000, 10000);
        ASSERT_EQ(luaL_loadstring(state, "return 1"), LUA_OK);
        ASSERT_TRUE(Host().ProtectedCall(0));
        lua_settop(state, 0);
    }
    ExpectResults(state, {{"stopped by the game", "return tostring(collectgarbage('isrunning'))", "false"}});
    Run("collectgarbage('restart')");

    // The same chain built in the collector's order and against it takes about as long.
    double inOrder = 0;
    double against = 1e9;
    for (int round = 0; round < 2; ++round) {
        const ScriptInstructionBudget budget(100000000, 10000);
        inOrder = std::max(inOrder, BuildEphemeronChain(state, 20000, false));
        against = std::min(against, BuildEphemeronChain(state, 20000, true));
        EXPECT_FALSE(budget.Spent());
    }
    EXPECT_LT(against, 4 * inOrder + 0.05) << "in order " << inOrder << " s, against " << against << " s";
}

// A budget that ends while a script runs (the game's own content read, unbounded, from inside saved
// code) hands the script back to the budget around it as that one watches: at every instruction,
// not at the longest count the inner budget's call left on the main thread, where the engine runs
// its calls, whether the script runs there or in a coroutine that then returns to it.
TEST_F(LuaScriptGuards, ABudgetWatchesItsScriptAgainWhenAnInnerOneEnds)
{
    lua_register(state, "RunUnbounded", [](lua_State* caller) -> int {
        lua_rawgeti(caller, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
        lua_State* main = lua_tothread(caller, -1);
        lua_pop(caller, 1);
        const int top = lua_gettop(main);
        const ScriptInstructionBudget unbounded(UINT64_MAX);
        if (luaL_loadstring(main, "local n = 0 for i = 1, 10 do n = n + i end") == LUA_OK)
            CallScript(main, 0, 0, 0);
        lua_settop(main, top);
        return 0;
    });
    const char* const loop = " turns = 0 while true do turns = turns + 1 end";
    for (const char* first : {"RunUnbounded()", "coroutine.wrap(function() RunUnbounded() end)()"}) {
        SCOPED_TRACE(first);
        {
            const ScriptInstructionBudget budget(1000);
            ASSERT_EQ(luaL_loadstring(state, (std::string(first) + loop).c_str()), LUA_OK);
            EXPECT_NE(CallScript(state, 0, 0, 0), LUA_OK);
            lua_settop(state, 0);
            EXPECT_TRUE(budget.Spent());
        }
        // Each turn of the loop runs a few instructions: a thousand allow a few hundred turns.
        lua_getglobal(state, "turns");
        EXPECT_LT(lua_tointeger(state, -1), 1000);
        lua_settop(state, 0);
    }
}

} // namespace
} // namespace QOR
