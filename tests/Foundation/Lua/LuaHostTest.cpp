#include "Foundation/Lua/LuaEnumTable.h"
#include "Foundation/Lua/LuaErrorPlace.h"
#include "Foundation/Lua/LuaHost.h"
#include "Foundation/Lua/LuaTestState.h"
#include "Foundation/Lua/HostileMetatables.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace QOR {
namespace {

using LuaHostTest = LuaTest::LuaStateTest;

TEST_F(LuaHostTest, MainStateOpensOnlyTheListedLibraries)
{
    const char* present[] = {"string", "table", "math", "coroutine", "bit32", "debug", "trim", "pairs", "_G"};
    const char* absent[] = {"io", "os", "package", "require", "module"};
    for (const char* name : present) {
        lua_getglobal(state, name);
        EXPECT_FALSE(lua_isnil(state, -1)) << name;
        lua_pop(state, 1);
    }
    for (const char* name : absent) {
        lua_getglobal(state, name);
        EXPECT_TRUE(lua_isnil(state, -1)) << name;
        lua_pop(state, 1);
    }
    lua_getfield(state, LUA_REGISTRYINDEX, "_PRELOAD");
    ASSERT_TRUE(lua_istable(state, -1));
    lua_pushnil(state);
    EXPECT_EQ(lua_next(state, -2), 0) << "the preload table is empty";
    lua_pop(state, 1);
    EXPECT_EQ(lua_gettop(state), 0);
}

TEST_F(LuaHostTest, TrimCutsAsciiWhiteSpaceOnly)
{
    const struct {
        const char* argument;
        const char* result;
    } cases[] = {
        {"'\\t\\tinner text\\r\\n'", "inner text"},
        {"' \\v\\f '", ""},
        {"''", ""},
        {"12", "12"},
        {"'\\xc2\\xa0x\\xc2\\xa0'", "\xc2\xa0x\xc2\xa0"},
        {"'a b'", "a b"},
    };
    for (const auto& c : cases) {
        const std::string code = std::string("return trim(") + c.argument + ")";
        ASSERT_EQ(luaL_dostring(state, code.c_str()), LUA_OK) << code;
        EXPECT_STREQ(lua_tostring(state, -1), c.result) << code;
        lua_settop(state, 0);
    }
    ASSERT_NE(luaL_dostring(state, "return trim({})"), LUA_OK);
    EXPECT_NE(std::string(lua_tostring(state, -1)).find("string expected"), std::string::npos);
    lua_settop(state, 0);
}

TEST_F(LuaHostTest, RunScriptStringRunsInTheState)
{
    EXPECT_TRUE(Host().RunScriptString("value = 41 + 1\r\nreturn 1, 2"));
    EXPECT_EQ(lua_gettop(state), 0);
    lua_getglobal(state, "value");
    EXPECT_EQ(lua_tonumber(state, -1), 42);
    lua_pop(state, 1);
}

TEST_F(LuaHostTest, ProtectedCallKeepsAllResults)
{
    Run("function three(a) return a, a + 1, a + 2 end");
    Push("5");
    lua_getglobal(state, "three");
    lua_pushnumber(state, 1);
    ASSERT_TRUE(Host().ProtectedCall(1));
    ASSERT_EQ(lua_gettop(state), 4);
    EXPECT_EQ(lua_tonumber(state, 2), 1);
    EXPECT_EQ(lua_tonumber(state, 4), 3);
}

TEST_F(LuaHostTest, CompiledCodeRunsFromAnOwnedBufferAndFromAView)
{
    ScriptCode code;
    code.bytes = {1, 2, 3};
    ASSERT_TRUE(Host().CompileCodePiece("return function(self, arg) calls = (calls or 0) + 1; seen = self; "
                                        "got = arg; return 'first', true end",
                    code));
    EXPECT_EQ(lua_gettop(state), 0);
    ASSERT_FALSE(code.bytes.empty());
    EXPECT_EQ(code.view, nullptr);

    int object = 0;
    ASSERT_TRUE(Host().RunScriptCode(&object, code));
    ASSERT_EQ(lua_gettop(state), 2) << "the handler's results stay for the caller";
    EXPECT_TRUE(lua_toboolean(state, -1));
    lua_settop(state, 0);

    // The same code as a record of a mapped file: a little-endian length, then the bytes.
    std::vector<uint8_t> file = {0xAA, 0xBB};
    const uint32_t length = uint32_t(code.bytes.size());
    for (int shift = 0; shift < 32; shift += 8)
        file.push_back(uint8_t(length >> shift));
    file.insert(file.end(), code.bytes.begin(), code.bytes.end());
    ScriptCode view;
    view.view = file.data() + 2;
    ASSERT_TRUE(Host().RunScriptCode(nullptr, view, [this] { lua_pushnumber(state, 7); }));
    lua_settop(state, 0);

    Run("assert(calls == 2 and seen == nil and got == 7)");
    lua_getglobal(state, "calls");
    EXPECT_EQ(lua_tonumber(state, -1), 2);
    lua_pop(state, 1);
}

TEST_F(LuaHostTest, CompileKeepsTheLastResultAndBalancesTheStack)
{
    ScriptCode code;
    EXPECT_TRUE(Host().CompileCodePiece("return 1, 2, 3", code));
    EXPECT_TRUE(code.bytes.empty()) << "a chunk that returns no function gives no code";
    EXPECT_TRUE(Host().CompileCodePiece("", code));
    EXPECT_TRUE(code.bytes.empty());
    EXPECT_TRUE(Host().CompileCodePiece("return 1, function() marker = 'last' end", code));
    EXPECT_FALSE(code.bytes.empty());
    EXPECT_EQ(lua_gettop(state), 0);

    // Code without bytes loads as an empty chunk and does nothing.
    ScriptCode empty;
    EXPECT_TRUE(Host().RunScriptCode(nullptr, empty));
    EXPECT_EQ(lua_gettop(state), 0);
}

TEST_F(LuaHostTest, CodeArgumentsCompileStringsAndDumpFunctions)
{
    Push("'return function() from = \"string\" end'");
    Push("function() from = 'function' end");
    Push("print");
    ScriptCode fromString;
    ScriptCode fromFunction;
    ASSERT_TRUE(Host().GetCodeArg(1, fromString));
    ASSERT_TRUE(Host().GetCodeArg(2, fromFunction));
    testing::internal::CaptureStdout();
    ScriptCode fromC;
    EXPECT_FALSE(Host().GetCodeArg(3, fromC));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("(wanted type `code string`)"), std::string::npos);
    EXPECT_EQ(lua_gettop(state), 3);
    lua_settop(state, 0);

    ASSERT_TRUE(Host().RunScriptCode(nullptr, fromString));
    Run("assert(from == 'string')");
    ASSERT_TRUE(Host().RunScriptCode(nullptr, fromFunction));
    Run("assert(from == 'function')");
    EXPECT_EQ(lua_gettop(state), 0);
}

int DumpHere(lua_State* state)
{
    LuaHost(state).DumpLuaStacks();
    return 0;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

TEST_F(LuaHostTest, StackDumpText)
{
    lua_register(state, "dump", DumpHere);
    const char* source = "local count = 5\r\n"
                         "local boom = setmetatable({}, {__tostring = function() error('must not run') end})\r\n"
                         "local function show(word)\r\n"
                         "  dump(count, word, true)\r\n"
                         "end\r\n"
                         "show('hi')\r\n";
    testing::internal::CaptureStdout();
    ASSERT_TRUE(Host().RunScriptString(source));
    const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
    const std::string chunk = "[string \"local count = 5\r...\"]";
    const std::vector<std::string> expected = {
        std::string(42, 'v'),
        "## LUA CALL STACK ##",
        "  #1 global dump",
        "  #2 local show (lines 3-5) @ 4",
        "    Local #1: string word = hi",
        "  #3 " + chunk + " (lines 0-0) @ 6",
        "`show('hi')`",
        "    Local #1: number count = 5",
        "    Local #2: table boom = table: 0x",
        "    Local #3: function show = function: 0x",
        "### LUA VALUE STACK ###",
        "  #1: [number]: <<5>>",
        "  #2: [string]: <<hi>>",
        "  #3: [boolean]: <<true>>",
        std::string(42, '^'),
    };
    ASSERT_EQ(lines.size(), expected.size()) << testing::PrintToString(lines);
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i].ends_with("0x"))
            EXPECT_TRUE(lines[i].starts_with(expected[i])) << lines[i];
        else
            EXPECT_EQ(lines[i], expected[i]);
    }
    EXPECT_EQ(lua_gettop(state), 0);
}

TEST_F(LuaHostTest, StrippedCodeIsDumpedWithoutSourceLines)
{
    lua_register(state, "dump", DumpHere);
    ScriptCode code;
    ASSERT_TRUE(Host().CompileCodePiece("return function() dump() end", code));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(Host().RunScriptCode(nullptr, code));
    const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
    ASSERT_GE(lines.size(), 5u);
    // Without upvalue names Lua cannot tell the global, and without a line table the line is 0.
    EXPECT_EQ(lines[2], "  #1 field dump");
    EXPECT_EQ(lines[3], "  #2 ? (lines 1-1) @ 0");
    EXPECT_EQ(lines[4], "### LUA VALUE STACK ###") << "no source line and no local names";
    EXPECT_EQ(lua_gettop(state), 0);
}

TEST(LuaSourceLine, LinesEndAtCarriageReturnLineFeedOnly)
{
    const struct {
        const char* source;
        int line;
        const char* logged;
    } cases[] = {
        {"a\r\nb\r\nc", 2, "`b`\n"},
        {"a\r\nb\r\nc", 3, "`c`\n"},
        {"a\r\nb\r\nc", 9, "`c`\n"},
        {"a\r\nb\r\nc", 0, "`a\r\nb\r\nc`\n"},
        {"a\nb", 2, "`a\nb`\n"},
        {"a\r\n", 2, "``\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        LogSourceLine(c.source, c.line);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.logged) << c.line;
    }
    // A long line shows its start and its size.
    const std::string longLine = std::string(100000, 'x');
    for (const int line : {0, 1}) {
        testing::internal::CaptureStdout();
        LogSourceLine(longLine.c_str(), line);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "`" + std::string(200, 'x') + "`... (100000 bytes)\n") << line;
    }
}

// A dump shows the start and the size of a long string, wherever it stands: a script's strings
// reach a gigabyte, and a dump shows every local of many levels.
TEST_F(LuaHostTest, StackDumpsShortenLongStrings)
{
    lua_register(state, "dump", DumpHere);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(Host().RunScriptString("local long = ('y'):rep(2^20) dump(long)"));
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string shown = std::string(200, 'y') + "... (1048576 bytes)";
    EXPECT_NE(printed.find("    Local #1: string long = " + shown + "\n"), std::string::npos) << printed.substr(0, 1000);
    EXPECT_NE(printed.find("  #1: [string]: <<" + shown + ">>"), std::string::npos) << printed.substr(0, 1000);
    EXPECT_LT(printed.size(), 4000u);
}

int Answer(lua_State* state)
{
    lua_pushnumber(state, 42);
    return 1;
}

TEST_F(LuaHostTest, RegisterFunctionsFillsAGlobalTable)
{
    Run("Object = setmetatable({}, {__newindex = function(t, k, v) rawset(t, k, v); added = (added or 0) + 1 end})");
    const luaL_Reg functions[] = {{"Answer", Answer}, {"Again", Answer}, {nullptr, nullptr}};
    ASSERT_TRUE(Host().RegisterFunctions("Object", functions));
    EXPECT_EQ(lua_gettop(state), 0);
    Run("assert(Object.Answer() == 42 and Object.Again() == 42 and added == 2)");
}

TEST_F(LuaHostTest, EnumerationTablesBecomeGlobals)
{
    Lua::BeginEnumTable("BlendMode");
    Lua::AddEnumValue("Replace", 0);
    Lua::AddEnumValue("Additive", 7);
    Lua::EndEnumTable();
    EXPECT_EQ(lua_gettop(state), 0);
    Run("assert(BlendMode.Replace == 0 and BlendMode.Additive == 7)");
}

TEST_F(LuaHostTest, FieldHelpers)
{
    LuaHost host = Host();
    Run("Settings = {count = '12', name = 'n', [3] = 'x', flag = false}");
    host.GetGlobalTableField("Settings", "count");
    EXPECT_TRUE(host.IsString(-1));
    EXPECT_FALSE(host.IsNumber(-1));
    EXPECT_EQ(host.GetStringAtTop(), "12");
    lua_pop(state, 1);
    host.GetGlobalTableField("Missing", "count");
    EXPECT_TRUE(host.IsNilAtTop());
    lua_pop(state, 1);
    EXPECT_FALSE(host.IsNilAtTop()) << "nothing is on the stack";
    EXPECT_FALSE(host.IsNumber(1));

    lua_getglobal(state, "Settings");
    EXPECT_EQ(host.GetNumberField("count"), 12.0);
    EXPECT_EQ(host.GetNumberField("name"), 0.0);
    EXPECT_EQ(host.GetNumberField("none"), 0.0);
    EXPECT_TRUE(host.HasField("flag"));
    EXPECT_FALSE(host.HasField("none"));
    std::vector<std::string> keys;
    host.GetStringList(keys);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"count", "flag", "name"}));
    lua_pushnumber(state, 9);
    host.SetTableField("added");
    EXPECT_EQ(lua_gettop(state), 1);
    lua_pop(state, 1);
    Run("assert(Settings.added == 9)");
}

// The helpers read and write the engine's tables raw: a table a script gave hostile metamethods,
// behind globals that have them too, is read as it holds, outside any protected call.
TEST_F(LuaHostTest, FieldHelpersRunNoMetamethodOfTheScripts)
{
    LuaHost host = Host();
    for (const LuaTest::HostileMetamethod& kind : LuaTest::kHostileMetamethods) {
        SCOPED_TRACE(kind.name);
        Run("Settings = {count = 12}");
        LuaTest::HostileScope hostile(state);
        lua_getglobal(state, "Settings");
        hostile.Arm(-1, kind);
        hostile.ArmGlobals(kind);
        EXPECT_NO_THROW({
            host.GetGlobalTableField("Settings", "none");
            EXPECT_TRUE(host.IsNilAtTop());
            lua_pop(state, 1);
            host.GetGlobalTableField("Missing", "none");
            EXPECT_TRUE(host.IsNilAtTop());
            lua_pop(state, 1);
            EXPECT_EQ(host.GetNumberField("count"), 12.0);
            EXPECT_EQ(host.GetNumberField("none"), 0.0);
            EXPECT_FALSE(host.HasField("none"));
            lua_pushnumber(state, 9);
            host.SetTableField("added");
        });
        EXPECT_EQ(LuaTest::HostileScope::Ran(), 0);
        lua_settop(state, 0);
        lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
        lua_pushnil(state);
        lua_setmetatable(state, -2);
        lua_pop(state, 1);
        Run("assert(rawget(Settings, 'added') == 9)");
    }
}

// An error raised outside every protected call is the engine's fatal error, as any other: its
// report, and exit code 3, not an abort.
TEST(LuaPanic, AnUnprotectedErrorIsAFatalReport)
{
    const auto raiseUnprotected = [](bool bare) {
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        LuaHost host = bare ? LuaHost::CreateBareState() : (CreateMainLuaState(), MainLuaHost());
        lua_pushnil(host.State());
        lua_getfield(host.State(), -1, "field of nil");
        std::exit(0);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool bare : {false, true}) {
        SCOPED_TRACE(bare ? "configuration state" : "main state");
        EXPECT_EXIT(raiseUnprotected(bare), ::testing::ExitedWithCode(3),
            "Unprotected error in call to Lua API \\(.*attempt to index a nil value\\)");
    }
}

TEST_F(LuaHostTest, InitializeGameIsCalled)
{
    Run("function InitializeGame() initialized = true end");
    EXPECT_TRUE(CallInitializeGame());
    Run("assert(initialized)");
    EXPECT_EQ(lua_gettop(state), 0);
}

TEST_F(LuaHostTest, FatalScriptErrorsReportAndLeaveTheStackAsFound)
{
    LuaTest::ContinueAfterFatalErrors answerYes;
    Push("'below'");
    const struct {
        const char* name;
        bool (*run)(LuaHost host);
        const char* report;
        // The stacks are printed once for an error raised as a script runs, where it was raised; a
        // chunk that does not load has none to print.
        size_t stackDumps;
    } cases[] = {
        {"chunk raises", [](LuaHost host) { ScriptCode code; return host.CompileCodePiece("error('boom at compile')", code); },
            "Error compiling code piece:\n[string \"error('boom at compile')\"]:1: boom at compile\n", 0},
        {"chunk does not compile", [](LuaHost host) { ScriptCode code; return host.CompileCodePiece("return function(", code); },
            "Error compiling code piece:\n[string \"return function(\"]:1: <name> or '...' expected near <eof>\n", 0},
        {"handler raises",
            [](LuaHost host) {
                ScriptCode code;
                return host.CompileCodePiece("return function() error('boom at run') end", code) &&
                    host.RunScriptCode(nullptr, code);
            },
            "Error executing code in thread:\n\nboom at run\n", 1},
        {"handler is no bytecode",
            [](LuaHost host) {
                ScriptCode code;
                code.bytes = {0x1b, 'L', 'u', 'a', 0x52};
                return host.RunScriptCode(nullptr, code);
            },
            "Error executing code in thread:\n\nattempt to call a string value\n", 1},
        {"script does not compile", [](LuaHost host) { return host.RunScriptString("x = = 1"); },
            "Error compiling script `x = = 1`:\n[string \"x = = 1\"]:1: unexpected symbol near '='\n", 0},
        {"no InitializeGame", [](LuaHost) { return CallInitializeGame(); },
            "Error executing lua function `InitializeGame`:\n\nattempt to call a nil value\n", 1},
        {"no table", [](LuaHost host) { return host.RegisterFunctions("Nowhere", nullptr); },
            "No global table `Nowhere' for the functions\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(c.run(Host()));
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find(std::string("[[ERROR]]\n")), std::string::npos) << printed;
        EXPECT_NE(printed.find(std::string(c.report) + "[[END ERROR]]"), std::string::npos) << printed;
        EXPECT_EQ(Occurrences(printed, "## LUA CALL STACK ##"), c.stackDumps) << printed;
        EXPECT_EQ(lua_gettop(state), 1);
        EXPECT_STREQ(lua_tostring(state, 1), "below");
    }
}

// A handler call finds the message handler that a StackDumpingHandlerAtBottom keeps at the bottom
// of the stack, and reports, dumps and leaves the stack as a call that pushes its own: whether the
// stack was empty when the keeper came, is emptied while it lives, or the state is closed under it.
TEST_F(LuaHostTest, HandlerCallsReportTheSameWithTheMessageHandlerKeptAtTheBottom)
{
    LuaTest::ContinueAfterFatalErrors answerYes;
    ScriptCode raises;
    ScriptCode answers;
    ASSERT_TRUE(Host().CompileCodePiece("return function(self, arg) local here = arg; error('boom at ' .. here) end", raises));
    ASSERT_TRUE(Host().CompileCodePiece("return function(self, arg) return self, arg, 'three' end", answers));
    // What a failing and an answering call print and leave above the top they found.
    const auto calls = [&](LuaHost host) {
        lua_State* state = host.State();
        const int top = lua_gettop(state);
        testing::internal::CaptureStdout();
        std::string seen = host.RunScriptCode(nullptr, raises, [&] { lua_pushstring(state, "the bottom"); }) ? "ran" : "failed";
        seen += " " + std::to_string(lua_gettop(state) - top);
        seen += testing::internal::GetCapturedStdout();
        int object = 0;
        seen += host.RunScriptCode(&object, answers, [&] { lua_pushinteger(state, 2); }) ? " ran" : " failed";
        seen += " " + std::to_string(lua_gettop(state) - top);
        seen += lua_touserdata(state, top + 1) == &object && lua_tointeger(state, top + 2) == 2 ? " self, 2" : " other";
        seen += lua_isstring(state, top + 3) ? std::string(" ") + lua_tostring(state, top + 3) : " none";
        lua_settop(state, top);
        return seen;
    };
    const std::string pushed = calls(Host());
    EXPECT_NE(pushed.find("failed 0"), std::string::npos) << pushed;
    EXPECT_NE(pushed.find("Error executing code in thread:\n\n"), std::string::npos) << pushed;
    EXPECT_EQ(Occurrences(pushed, "## LUA CALL STACK ##"), 1u) << pushed;
    EXPECT_NE(pushed.find(" ran 3 self, 2 three"), std::string::npos) << pushed;

    const struct {
        const char* name;
        int below;      // values on the stack when the keeper comes
        bool emptied;   // the stack emptied while the keeper lives, and a value pushed
        bool kept;      // the handler at the bottom while the calls run
    } cases[] = {
        {"empty stack", 0, false, true},
        {"a value on the stack", 1, false, false},
        {"stack emptied meanwhile", 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lua_settop(state, 0);
        for (int i = 0; i < c.below; ++i)
            lua_pushstring(state, "below");
        {
            const StackDumpingHandlerAtBottom keeper;
            if (c.emptied) {
                lua_settop(state, 0);
                lua_pushstring(state, "after");
            }
            EXPECT_EQ(StackDumpingHandlerAtFirstSlot(state), c.kept);
            const int top = lua_gettop(state);
            EXPECT_EQ(calls(Host()), pushed);
            EXPECT_EQ(lua_gettop(state), top);
        }
        // The keeper takes out only its own handler.
        EXPECT_FALSE(StackDumpingHandlerAtFirstSlot(state));
        EXPECT_EQ(lua_gettop(state), c.emptied ? 1 : c.below);
    }

    // Closed and made anew under the keeper: the keeper leaves the new state alone.
    lua_settop(state, 0);
    {
        const StackDumpingHandlerAtBottom keeper;
        CloseMainLuaHost();
        ASSERT_TRUE(CreateMainLuaState());
        state = MainLuaHost().State();
        lua_pushstring(state, "new");
    }
    EXPECT_EQ(lua_gettop(state), 1);
    lua_settop(state, 0);
    {
        const StackDumpingHandlerAtBottom keeper;
        CloseMainLuaHost();
    }
    ASSERT_TRUE(CreateMainLuaState());
    state = MainLuaHost().State();
}

TEST_F(LuaHostTest, HandlerCodeLoadsUnderItsOwnChunkName)
{
    ScriptCode code;
    ASSERT_TRUE(Host().CompileCodePiece("return function() end", code));
    code.bytes.resize(code.bytes.size() / 2);
    EXPECT_FALSE(Host().LoadScriptCode(code));
    EXPECT_STREQ(lua_tostring(state, -1), "Loaded Script Code: truncated precompiled chunk");
    lua_pop(state, 1);
}

TEST_F(LuaHostTest, ProtectedCallErrorsPrintTheStacksFirst)
{
    LuaTest::ContinueAfterFatalErrors answerYes;
    Run("function fail(x) error('failed with ' .. x) end");
    lua_getglobal(state, "fail");
    lua_pushstring(state, "this");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Host().ProtectedCall(1));
    const std::string printed = testing::internal::GetCapturedStdout();
    // The dump is made where the error was raised, so it shows the levels that raised it.
    const size_t dump = printed.find("## LUA CALL STACK ##\n  #1 global error\n"
                                     "  #2 [string \"function fail(x) error('failed with ' .. x) e...\"] (lines 1-1) @ 1\n"
                                     "`function fail(x) error('failed with ' .. x) end`\n"
                                     "    Local #1: string x = this\n### LUA VALUE STACK ###\n  #1: [string]: <<");
    const size_t report = printed.find("Error executing code in thread:\n\n[string \"function fail(x) error('failed with ' .. x) e...\"]:1: failed with this");
    ASSERT_NE(dump, std::string::npos) << printed;
    ASSERT_NE(report, std::string::npos) << printed;
    EXPECT_LT(dump, report);
    EXPECT_EQ(lua_gettop(state), 0);
}

TEST_F(LuaHostTest, TheReportChannelsPrintTheStacksOfTheCurrentScriptCall)
{
    Push("'on the stack'");
    CurrentLuaContext = state;
    testing::internal::CaptureStdout();
    ReportWarning("a warning");
    const std::string printed = testing::internal::GetCapturedStdout();
    CurrentLuaContext = nullptr;
    EXPECT_NE(printed.find("### LUA VALUE STACK ###\n  #1: [string]: <<on the stack>>\n"), std::string::npos) << printed;
    EXPECT_LT(printed.find("LUA CALL STACK"), printed.find("[[WARNING]]\na warning"));
}

} // namespace
} // namespace QOR

namespace QOR {
namespace {

// Runs in a folder of its own, since the main host reads "data/global.lua" from the working folder.
class LuaMainHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* root = std::getenv("QOR_TEST_TMP");
        folder = std::filesystem::path(root != nullptr ? root : "/tmp") /
            ("lua-main-host-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder / "data");
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
    }
    void TearDown() override
    {
        CloseMainLuaHost();
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }
    void Write(const char* name, const std::string& text)
    {
        std::ofstream(folder / name, std::ios::binary) << text;
    }

    std::filesystem::path folder;
    std::filesystem::path previous;
};

TEST_F(LuaMainHostTest, GlobalScriptRunsAndItsGameTableIsKept)
{
    Write("data/global.lua", "\xEF\xBB\xBFGame = {}\r\nObject = {}\r\n");
    ASSERT_TRUE(CreateMainLuaHost());
    lua_State* state = MainLuaHost().State();
    EXPECT_EQ(lua_gettop(state), 0);
    lua_getglobal(state, "Game");
    lua_getfield(state, LUA_REGISTRYINDEX, "GameID");
    EXPECT_TRUE(lua_istable(state, 1));
    EXPECT_TRUE(lua_rawequal(state, 1, 2)) << "the registry keeps the Game table";
    lua_settop(state, 0);
}

TEST_F(LuaMainHostTest, AMissingGlobalScriptWarnsAndRunsNothing)
{
    testing::internal::CaptureStdout();
    ASSERT_TRUE(CreateMainLuaHost());
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("[[WARNING]]"), std::string::npos) << printed;
    lua_State* state = MainLuaHost().State();
    lua_getfield(state, LUA_REGISTRYINDEX, "GameID");
    EXPECT_TRUE(lua_isnil(state, -1));
    lua_pop(state, 1);
}

TEST_F(LuaMainHostTest, ScriptFileErrorsNameThePath)
{
    LuaTest::ContinueAfterFatalErrors answerYes;
    ASSERT_TRUE(CreateMainLuaState());
    Write("data/broken.lua", "local x = \r\n");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(MainLuaHost().RunScriptFile("data/broken.lua"));
    const std::string printed = testing::internal::GetCapturedStdout();
    // The chunk is named by the file: Lua's message says where, not the first words of the text.
    EXPECT_NE(printed.find("Error compiling script `data/broken.lua`:\ndata/broken.lua:2: unexpected symbol near <eof>"),
        std::string::npos)
        << printed;
    EXPECT_EQ(lua_gettop(MainLuaHost().State()), 0);
}

TEST_F(LuaMainHostTest, AScriptFileFailingAsItRunsDumpsTheLevelsThatFailedUnderItsShownName)
{
    LuaTest::ContinueAfterFatalErrors answerYes;
    ASSERT_TRUE(CreateMainLuaState());
    Write("data/bell.lua", "local function ring(bell)\n"
                           "  return bell.sound.name\n"
                           "end\n"
                           "Bell = { ring = ring }\n"
                           "Bell.ring({})\n");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(MainLuaHost().RunScriptFile("data/bell.lua", "script/20_bell.lua"));
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::vector<std::string> lines = Lines(printed);
    const std::vector<std::string> expected = {
        std::string(42, 'v'),
        "## LUA CALL STACK ##",
        "  #1 field ring (lines 1-3) @ 2",
        "    at script/20_bell.lua:2",
        "    Local #1: table bell = table: 0x",
        "  #2 script/20_bell.lua (lines 0-0) @ 5",
        "    Local #1: function ring = function: 0x",
        "### LUA VALUE STACK ###",
        "  #1: [string]: <<script/20_bell.lua:2: attempt to index field 'sound' (a nil value)>>",
        std::string(42, '^'),
        "[[ERROR]]",
        "Error compiling script `data/bell.lua`:",
        "script/20_bell.lua:2: attempt to index field 'sound' (a nil value)",
    };
    ASSERT_GE(lines.size(), expected.size()) << printed;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i].ends_with("0x"))
            EXPECT_TRUE(lines[i].starts_with(expected[i])) << lines[i];
        else
            EXPECT_EQ(lines[i], expected[i]);
    }
    EXPECT_EQ(lua_gettop(MainLuaHost().State()), 0);
}

TEST_F(LuaMainHostTest, ARunawayRecursionIsDumpedByItsFirstAndLastLevels)
{
    LuaTest::ContinueAfterFatalErrors answerYes;
    ASSERT_TRUE(CreateMainLuaState());
    Write("data/deep.lua", "local function down(n)\n  return 1 + down(n + 1)\nend\ndown(1)\n");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(MainLuaHost().RunScriptFile("data/deep.lua"));
    const std::string printed = testing::internal::GetCapturedStdout();
    // Lua gives up far more than a hundred thousand levels down; the dump shows 22 of them.
    EXPECT_LT(printed.size(), 8000u) << printed.substr(0, 4000);
    const size_t skipped = printed.find(" levels left out)\n");
    ASSERT_NE(skipped, std::string::npos) << printed.substr(0, 4000);
    const size_t count = printed.rfind("... (", skipped);
    ASSERT_NE(count, std::string::npos);
    EXPECT_GT(std::stol(printed.substr(count + 5)), 10000);
    // Twelve levels from the failure down, the ones left out, then the last ten up to the chunk.
    EXPECT_LT(printed.find("  #12 "), skipped) << printed;
    EXPECT_EQ(printed.find("  #13 "), std::string::npos) << printed;
    EXPECT_NE(printed.find("data/deep.lua (lines 0-0) @ 4\n", skipped), std::string::npos) << printed;
    const size_t report = printed.find("Error compiling script `data/deep.lua`:\ndata/deep.lua:");
    ASSERT_NE(report, std::string::npos) << printed;
    EXPECT_NE(printed.find("stack overflow", report), std::string::npos) << printed.substr(report);
    EXPECT_EQ(lua_gettop(MainLuaHost().State()), 0);
}

std::string Describe(const void* subject)
{
    return static_cast<const char*>(subject);
}

TEST(ScriptCallPlace, TheInnermostCallIsNamedUntilItEnds)
{
    EXPECT_EQ(ScriptCallPlace::Innermost(), "");
    {
        const ScriptCallPlace outer(&Describe, "the outer call");
        EXPECT_EQ(ScriptCallPlace::Innermost(), "\n\nthe outer call");
        {
            const ScriptCallPlace inner(&Describe, "the inner call");
            EXPECT_EQ(ScriptCallPlace::Innermost(), "\n\nthe inner call");
        }
        EXPECT_EQ(ScriptCallPlace::Innermost(), "\n\nthe outer call");
        const ScriptCallPlace quiet(&Describe, "");
        EXPECT_EQ(ScriptCallPlace::Innermost(), "") << "a call with nothing to say adds nothing";
    }
    EXPECT_EQ(ScriptCallPlace::Innermost(), "");
}

} // namespace
} // namespace QOR
