// Saves are shared between players, and carry code. A save this installation did not write keeps
// only the code the game's own content holds; its other handlers give way to their definitions'.
#include "Foundation/Config/SaveMarks.h"
#include "Foundation/Files/AtomicWriter.h"
#include "Foundation/Lua/LuaTestState.h"
#include "Foundation/Text/Base64.h"
#include "Records/CompiledCode.h"
#include "SceneTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace QOR {
namespace {

using ObjectsTest::Journal;

constexpr const char* kDefinitionGo = "return function(self) Note('definition Go') end";
constexpr const char* kChangedGo = "return function(self) Note('changed Go') end";

class ForeignSaveCode : public ObjectsTest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        resources->SetUseSavedState(true);
        hall = AddScene("Hall");
        // The lamp's definition handles "Go"; the bulb's handles nothing.
        WriteFile(DefinitionPath("/Hall/"),
            SceneFile("Hall", "<objects><elements count=\"2\"><e><object name=\"Lamp\">" +
                                  HandlerList({Handler("Go", Source(kDefinitionGo))}) +
                                  "</></><e><object name=\"Bulb\"></></></></>"));
    }

    static std::string Handler(const char* event, const std::string& code)
    {
        return std::string("<e><EventHandler><EventName><![CDATA[") + event + "]]></><Code>" + code + "</></></>";
    }
    static std::string HandlerList(const std::vector<std::string>& handlers)
    {
        std::string list = "<EventHandlers><elements count=\"" + std::to_string(handlers.size()) + "\">";
        for (const std::string& handler : handlers)
            list += handler;
        return list + "</></>";
    }
    static std::string Source(const std::string& source) { return "<SourceCode><![CDATA[" + source + "]]></>"; }
    // Compiled, as the engine saves a handler whatever its definition held.
    static std::string Compiled(const std::string& source)
    {
        const ScriptCode code = CompileScriptCode(source);
        return "<ByteCode><![CDATA[" + Base64Encode(code.bytes.data(), code.bytes.size()) + "]]></>";
    }
    // A save of the hall whose object has the handlers given and "Go" queued.
    static std::string SaveText(const char* object, const std::vector<std::string>& handlers)
    {
        return SceneFile("Hall", std::string("<objects><elements count=\"1\"><e><object name=\"") + object + "\">" +
                                     HandlerList(handlers) +
                                     "<ReceivedEventsQueue><elements count=\"1\"><e><EventCall><EventName><![CDATA[Go]]>"
                                     "</><Argument><property type=\"null\"></></></></></></></></></></>");
    }
    // The save as another installation wrote it, with its own key: the player copied its files over,
    // the marks of that installation included.
    void WriteForeignSave(const std::string& text)
    {
        const std::string other = folder + "/other-installation";
        const std::string save = SavePath("/Hall/");
        const std::string name = std::filesystem::path(save).filename().string();
        {
            ResourceTest::UserFolderScope elsewhere(other.c_str());
            std::filesystem::create_directories(other + "/saves");
            FileTests::WriteBytes(other + "/saves/" + name, text);
            SaveMarks::MarkSet marks;
            marks.Note(other + "/saves/" + name, text);
            ASSERT_TRUE(marks.Write());
        }
        std::filesystem::copy_file(other + "/saves/" + name, save, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(other + "/saves/" + std::string(SaveMarks::kMarksFileName),
            resources->GetProfileFolder() + std::string(SaveMarks::kMarksFileName),
            std::filesystem::copy_options::overwrite_existing);
    }
    static size_t Count(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }

    Scene* hall = nullptr;
};

TEST_F(ForeignSaveCode, OnlyTheContentsCodeRunsFromAnotherInstallationsSave)
{
    const struct {
        const char* name;
        const char* object;
        std::string code;
        const char* ownRuns;     // this installation's save: its own code runs
        const char* foreignRuns; // another's: what runs instead
        const char* warning;     // what the one warning about another's says; null: none
    } cases[] = {
        {"a handler saved as its definition gave it", "Lamp", Compiled(kDefinitionGo), "definition Go",
            "definition Go", nullptr},
        {"its definition's source", "Lamp", Source(kDefinitionGo), "definition Go", "definition Go", nullptr},
        {"a changed handler", "Lamp", Compiled(kChangedGo), "changed Go", "definition Go",
            "the handler from the definition runs instead"},
        {"changed source, which would run while read", "Lamp",
            Source("Note('ran while read') return function(self) Note('changed Go') end"), "ran while read changed Go",
            "definition Go", "the handler from the definition runs instead"},
        {"a handler its definition lacks", "Bulb", Compiled(kChangedGo), "changed Go", "",
            "the definition has none, so none runs"},
        // This installation's own save is damaged by them, and the scene starts from its definition.
        {"bytes that are no code at all", "Lamp", "<ByteCode><![CDATA[AAAA]]></>", "definition Go", "definition Go",
            "the handler from the definition runs instead"},
    };
    for (const auto& c : cases) {
        for (const bool own : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (own ? ", this installation's save" : ", another installation's save"));
            Journal().clear();
            const std::string text = SaveText(c.object, {Handler("Go", c.code)});
            if (own)
                WriteFile(SavePath("/Hall/"), text);
            else
                WriteForeignSave(text);
            const std::string reports = ReadAndRun(hall);
            const std::string object = std::string("/Hall/") + c.object;
            if (own || c.warning == nullptr) {
                EXPECT_EQ(Journal(), own ? c.ownRuns : c.foreignRuns) << reports;
                EXPECT_EQ(reports.find("not written by this installation"), std::string::npos) << reports;
                continue;
            }
            EXPECT_EQ(Journal(), c.foreignRuns) << reports;
            EXPECT_EQ(Count(reports, "not written by this installation"), 1u) << reports;
            EXPECT_NE(reports.find("Saved game {" + SavePath("/Hall/") + "} was not written by this installation, "
                                   "and its code for the event `Go` of `" + object + "` is not the game's own; " +
                                   c.warning),
                std::string::npos)
                << reports;
        }
    }
}

// A save of this installation changed afterwards is no longer the one it wrote.
TEST_F(ForeignSaveCode, ASaveChangedAfterItWasMarkedIsAnotherInstallations)
{
    const std::string text = SaveText("Lamp", {Handler("Go", Compiled(kChangedGo))});
    WriteFile(SavePath("/Hall/"), text);
    std::string changed = text;
    changed.insert(changed.find("<objects>"), " ");
    FileTests::WriteBytes(SavePath("/Hall/"), changed);
    const std::string reports = ReadAndRun(hall);
    EXPECT_EQ(Journal(), "definition Go") << reports;
    EXPECT_EQ(Count(reports, "not written by this installation"), 1u) << reports;
}

// Handlers that scripts make at run time are saved compiled and come back as they were.
TEST_F(ForeignSaveCode, HandlersMadeAtRunTimeComeBackFromThisInstallationsSave)
{
    Object* bulb = AddObject(hall, "Bulb");
    ASSERT_TRUE(bulb->AddEventHandler("Go", "return function(self) Note('made at run time') end"));
    ASSERT_TRUE(hall->SaveScene(false));
    Journal().clear();
    bulb->QueueEvent(Symbol::Intern("Go"), Property());
    ASSERT_TRUE(hall->SaveScene(false));
    const std::string reports = ReadAndRun(hall);
    EXPECT_EQ(Journal(), "made at run time") << reports;
    EXPECT_EQ(reports.find("not written by this installation"), std::string::npos) << reports;
}

// The mark lands with its save: when it cannot be written, the save is not replaced either, and the
// old save keeps its own mark.
TEST_F(ForeignSaveCode, ASaveAndItsMarkLandTogether)
{
    Object* bulb = AddObject(hall, "Bulb");
    ASSERT_TRUE(bulb->AddEventHandler("Go", "return function(self) Note('first') end"));
    ASSERT_TRUE(hall->SaveScene(false));
    const std::string first = FileTests::ReadBytes(SavePath("/Hall/"));
    bulb->SetAlpha(0.5f);
    FS::FileReplacementSet::SetWriteFault(
        [](const std::string& path) { return path.find(SaveMarks::kMarksFileName) != std::string::npos; });
    const std::string reports = FileTests::CaptureReports([&] { EXPECT_FALSE(hall->SaveScene(false)); });
    FS::FileReplacementSet::SetWriteFault(nullptr);
    EXPECT_EQ(FileTests::ReadBytes(SavePath("/Hall/")), first) << reports;
    EXPECT_TRUE(SaveMarks::IsMarked(SavePath("/Hall/"), first));
}

// A save names its child scenes, and each child's definition is read and its code run as the game's
// own: a name that leads out of the scenes' folders would make any file named like a definition
// the game's content, and the empty name would make the parent's definition the child's. Such a
// child is left out, with a warning, and nothing of that file runs.
TEST_F(ForeignSaveCode, AChildSceneNamedOutOfItsParentsFolderIsLeftOut)
{
    // A file beside the data root, placed as a definition would be.
    WriteFile(dataRoot + "../elsewhere/scene.xml",
        SceneFile("Elsewhere", "<objects><elements count=\"1\"><e><object name=\"Lamp\">" +
                                   HandlerList({Handler("Go", Source("Note('outside ran') return function() end"))}) +
                                   "</></></></>"));
    WriteFile(dataRoot + "scenes/scene.xml", SceneFile("Above", ""));
    for (const char* name : {"../../../elsewhere", "..", ".", "Hall/..", "x\\y", ""}) {
        SCOPED_TRACE(name);
        for (const bool own : {true, false}) {
            Journal().clear();
            const std::string text = SceneFile("Hall", std::string("<subscenes><elements count=\"1\"><e><![CDATA[") + name +
                                                           "]]></></></><objects><elements count=\"0\"></></>");
            if (own)
                WriteFile(SavePath("/Hall/"), text);
            else
                WriteForeignSave(text);
            const std::string reports = ReadAndRun(hall);
            EXPECT_EQ(Journal(), "") << reports;
            EXPECT_EQ(hall->GetScenes().size(), 0u) << reports;
            EXPECT_NE(reports.find(std::string("lists a child scene named `") + name + "`, which is not the name of a folder"),
                std::string::npos)
                << reports;
        }
    }
}

// The scene whose lamp a definition's chunk gives handlers of its own, new ones at each run.
Scene* lampsScene = nullptr;

int GrowLampHandlers(lua_State*)
{
    static int runs = 0;
    ++runs;
    if (Object* lamp = lampsScene != nullptr ? lampsScene->GetObjectByName("Lamp") : nullptr) {
        for (int i = 0; i < 64; ++i)
            lamp->AddEventHandlerCompiled(("Added" + std::to_string(runs) + "-" + std::to_string(i)).c_str(), ScriptCode());
    }
    return 0;
}

// The definition's handler that replaces a refused one is compiled, and its chunk may give the object
// more handlers, moving the list: the replacement lands in its place all the same.
TEST_F(ForeignSaveCode, ADefinitionsChunkThatAddsHandlersLeavesTheReplacementWhole)
{
    lampsScene = hall;
    lua_State* state = MainLuaHost().State();
    lua_register(state, "GrowLampHandlers", GrowLampHandlers);
    const std::string definitionGo = "GrowLampHandlers() return function(self) Note('definition Go') end";
    WriteFile(DefinitionPath("/Hall/"),
        SceneFile("Hall", "<objects><elements count=\"1\"><e><object name=\"Lamp\">" +
                              HandlerList({Handler("Go", Source(definitionGo))}) + "</></></></>"));
    // This installation's key is made first: a key made later takes the saves there as its own.
    ASSERT_TRUE(SaveMarks::EnsureKey());
    WriteForeignSave(SaveText("Lamp", {Handler("Go", Compiled(kChangedGo))}));
    Journal().clear();
    const std::string reports = ReadAndRun(hall);
    EXPECT_EQ(Journal(), "definition Go") << reports;
    EXPECT_EQ(Count(reports, "the handler from the definition runs instead"), 1u) << reports;
    lampsScene = nullptr;
    lua_pushnil(state);
    lua_setglobal(state, "GrowLampHandlers");
}

} // namespace
} // namespace QOR
