// The code a saved game carries, read and run the way the game reads a save: through the scene
// loader, with the main state's guards, and its handlers run from the object's queue.
#include "Foundation/Lua/LuaChunkBuilder.h"
#include "Foundation/Lua/LuaChunkLoader.h"
#include "Foundation/Lua/LuaTestState.h"
#include "Foundation/Text/Base64.h"
#include "SceneTestSupport.h"

#include <gtest/gtest.h>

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

    Scene* hall = nullptr;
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

} // namespace
} // namespace QOR
