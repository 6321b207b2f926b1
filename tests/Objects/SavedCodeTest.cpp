// The code a saved game carries, read and run the way the game reads a save: through the scene
// loader, with the main state's guards, and its handlers run from the object's queue.
#include "Foundation/Lua/LuaChunkBuilder.h"
#include "Foundation/Lua/LuaChunkLoader.h"
#include "Foundation/Lua/LuaScriptWatch.h"
#include "Foundation/Lua/LuaTestState.h"
#include "Foundation/Text/Base64.h"
#include "Platform/ThreadTime.h"
#include "SceneTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace QOR {
namespace {

using ObjectsTest::Journal;

class SavedCode : public ObjectsTest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        hall = AddScene("Hall");
        WriteFile(DefinitionPath("/Hall/"),
            SceneFile("Hall", "<objects><elements count=\"1\"><e><object name=\"Def\"></></></></>"));
    }

    static std::string Handler(const char* event, const std::string& code)
    {
        return std::string("<e><EventHandler><EventName><![CDATA[") + event + "]]></><Code>" + code + "</></></>";
    }
    static std::string Source(const std::string& source) { return "<SourceCode><![CDATA[" + source + "]]></>"; }
    static std::string Bytes(const std::vector<uint8_t>& chunk)
    {
        return "<ByteCode><![CDATA[" + Base64Encode(chunk.data(), chunk.size()) + "]]></>";
    }
    // A save of the hall whose object "Saved" has the handlers given and has "Go" queued.
    void WriteSave(const std::vector<std::string>& handlers)
    {
        std::string list = "<EventHandlers><elements count=\"" + std::to_string(handlers.size()) + "\">";
        for (const std::string& handler : handlers)
            list += handler;
        list += "</></>";
        WriteFile(SavePath("/Hall/"),
            SceneFile("Hall", "<objects><elements count=\"1\"><e><object name=\"Saved\">" + list +
                                  "<ReceivedEventsQueue><elements count=\"1\"><e><EventCall><EventName><![CDATA[Go]]></>"
                                  "<Argument><property type=\"null\"></></></></></></></></></></>"));
    }

    // Reads a save whose handler source is `source` and then nothing: what was reported, and the
    // processor time the read took.
    std::string ReadTimed(const std::string& source, uint64_t& elapsedNs)
    {
        Journal().clear();
        WriteSave({Handler("Go", Source(source + "\nreturn function() end")),
            Handler("Later", Source("Note('later ran') return function() end"))});
        const uint64_t start = Platform::ThreadCpuTimeNs();
        const std::string reports = ReadAndRun(hall);
        elapsedNs = Platform::ThreadCpuTimeNs() - start;
        return reports;
    }
    // The report and the scene of a damaged save: the definition's objects, none of the save's, and
    // none of its code run.
    void ExpectDamaged(const std::string& reports, const char* why, const char* name)
    {
        EXPECT_NE(reports.find("Saved scene {" + SavePath("/Hall/") + "} is damaged (" + why), std::string::npos)
            << name << ": " << reports;
        EXPECT_EQ(reports.find("[[ERROR]]"), std::string::npos) << name << ": " << reports;
        EXPECT_NE(hall->GetObjectByName("Def"), nullptr) << name;
        EXPECT_EQ(hall->GetObjectByName("Saved"), nullptr) << name;
        EXPECT_EQ(Journal(), "") << name;
    }

    Scene* hall = nullptr;
};

// The budget of saved code for one test, set back afterwards.
class SavedCodeBudgetScope {
public:
    SavedCodeBudgetScope(uint64_t instructions, uint64_t milliseconds)
        : instructions_(SavedCodeInstructionBudget()), milliseconds_(SavedCodeMillisecondBudget())
    {
        SetSavedCodeInstructionBudget(instructions);
        SetSavedCodeMillisecondBudget(milliseconds);
    }
    ~SavedCodeBudgetScope()
    {
        SetSavedCodeInstructionBudget(instructions_);
        SetSavedCodeMillisecondBudget(milliseconds_);
    }

private:
    uint64_t instructions_;
    uint64_t milliseconds_;
};

// Save code tries the ways around the guards that worked: the originals fetched back from the
// guards' upvalues, the registry rewritten, a library closure's state, a hook or a finalizer to
// hide a loop in. Each is refused, and the code goes on.
TEST_F(SavedCode, SourceInASaveStaysInsideTheGuards)
{
    const struct {
        const char* name;
        const char* source;
        const char* noted;
    } cases[] = {
        {"originals from the guards",
            "local n = 0 for _, f in ipairs({load, loadstring, loadfile, debug.setlocal}) do\n"
            " n = n + select('#', debug.getupvalue(f, 1)) end Note('upvalues ' .. n)",
            "upvalues 0"},
        {"setlocal into a table under construction",
            "local raw = select(2, debug.getupvalue(debug.setlocal, 1)) or debug.setlocal\n"
            "local function evil() return raw(2, 2, 'not a table') end\n"
            "local t = {evil(), 2, 3} Note(type(t) .. #t)",
            "table3"},
        {"the registry", "Note(tostring(pcall(function() debug.getregistry()[2] = 1 end)))", "false"},
        {"a library closure", "Note(tostring((debug.getupvalue(string.gmatch('abc', '.'), 1))))", "nil"},
        {"a hook", "Note(tostring(pcall(debug.sethook, function() while true do end end, '', 1)))", "false"},
        {"a finalizer", "Note(tostring(pcall(setmetatable, {}, {__gc = function() while true do end end})))", "false"},
        {"a file outside the game", "Note(tostring(loadfile('/etc/passwd')))", "nil"},
        {"upvalues joined", "Note(tostring(pcall(debug.upvaluejoin, function() return Note end, 1, function() return print end, 1)))",
            "false"},
    };
    for (const auto& c : cases) {
        Journal().clear();
        WriteSave({Handler("Go", Source(std::string(c.source) + "\nreturn function(self, arg) Note('ran') end"))});
        const std::string reports = ReadAndRun(hall);
        EXPECT_EQ(Journal(), std::string(c.noted) + " ran") << c.name << ": " << reports;
        EXPECT_EQ(reports.find("[[ERROR]]"), std::string::npos) << c.name << ": " << reports;
        EXPECT_NE(hall->GetObjectByName("Saved"), nullptr) << c.name;
    }
}

// Bytecode in a save may name the slots the machine takes for granted; the names are dropped when
// it loads, so setlocal finds temporaries there and leaves them be.
TEST_F(SavedCode, BytecodeInASaveCannotNameItsWayIntoHiddenSlots)
{
    const std::vector<std::vector<uint8_t>> chunks = LuaTest::ChunksThatNameTheirSlots();
    const char* const expected[] = {"table", "3"};
    for (size_t i = 0; i < chunks.size(); ++i) {
        Journal().clear();
        WriteSave({Handler("Go", Bytes(chunks[i]))});
        const std::string reports = ReadAndRun(hall);
        EXPECT_EQ(reports.find("is damaged"), std::string::npos) << reports;
        EXPECT_EQ(Journal(), expected[i]) << i << ": " << reports;
    }
}

// Code that cannot run while the save is read (it does not compile, fails, or runs past its
// budget however it loops), or bytecode the loader refuses, makes the save damaged: a warning
// naming the file and the field, and the scene comes from its definition. Nothing is fatal.
TEST_F(SavedCode, CodeThatCannotRunDamagesTheSave)
{
    LuaTest::Proto pastTheStack;
    pastTheStack.code = {LuaTest::ABC(LuaTest::MOVE, 0, 200, 0), LuaTest::ABC(LuaTest::RETURN, 0, 1, 0)};
    const std::vector<uint8_t> refused = LuaTest::WriteChunk(pastTheStack);
    const struct {
        const char* name;
        std::string code;
        const char* why;
    } cases[] = {
        {"does not compile", Source("return function("), "field `SourceCode` fails to compile or run"},
        {"fails", Source("error('no') return function() end"), "field `SourceCode` fails to compile or run"},
        {"loops", Source("while true do end return function() end"), "field `SourceCode` ran past the budget of saved code"},
        {"loops inside pcall", Source("while true do pcall(function() while true do end end) end return function() end"),
            "field `SourceCode` ran past the budget of saved code"},
        {"loops in a coroutine",
            Source("local co = coroutine.wrap(function() while true do pcall(coroutine.yield) end end)\n"
                   "while true do pcall(co) end return function() end"),
            "field `SourceCode` ran past the budget of saved code"},
        {"refused bytecode", Bytes(refused), "field `ByteCode` holds code that does not load"},
    };
    for (const auto& c : cases) {
        Journal().clear();
        WriteSave({Handler("Go", c.code), Handler("Later", Source("Note('later ran') return function() end"))});
        const std::string reports = ReadAndRun(hall);
        EXPECT_NE(reports.find("Saved scene {" + SavePath("/Hall/") + "} is damaged (" + c.why), std::string::npos)
            << c.name << ": " << reports;
        EXPECT_EQ(reports.find("[[ERROR]]"), std::string::npos) << c.name << ": " << reports;
        EXPECT_NE(hall->GetObjectByName("Def"), nullptr) << c.name;
        EXPECT_EQ(hall->GetObjectByName("Saved"), nullptr) << c.name;
        EXPECT_EQ(Journal(), "") << c.name << ": no code of a damaged save runs once it is known";
    }
}

// Library calls whose work their instructions do not show (a call is one instruction however long
// it runs), and instructions that copy or compare much: each damages the save, and the read ends
// within the budget's time and as much again, the time a save takes whose code spends the budget
// raising and catching errors. The game's instructions, a shorter time, to keep the test short.
TEST_F(SavedCode, SlowLibraryCallsDamageTheSaveWithinItsBudget)
{
    const SavedCodeBudgetScope budget(kSavedCodeInstructionBudget, 500);
    uint64_t referenceNs = 0;
    ExpectDamaged(ReadTimed("while true do pcall(error, 'again') end", referenceNs),
        "field `SourceCode` ran past the budget of saved code", "reference");
    const struct {
        const char* name;
        const char* source;
    } calls[] = {
        {"rep of nothing", "for i = 1, 40 do string.rep('', 2^31 - 1) end"},
        {"rep as a method", "for i = 1, 40 do pcall(('').rep, '', 2^31 - 1) end"},
        {"a pattern that backtracks", "string.find(('a'):rep(3000), ('a*'):rep(10) .. 'b')"},
        {"a match that backtracks", "for i = 1, 100 do pcall(string.match, ('a'):rep(3000), ('.-'):rep(6) .. '$') end"},
        {"gsub with a function", "string.gsub(('a'):rep(3000), ('a-'):rep(6) .. 'b', function() end)"},
        {"a kept gmatch iterator", "local it = ('a'):rep(3000):gmatch(('.-'):rep(6) .. 'b') for i = 1, 10 do pcall(it) end"},
        {"concat with a long separator",
            "local t = {} for i = 1, 2^16 do t[i] = '' end local sep = ('x'):rep(2^14)\n"
            "for i = 1, 100 do pcall(table.concat, t, sep) end"},
        {"unpack of a long range", "local t = {} for i = 1, 1e5 do local n = select('#', unpack(t, 1, 999000)) end"},
        {"byte of a long range", "local s = ('x'):rep(999000) for i = 1, 1e5 do local n = select('#', s:byte(1, -1)) end"},
        {"insert at the front", "local t = {} for i = 1, 2^17 do t[i] = i end for i = 1, 1e5 do table.insert(t, 1, i) end"},
        {"sort of long strings",
            "local t = {} local s = ('x'):rep(2^16) for i = 1, 3000 do t[i] = s .. (i % 7) end\n"
            "for i = 1, 100 do table.sort(t) end"},
        {"load of a long text", "local s = '--' .. ('x'):rep(2^24) for i = 1, 1e4 do load(s) end"},
        {"collections", "local t = {} for i = 1, 1e5 do t[i] = {} end for i = 1, 1e5 do collectgarbage() end"},
        {"concatenation of a long string", "local s = ('x'):rep(2^22) for i = 1, 1e5 do local t = s .. i end"},
        {"comparison of long strings",
            "local a, b = ('x'):rep(2^22) .. 'a', ('x'):rep(2^22) .. 'b' for i = 1, 1e7 do local c = a < b end"},
        {"vararg copies",
            "local function count(...) return select('#', ...) end\n"
            "local function spread(...) for i = 1, 1e6 do count(...) end end spread(unpack({}, 1, 250000))"},
        {"a coroutine resumed",
            "local co = coroutine.wrap(function() while true do pcall(string.rep, '', 2^30) coroutine.yield() end end)\n"
            "while true do co() end"},
    };
    for (const auto& call : calls) {
        uint64_t elapsedNs = 0;
        ExpectDamaged(ReadTimed(call.source, elapsedNs), "field `SourceCode` ran past the budget of saved code", call.name);
        EXPECT_LT(elapsedNs, 2 * referenceNs) << call.name << ": " << elapsedNs / 1000000 << " ms, the reference "
                                               << referenceNs / 1000000 << " ms";
    }
}

// The result of `source` run as play runs the game's scripts, but under a budget, so that code a
// save left behind that never ends fails the check instead of holding the test.
std::string RunAfterTheRead(const char* source)
{
    lua_State* state = MainLuaHost().State();
    const ScriptInstructionBudget bounded(1000000);
    std::string result = "stopped";
    if (luaL_loadstring(state, source) == LUA_OK && CallScript(state, 0, 1, 0) == LUA_OK)
        result = lua_tostring(state, -1) != nullptr ? lua_tostring(state, -1) : "not text";
    lua_settop(state, 0);
    return result;
}

// A save refused once its code has run (the code fails, or runs past its budget) is not used, and
// leaves nothing of that code behind: no function of the game's or of the libraries replaced, no
// metatable shared by all strings, numbers, functions, booleans or nil, or by the globals, no
// upvalue of a game's function changed, no coroutine kept. Any of them would run later for the
// player, outside every budget, where a loop holds the game.
TEST_F(SavedCode, ARefusedSaveLeavesNothingOfItsCodeBehind)
{
    const SavedCodeBudgetScope budget(1000000, 0);
    const char* const game =
        "GameTable = {handler = function() return 'game' end} function GameFunction() return 'game' end\n"
        "do local step = function() return 'game' end function GameStep() return step() end end\n"
        "GameUpper = string.upper";
    const struct {
        const char* name;
        const char* leaves;
        const char* check;
        const char* expected;
    } cases[] = {
        {"the strings' metatable", "debug.setmetatable('', {__index = function() while true do end end})",
            "return ('x'):upper()", "X"},
        {"the strings' metatable changed in place", "getmetatable('').__index = function() while true do end end",
            "return ('x'):upper()", "X"},
        {"a library function", "string.upper = function() while true do end end", "return ('x'):upper()", "X"},
        {"nil's metatable", "debug.setmetatable(nil, {__index = function() while true do end end})",
            "return tostring(pcall(function() local t return t.x end))", "false"},
        {"the numbers' metatable", "debug.setmetatable(0, {__index = function() while true do end end})",
            "return tostring(pcall(function() local n = 1 return n.x end))", "false"},
        {"the functions' metatable", "debug.setmetatable(print, {__index = function() while true do end end})",
            "return tostring(pcall(function() return print.x end))", "false"},
        {"the booleans' metatable", "debug.setmetatable(true, {__index = function() while true do end end})",
            "return tostring(pcall(function() local b = true return b.x end))", "false"},
        {"the globals' metatable", "setmetatable(_G, {__newindex = function() while true do end end})",
            "SetInPlay = 'set' local v = SetInPlay SetInPlay = nil return v", "set"},
        {"a game's function", "GameFunction = function() while true do end end", "return GameFunction()", "game"},
        {"a function in a game's table", "GameTable.handler = function() while true do end end",
            "return GameTable.handler()", "game"},
        {"an upvalue of a game's function", "debug.setupvalue(GameStep, 1, function() while true do end end)",
            "return GameStep()", "game"},
        {"a kept coroutine", "KeptCoroutine = coroutine.wrap(function() while true do coroutine.yield() end end)",
            "return tostring(KeptCoroutine)", "nil"},
    };
    const struct {
        const char* how;
        const char* why;
    } endings[] = {
        {"error('refused')", "field `SourceCode` fails to compile or run"},
        {"while true do end", "field `SourceCode` ran past the budget of saved code"},
    };
    lua_State* state = MainLuaHost().State();
    for (const auto& c : cases) {
        for (const auto& ending : endings) {
            SCOPED_TRACE(std::string(c.name) + ", then " + ending.how);
            ASSERT_EQ(luaL_dostring(state, game), LUA_OK);
            uint64_t elapsedNs = 0;
            const std::string reports = ReadTimed(std::string(c.leaves) + "\n" + ending.how, elapsedNs);
            ExpectDamaged(reports, ending.why, c.name);
            EXPECT_EQ(RunAfterTheRead(c.check), c.expected);
            // Whatever was left, the next case starts from the state the game made.
            ASSERT_EQ(luaL_dostring(state,
                          "debug.setmetatable('', {__index = string}) string.upper = GameUpper\n"
                          "for _, v in ipairs({0, print, true}) do debug.setmetatable(v, nil) end debug.setmetatable(nil, nil)\n"
                          "setmetatable(_G, nil) GameTable, GameFunction, GameStep, KeptCoroutine, GameUpper = nil"),
                LUA_OK);
        }
    }
}

// The scene the function below reads.
Scene* sceneToRead = nullptr;

int ReadTheScene(lua_State*)
{
    if (sceneToRead != nullptr)
        sceneToRead->ReadSceneFile();
    return 0;
}

// A save read while a script runs (a location changed from a handler) sees that script's frames on
// the stack. Refused, it leaves the script's locals, and the tables only they reach, as they were
// when the read began: the script goes on as if the save had never been read.
TEST_F(SavedCode, ARefusedSaveLeavesTheLocalsOfTheScriptThatReadItAsTheyWere)
{
    sceneToRead = hall;
    lua_State* state = MainLuaHost().State();
    lua_register(state, "ReadTheScene", ReadTheScene);
    ASSERT_EQ(luaL_dostring(state,
                  "function GameVisit(...) local target, mine = 'game', {value = 'game'} ReadTheScene()\n"
                  " return target .. '/' .. mine.value .. '/' .. select(1, ...) end"),
        LUA_OK);
    // Level 1 is the save's chunk, 2 the engine's function that reads it, 3 the game's.
    const char* const changes[] = {
        "debug.setlocal(3, 1, 'save')",
        "local _, mine = debug.getlocal(3, 2) mine.value = 'save'",
        "debug.setlocal(3, -1, 'save')",
    };
    for (const char* change : changes) {
        SCOPED_TRACE(change);
        Journal().clear();
        WriteSave({Handler("Go", Source(std::string(change) + " error('refused') return function() end"))});
        std::string result;
        const std::string reports = FileTests::CaptureReports([&] {
            LuaTest::ContinueAfterFatalErrors answerYes;
            ASSERT_EQ(luaL_dostring(state, "return GameVisit('game')"), LUA_OK) << lua_tostring(state, -1);
            result = lua_tostring(state, -1);
            lua_settop(state, 0);
        });
        EXPECT_NE(reports.find("is damaged (field `SourceCode` fails to compile or run"), std::string::npos) << reports;
        EXPECT_EQ(result, "game/game/game");
    }
    sceneToRead = nullptr;
}

// Before a save's first code runs, the engine notes what that code could change, which is as much as
// the game's tables hold: the work is charged to the save's budget like the code's own, and a save
// that cannot pay for it is damaged before any of its code runs.
TEST_F(SavedCode, NotingWhatSavedCodeMayChangeIsChargedToItsBudget)
{
    const SavedCodeBudgetScope budget(1000000, 0);
    lua_State* state = MainLuaHost().State();
    ASSERT_EQ(luaL_dostring(state, "GameTables = {} for i = 1, 50000 do GameTables[i] = {i} end"), LUA_OK);
    uint64_t elapsedNs = 0;
    ExpectDamaged(ReadTimed("Note('ran')", elapsedNs), "field `SourceCode` ran past the budget of saved code", "large");
    ASSERT_EQ(luaL_dostring(state, "GameTables = nil"), LUA_OK);
    Journal().clear();
    WriteSave({Handler("Go", Source("Note('read') return function() Note('ran') end"))});
    const std::string reports = ReadAndRun(hall);
    EXPECT_EQ(Journal(), "read ran") << reports;
}

// Code that asks for more heap than the limit while the save is read damages the save; the game
// goes on with the definition.
TEST_F(SavedCode, RunningOutOfHeapWhileReadingDamagesTheSave)
{
    const LuaTest::HeapLimitScope limit(4u << 20);
    const char* const hungry[] = {
        "local t = {} for i = 1, 1e7 do t[i] = {} end",
        "local s = 'x' while true do s = s .. s end",
    };
    for (const char* source : hungry) {
        uint64_t elapsedNs = 0;
        ExpectDamaged(ReadTimed(source, elapsedNs), "field `SourceCode` fails to compile or run: not enough memory", source);
    }
}

} // namespace
} // namespace QOR
