// The library functions that charge their work: what they answer, with and without a budget, and
// that work they do without running instructions still spends a budget.
#include "Foundation/Lua/LuaPatternCost.h"
#include "Foundation/Lua/LuaScriptWatch.h"
#include "Foundation/Lua/LuaTestState.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace QOR {
namespace {

using LuaLibraryCharges = LuaTest::LuaStateTest;

// Scripts whose answers (results, or the message of their error) must be Lua's own.
const char* const kOrdinaryScripts[] = {
    "return string.rep('ab', 3, ','), ('x'):rep(0), ('x'):rep(-1), ('-'):rep(2)",
    "return string.rep()",
    "return ('x'):rep('many')",
    "return string.find('hello world', 'o w'), string.find('a.b', '.', 1, true), ('abc'):find('b', -1)",
    "return string.find('x', '[a')",
    "return string.match('key = value', '^(%w+)%s*=%s*(%w+)$'), ('  trim  '):match('^%s*(.-)%s*$')",
    "return string.gsub('hello world', '(%w+)', '<%1>'), string.gsub('abc', '%w', {a = 1, b = true}),"
    " string.gsub('abc', '', '-'), string.gsub('abc', 'b', function(c) return c:upper() end, 1)",
    "return string.gsub('abc', 'b', '%2')",
    "return string.gsub('abc', 'b', true)",
    "local out = {} for k, v in string.gmatch('a=1, b=2', '(%w+)=(%w+)') do out[#out + 1] = k .. v end"
    " return table.concat(out, ';')",
    "local it = ('aaa'):gmatch('a') it() return it(), it(), it()",
    "for w in ('x'):gmatch('%') do end",
    "return string.byte('ABC', 1, -1), ('ABC'):byte(-1), ('ABC'):byte(10), select('#', ('ABC'):byte(3, 1))",
    "return table.concat({1, 2, 'three'}, ', '), table.concat({}, 'x'), table.concat({'a', 'b', 'c'}, '', 2, 3)",
    "return table.concat({1, {}, 3})",
    "local t = setmetatable({'a', 'b', 'c'}, {__len = function() return 2 end}) return table.concat(t), table.unpack(t)",
    "local n = 0 local t = setmetatable({'a', 'b'}, {__len = function() n = n + 1 return n end})"
    " return table.concat(t), table.unpack(t), #t, n",
    "return table.unpack({1, 2, 3}), unpack({1, 2, 3}, 2), select('#', table.unpack({}, 1, 3))",
    "return table.unpack({}, 1, 1e8)",
    "local t = {1, 2, 3} table.insert(t, 4) table.insert(t, 1, 0) return table.concat(t, ',')",
    "local t = {1, 2, 3} table.insert(t, 5, 0)",
    "local t = {1, 2, 3} table.insert(t, 1, 2, 3)",
    "local t = {1, 2, 3, 4} local a = table.remove(t) local b = table.remove(t, 1) return a, b, table.concat(t, ',')",
    "local t = {} return table.remove(t), #t",
    "local t = {1, 2} return table.remove(t, 5)",
    "local t = {5, 3, 9, 1, 7, 2} table.sort(t) local u = {'b', 'c', 'a'} table.sort(u, function(a, b) return a > b end)"
    " return table.concat(t, ','), table.concat(u)",
    "table.sort({1, 'x', 2})",
    "table.sort({3, 2, 1}, 'not a function')",
    "local co = coroutine.wrap(function(a) local b = coroutine.yield(a + 1) return b * 2 end) return co(1), co(5)",
    "local co = coroutine.wrap(function() error('inside') end) co()",
    "local co = coroutine.wrap(function() end) co() co()",
    "local co = coroutine.create(function(a) coroutine.yield(a) error('late') end)"
    " return coroutine.resume(co, 7), coroutine.resume(co), coroutine.resume(co)",
    "return coroutine.resume(42)",
    "return type(collectgarbage('count')), collectgarbage('isrunning'), collectgarbage()",
    "return collectgarbage('nonsense')",
    "return select('#', print('printed', 1, nil))",
};

// What a script answers: its results as text, or its error message.
std::string Answer(lua_State* state, const char* script)
{
    lua_settop(state, 0);
    if (luaL_loadstring(state, script) != LUA_OK || lua_pcall(state, 0, LUA_MULTRET, 0) != LUA_OK)
        return std::string("error: ") + lua_tostring(state, -1);
    std::string answer;
    const int results = lua_gettop(state);
    for (int i = 1; i <= results; ++i) {
        answer += std::string(luaL_tolstring(state, i, nullptr)) + "|";
        lua_pop(state, 1);
    }
    lua_settop(state, 0);
    return answer;
}

struct PlainStateCloser {
    void operator()(lua_State* state) const { lua_close(state); }
};

// Outside a bounded budget the game's scripts get the library's own answers and messages, and
// under one the ordinary calls of every charged function answer the same.
TEST_F(LuaLibraryCharges, OrdinaryCallsAnswerAsLuasOwnLibrary)
{
    const std::unique_ptr<lua_State, PlainStateCloser> plain(luaL_newstate());
    luaL_openlibs(plain.get());
    for (const char* budgetKind : {"none", "unbounded", "bounded"}) {
        std::optional<ScriptInstructionBudget> budget;
        if (std::string(budgetKind) == "unbounded") {
            budget.emplace(UINT64_MAX);
        } else if (std::string(budgetKind) == "bounded") {
            budget.emplace(100000000, 10000);
        }
        for (const char* script : kOrdinaryScripts) {
            testing::internal::CaptureStdout();
            const std::string expected = Answer(plain.get(), script);
            const std::string answer = Answer(state, script);
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(answer, expected) << budgetKind << ": " << script;
        }
        if (budget) {
            EXPECT_FALSE(budget->Spent()) << budgetKind;
        }
    }
}

// Each call does far more work than its instructions under a small budget: each spends it, and the
// state answers as before afterwards. A budget of no time, so that only the charges can spend it.
TEST_F(LuaLibraryCharges, WorkWithoutInstructionsSpendsTheBudget)
{
    const struct {
        const char* name;
        const char* script;
    } calls[] = {
        {"rep of nothing", "string.rep('', 2^31 - 1)"},
        {"rep through the metatable", "('x'):rep(2^26, '')"},
        {"rep with a separator", "string.rep('', 2^25, ',')"},
        {"backtracking find", "string.find(('a'):rep(2000), ('a*'):rep(12) .. 'b')"},
        {"backtracking match", "string.match(('a'):rep(2000), ('.-'):rep(8) .. '$b')"},
        {"plain find", "string.find(('a'):rep(2^20), ('a'):rep(1000) .. 'b', 1, true)"},
        {"gsub", "string.gsub(('a'):rep(2000), ('a-'):rep(8) .. 'b', '')"},
        {"gsub with a long replacement", "string.gsub(('a'):rep(2^12), '', ('%0'):rep(2^12))"},
        {"gmatch kept", "local it = ('a'):rep(2000):gmatch(('a-'):rep(8) .. 'b') it()"},
        {"byte range", "local s = ('x'):rep(999000) for i = 1, 1000 do local n = select('#', s:byte(1, -1)) end"},
        {"concat with a long separator", "local t = {} for i = 1, 1000 do t[i] = '' end table.concat(t, ('x'):rep(2^17))"},
        {"concat of empty strings", "local t = {} for i = 1, 2^16 do t[i] = '' end for i = 1, 1000 do table.concat(t) end"},
        {"unpack", "local t = {} for i = 1, 1000 do local n = select('#', unpack(t, 1, 999000)) end"},
        {"insert at the front", "local t = {} for i = 1, 2^16 do t[i] = i end for i = 1, 1000 do table.insert(t, 1, i) end"},
        {"remove from the front", "local t = {} for i = 1, 2^16 do t[i] = i end for i = 1, 1000 do table.remove(t, 1) end"},
        {"sort of long strings", "local t = {} local s = ('x'):rep(2^16) for i = 1, 200 do t[i] = s .. (i % 7) end table.sort(t)"},
        {"insert under a long length", "table.insert(setmetatable({}, {__len = function() return 2^30 end}), 1, 0)"},
        {"load of a long text", "local s = '--' .. ('x'):rep(2^20) for i = 1, 1000 do load(s) end"},
        {"collection", "local t = {} for i = 1, 10000 do t[i] = {} end for i = 1, 1000 do collectgarbage() end"},
        {"resumed coroutine",
            "local co = coroutine.wrap(function() while true do string.rep('', 2^24) coroutine.yield() end end)"
            " while true do co() end"},
        {"concatenation", "local s = ('x'):rep(2^20) for i = 1, 1000 do local t = s .. i end"},
    };
    for (const auto& call : calls)
        LuaTest::ExpectBudgetSpent(state, call.name, call.script, 1000000);
    EXPECT_EQ(Answer(state, "return ('ab'):rep(2) .. #table.concat({1, 2})"), "abab2|");
}

// A __len that answers the largest int: insert and remove count one past it as Lua's library does,
// wrapping to the smallest int, rather than overflowing.
TEST_F(LuaLibraryCharges, InsertAndRemoveUnderTheLargestLength)
{
    const char* const largest = "setmetatable({}, {__len = function() return 2^31 - 1 end})";
    const struct {
        std::string script;
        const char* answer;
    } cases[] = {
        {std::string("local t = ") + largest + " table.insert(t, 'x') return t[-2^31]", "x|"},
        {std::string("table.insert(") + largest + ", 5, 'x')", "position out of bounds"},
        {std::string("return table.remove(") + largest + ", 5)", "position out of bounds"},
    };
    const ScriptInstructionBudget budget(100000000, 10000);
    for (const auto& c : cases)
        EXPECT_NE(Answer(state, c.script.c_str()).find(c.answer), std::string::npos) << c.script;
}

// Settings that would make each allocation collect the whole heap, or leave the game without
// collections, are refused while a bounded budget counts; in play they are the script's to make.
TEST_F(LuaLibraryCharges, CollectorSettingsAreRefusedUnderABoundedBudget)
{
    const char* const refused[] = {"stop", "setpause", "setstepmul", "generational", "incremental"};
    {
        const ScriptInstructionBudget budget(100000000, 10000);
        for (const char* option : refused) {
            const std::string answer = Answer(state, (std::string("return collectgarbage('") + option + "', 1)").c_str());
            EXPECT_NE(answer.find("is refused while saved code runs"), std::string::npos) << option << ": " << answer;
        }
    }
    EXPECT_EQ(Answer(state, "return collectgarbage('setpause', 200) ~= nil"), "true|");
}

// The bound on the pattern matcher's steps: linear for plain items, a power of the subject's length
// for each backtracking item, and never less than what a search of a plain text takes.
TEST(LuaPatternCost, GrowsWithEachItemThatBacktracks)
{
    const struct {
        const char* pattern;
        uint64_t cost;
    } cases[] = {
        {"", 1},
        {"abc", 4},
        {"[abc]", 6},
        {"a*", 101 + 101},
        {"a?b", 1 + 2 * 2},
        {"a-b*", 101 + 101 * (101 + 101)},
        {"%b()", 101 + 1},
        {"(a)%1", 1 + 1 + 1 + 101 + 1},
        {"%f[%w]", 2 * 6 + 1},
        {"[a", 1},
        {"a%", 2},
        {"x$", 1 + 1 + 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PatternAttemptCost(c.pattern, 100), c.cost) << c.pattern;
    EXPECT_EQ(PatternAttemptCost(std::string(40, '.') + std::string(20, '*'), 1u << 20), UINT64_MAX);
}

// Out of Lua heap in play is the script's error, reported as fatal like any other, and the state
// goes on: the engine's own allocations outside scripts are never refused.
TEST_F(LuaLibraryCharges, RunningOutOfHeapInPlayIsAFatalScriptError)
{
    LuaTest::ContinueAfterFatalErrors answerYes;
    const LuaTest::HeapLimitScope limit(8u << 20);
    const char* const hungry[] = {
        "local t = {} for i = 1, 1e7 do t[i] = {} end",
        "local s = 'x' while true do s = s .. s end",
        "local t = {} while true do t[#t + 1] = ('y'):rep(2^16) end",
        "local t = {} for i = 1, 1e7 do t[i] = tostring(i) end",
    };
    for (const char* script : hungry) {
        ASSERT_EQ(luaL_loadstring(state, script), LUA_OK) << script;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(Host().ProtectedCall(0)) << script;
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("[[ERROR]]"), std::string::npos) << script << ": " << printed;
        EXPECT_NE(printed.find("not enough memory"), std::string::npos) << script << ": " << printed;
        EXPECT_EQ(lua_gettop(state), 0) << script;
        lua_gc(state, LUA_GCCOLLECT, 0);
        EXPECT_EQ(Answer(state, "return #('z'):rep(100)"), "100|") << script;
    }
    // Past the limit, the engine's own pushes still work.
    SetLuaHeapLimit(0);
    lua_createtable(state, 1000, 0);
    lua_pushstring(state, std::string(100000, 'e').c_str());
    EXPECT_EQ(lua_rawlen(state, -1), 100000u);
    lua_settop(state, 0);
}

// A table whose length is the largest integer: one past it wraps around as the library's own count
// does, so the charged calls answer as Lua's, and none overflows.
TEST_F(LuaLibraryCharges, ALengthOfTheLargestIntegerIsNoPositionToGoPast)
{
    const char* const table = "local t = setmetatable({}, {__len = function() return 2^31 - 1 end}) ";
    const struct {
        const char* call;
        const char* answer;
    } cases[] = {
        {"table.insert(t, 0)", "true|"},
        {"table.insert(t, 2^31 - 1, 0)", "false|"},
        {"table.remove(t, 5)", "false|"},
        {"table.remove(t, 2^31 - 1)", "true|"},
    };
    for (const auto& c : cases) {
        const ScriptInstructionBudget budget(100000000, 10000);
        const std::string script = std::string(table) + "return tostring((pcall(function() " + c.call + " end)))";
        EXPECT_EQ(Answer(state, script.c_str()), c.answer) << c.call;
    }
}

} // namespace
} // namespace QOR
