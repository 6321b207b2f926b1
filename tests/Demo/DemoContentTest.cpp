// The demo's content checked before the game runs: every tagged-text file reads, every reference
// between scene files names something that exists, the scripts and every handler compile in the
// game's own Lua state and call only functions the engine's tables have, and every text key is
// translated in both languages.
#include "DemoTestSupport.h"
#include "ScriptTableNames.h"

#include "Foundation/Lua/LuaHost.h"
#include "Foundation/Serialization/Serializer.h"
#include "Foundation/Text/TextEncoding.h"
#include "GameText/TranslationTable.h"
#include "Scripting/Scripting.h"

#include <regex>
#include <set>

namespace QOR {
namespace {

using DemoContent = DemoTest::DemoFolder;
using DemoTest::boxes;

// The text of every match of a pattern's first group.
std::vector<std::string> Matches(const std::string& text, const std::regex& pattern)
{
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1].str());
    return found;
}

// The scene path of a scene file: "scenes/locations/hall/scene.xml" -> the path its parent's
// record names it by, found by following the subscene names from game.xml (case as written there).
struct SceneTree {
    std::map<std::string, std::string> fileOfPath; // scene path -> its compacted file text
    std::set<std::string> objects;                 // every object path
};

bool ReadSceneTree(const std::string& root, SceneTree& tree, std::string& problem)
{
    const std::regex subscenes("<subscenes><elements count=\"\\d+\">(.*?)</></>");
    const std::regex name("<e><!\\[CDATA\\[(.*?)\\]\\]>");
    const std::regex object("<e><object name=\"([^\"]+)\">");
    std::vector<std::pair<std::string, std::string>> pending = {{"/", root + "game.xml"}};
    while (!pending.empty()) {
        auto [path, file] = pending.back();
        pending.pop_back();
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            problem = "no file " + file + " for the scene " + path;
            return false;
        }
        std::stringstream text;
        text << in.rdbuf();
        tree.fileOfPath[path] = text.str();
        // Only this scene's own list: the first one in the file.
        std::smatch list;
        if (std::regex_search(tree.fileOfPath[path], list, subscenes))
            for (const std::string& child : Matches(list[1].str(), name)) {
                std::string childPath = path + child + "/";
                std::string lower = childPath;
                std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
                pending.push_back({childPath, root + "scenes" + lower + "scene.xml"});
            }
        for (const std::string& objectName : Matches(tree.fileOfPath[path], object))
            tree.objects.insert(path + objectName);
    }
    return true;
}

TEST_F(DemoContent, SceneFilesReadAndTheirReferencesNameWhatExists)
{
    std::string error;
    ASSERT_TRUE(QorDemo::InstallContent(QOR_DEMO_CONTENT_DIR, work, error)) << error;
    ASSERT_TRUE(QorDemo::GeneratePictures(work, error)) << error;

    // Every tagged-text file parses, scene files inside "scene" named after their folder.
    const std::vector<std::string> files = FilesUnder(QorDemo::kDataRootFolder, {".xml"});
    ASSERT_GE(files.size(), 15u);
    for (const std::string& file : files) {
        Serializer in;
        EXPECT_TRUE(in.BeginRead(file, Serializer::ParseFailure::Quiet)) << file << ": " << in.LastError();
        in.End();
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front();

    SceneTree tree;
    ASSERT_TRUE(ReadSceneTree(DataRoot(), tree, error)) << error;
    EXPECT_EQ(tree.fileOfPath.size(), files.size() - 1) << "a scene file that no record names, or sounds.xml is missing";
    for (const char* needed : {"/Locations/Logos/", "/Locations/MainMenu/", "/Cursors/", "/Interface/", "/Interface/InterfaceHint/", "/OptionBox/"})
        EXPECT_TRUE(tree.fileOfPath.count(needed)) << needed;
    for (const char* needed : {"/Cursors/default_cursor", "/Interface/zoom_closebutton", "/Interface/inv_key"})
        EXPECT_TRUE(tree.objects.count(needed)) << needed;

    const std::regex image("<SourceImageFile><!\\[CDATA\\[(.*?)\\]\\]>");
    const std::regex reference("<(?:Class|Target|ShapeSourceObject|CurrentLocation|CursorsScene|InterfaceScene|InterfaceMainScene|"
                               "LocationsScene|ClassesScene|ConnectedScene)><!\\[CDATA\\[(.+?)\\]\\]>");
    const std::regex scriptable("<property type=\"scriptable\"[^>]*><!\\[CDATA\\[(.+?)\\]\\]>");
    const std::regex element("<Type><!\\[CDATA\\[\\w+:(.+?)\\?");
    for (const auto& [path, text] : tree.fileOfPath) {
        SCOPED_TRACE(path);
        for (const std::string& file : Matches(text, image))
            EXPECT_TRUE(std::filesystem::exists(DataRoot() + file)) << "no picture " << file;
        std::vector<std::string> named = Matches(text, reference);
        for (const std::string& more : Matches(text, scriptable))
            named.push_back(more);
        for (const std::string& more : Matches(text, element))
            named.push_back(more);
        for (const std::string& target : named)
            EXPECT_TRUE(tree.fileOfPath.count(target) || tree.objects.count(target)) << "nothing at " << target;
    }
}

// The game's main state as start-up makes it: "data/global.lua", CreateMeta and the tables, then
// the script folder in name order as a game load runs it.
class DemoScripts : public DemoContent {
protected:
    void SetUp() override
    {
        DemoContent::SetUp();
        previous = std::filesystem::current_path();
    }
    void TearDown() override
    {
        StopScripting();
        std::filesystem::current_path(previous);
        DemoContent::TearDown();
    }
    std::filesystem::path previous;
};

TEST_F(DemoScripts, ScriptsAndHandlersCompileAndCallOnlyTheEnginesFunctions)
{
    std::string error;
    ASSERT_TRUE(QorDemo::InstallContent(QOR_DEMO_CONTENT_DIR, work, error)) << error;
    std::filesystem::current_path(work);
    ASSERT_TRUE(StartScripting());
    LuaHost& host = MainLuaHost();
    const std::vector<std::string> scripts = FilesUnder(std::string(QorDemo::kDataRootFolder) + "/script", {".lua"});
    ASSERT_GE(scripts.size(), 5u);
    std::string allSources;
    for (const std::string& script : scripts) {
        EXPECT_TRUE(host.RunScriptFile(script.c_str())) << script;
        allSources += ReadAll(script);
    }
    // The functions the engine calls exist.
    lua_State* state = host.State();
    for (const char* global : {"InitializeGame", "CreateMeta"}) {
        lua_getglobal(state, global);
        EXPECT_TRUE(lua_isfunction(state, -1)) << global;
        lua_pop(state, 1);
    }
    host.GetGlobalTableField("Game", "StopUsingItem");
    EXPECT_TRUE(lua_isfunction(state, -1));
    lua_pop(state, 1);

    // Every handler and sequence point of every scene file compiles as the scene reader compiles it.
    const std::regex source("<SourceCode><!\\[CDATA\\[([^]*?)\\]\\]>");
    int handlers = 0;
    for (const std::string& file : FilesUnder(QorDemo::kDataRootFolder, {".xml"}))
        for (const std::string& code : Matches(ReadAll(file), source)) {
            ScriptCode compiled;
            EXPECT_TRUE(host.CompileCodePiece(code.c_str(), compiled)) << code;
            EXPECT_FALSE(compiled.bytes.empty()) << file << ": " << code;
            allSources += code + "\n";
            ++handlers;
        }
    EXPECT_GE(handlers, 40);
    EXPECT_TRUE(boxes.empty()) << boxes.front();

    // Calls through the engine's tables name functions those tables have: "Object.Show(" or
    // "Game:PlaySound(". Demo's own functions and Game.StopUsingItem (defined here) are not the engine's.
    const std::regex call("\\b(Scriptable|Scene|Object|Game|TaskList|Achievement)[.:]([A-Za-z_]\\w*)\\s*\\(");
    const auto& names = DemoTest::ScriptTableNames();
    std::set<std::string> used;
    for (auto it = std::sregex_iterator(allSources.begin(), allSources.end(), call); it != std::sregex_iterator(); ++it) {
        const std::string table = (*it)[1].str();
        const std::string function = (*it)[2].str();
        if (table == "Game" && function == "StopUsingItem")
            continue;
        EXPECT_TRUE(names.at(table).count(function)) << table << "." << function << " is no function of the engine";
        used.insert(table + "." + function);
    }
    EXPECT_GE(used.size(), 60u);
}

TEST_F(DemoContent, EveryTextKeyIsTranslatedInBothLanguages)
{
    std::string error;
    ASSERT_TRUE(QorDemo::InstallContent(QOR_DEMO_CONTENT_DIR, work, error)) << error;
    std::map<std::string, TranslationTable> tables;
    for (const char* language : {"en", "de"}) {
        const std::string text = ReadAll(DataRoot() + "translations/" + language + ".csv");
        ASSERT_FALSE(text.empty()) << language;
        tables[language].Parse(Utf8ToUtf16(text));
    }
    // Keys written in labels ("0[group]key"), in handlers and scripts ("[group]key" literals) and
    // the keys "[achievements]" + the name of each achievement.
    std::string all;
    for (const std::string& file : FilesUnder(QorDemo::kDataRootFolder, {".xml", ".lua"}))
        all += ReadAll(file) + "\n";
    const std::regex key("\\[(\\w+)\\](\\w+)");
    std::set<std::pair<std::string, std::string>> keys;
    for (auto it = std::sregex_iterator(all.begin(), all.end(), key); it != std::sregex_iterator(); ++it)
        keys.insert({(*it)[1].str(), (*it)[2].str()});
    keys.insert({"achievements", "Librarian"});
    // "[tasks]library" and the like come from the task list's description keys; CDATA openings
    // ("[CDATA[") are not keys.
    keys.erase({"CDATA", "CDATA"});
    ASSERT_GE(keys.size(), 30u);
    for (const auto& [group, name] : keys) {
        if (group == "CDATA")
            continue;
        for (const auto& [language, table] : tables) {
            const TranslationRecord* record = table.FindRecord(group, name);
            EXPECT_NE(record, nullptr) << language << " has no [" << group << "]" << name;
            if (record) {
                EXPECT_FALSE(record->Value(4).empty()) << language << " [" << group << "]" << name;
            }
        }
    }
    // Both languages hold the same keys.
    for (const TranslationRecord& record : tables["en"].Records())
        if (record.kind == TranslationRecord::kKeyed) {
            bool found = false;
            for (const TranslationGroup& group : tables["en"].Groups())
                if (&record >= &tables["en"].Records()[group.first] && &record < &tables["en"].Records()[group.first] + group.count)
                    found = tables["de"].FindRecord(group.name, record.key) != nullptr;
            EXPECT_TRUE(found) << "German lacks " << Utf16ToUtf8(record.key);
        }
}

} // namespace
} // namespace QOR
