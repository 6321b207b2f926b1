#include "Scripting/GameFunctions.h"

#include "Foundation/Config/CVars.h"
#include "Game/Game.h"
#include "Game/GameServices.h"
#include "GameText/GameText.h"
#include "Graphics/GraphicsContext.h"
#include "Objects/Object.h"
#include "Objects/Scene.h"
#include "Platform/WebPage.h"
#include "Progress/Achievement.h"
#include "Progress/ProgressLayer.h"
#include "Progress/TaskListNode.h"
#include "Foundation/Lua/LuaChunkLoader.h"
#include "Foundation/Text/Strings.h"
#include "Resources/ResourceManager.h"
#include "Scripting/DataRootPath.h"
#include "ScriptingTestState.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace QOR {
namespace {

using ScriptingTest::boxes;

// A window of fixed sizes whose mode changes are only counted, and a browser that is only told.
std::vector<std::string> videoModes;
const WindowPort kWindow{
    [](int32_t width, int32_t height, bool fullscreen) {
        videoModes.push_back(std::to_string(width) + "x" + std::to_string(height) + (fullscreen ? " full" : ""));
    },
    [] { return Point{1920, 1080}; },
    [] { return int32_t(0); },
    [] { return Point{1200, 800}; },
    [] { return Point{1024, 768}; },
    [] { videoModes.push_back("end"); },
};
std::vector<std::string> pages;
bool OpenPage(const std::string& address)
{
    pages.push_back(address);
    return true;
}

class GameFunctions : public ScriptingTest::TableTest {
protected:
    void SetUp() override
    {
        TableTest::SetUp();
        SetWindowPort(&kWindow);
        GameServices::ForgetChosenWindowSize();
        Platform::SetWebPageLauncher(&OpenPage);
        videoModes.clear();
        pages.clear();
        // Into the Game table start-up made, which holds the Game at element 1.
        ASSERT_TRUE(MainLuaHost().RegisterFunctions("Game", Scripting::kGameFunctions));
        Run("PointMetatable = {} function ClearMapAlerts() mapCleared = true end function ShowMapAlert() end");
        ObjectRegistry::Register("/", &game);
        MakeRoom();
        savedShowFPS = cvShowFPS.Get();
        // Progress with one task tree and one achievement: chapter, find and collector to scripts.
        ProgressLayer& progress = ProgressLayer::InstallInto(game);
        auto root = std::make_unique<TaskListNode>();
        root->SetID("Chapter");
        TaskListNode* chapter = progress.Tasks().AddRoot(std::move(root));
        auto child = std::make_unique<TaskListNode>();
        child->SetID("Find");
        SetGlobalObject("find", chapter->AddChild(std::move(child)));
        SetGlobalObject("chapter", chapter);
        auto collector = std::make_unique<Achievement>();
        collector->SetName("Collector");
        progress.Achievements().AddBaseAchievement(std::make_unique<Achievement>(*collector));
        SetGlobalObject("collector", progress.Achievements().AddAchievement(std::move(collector)));
    }
    void TearDown() override
    {
        cvShowFPS.Set(savedShowFPS);
        game.SetProgress(nullptr);
        Platform::SetWebPageLauncher(nullptr);
        SetWindowPort(nullptr);
        GameServices::ForgetChosenWindowSize();
        TableTest::TearDown();
    }
    // The Game as SetUp left it, for each row of a table.
    void ResetGame()
    {
        game.SetWaitForScenes(false);
        game.SetKeyboardFocusObject(nullptr);
        game.SetBlockInputCounter(0);
        game.SetItemSize({72, 60});
        game.SetCurrentLocation(nullptr);
        game.SetCurrentInterface(nullptr);
        game.SetCursorChangeDisabled(false);
        game.SetSaveDisabled(true);
        game.SetEndGame(false);
        game.SetUseHardwareCursors(true);
        game.SetFirstRun(true);
        game.SetDifficultySetting(1);
        game.SetFullscreenSetting(true);
        cvShowFPS.Set(false);
        game.ClearDirty();
    }

    bool savedShowFPS = false;
};

// Every row bound so far, in the table's order, but GetTranslationFormatted, which reads any number
// of arguments.
const ScriptingTest::RowCase kRows[] = {
    {"IsTablet", 1, "", "r == false", false},
    {"GetPlatformName", 1, "", "r == 'Win32'", false},
    {"IsNoQuit", 1, "", "r == false", false},
    {"SetCVar", 3, "'cvShowFPS', true", "n == 1 and r == nil", false},
    {"GetCVar", 2, "'cvShowFPS'", "r == false", false},
    {"GetTranslationMetadata", 2, "'[menu]start'", "r == ''", false},
    {"HasTranslationRecord", 2, "'[menu]start'", "r == false", false},
    {"GetCurrentLanguage", 1, "", "r == ''", false},
    {"CallGlobalEvent", 3, "'Nobody', 1", "n == 1 and r == nil", false},
    {"GetHint", 1, "", "type(r) == 'table' and r[1] == nil and r[2] == nil", false},
    {"GetGlint", 1, "", "n == 1 and r == nil", false},
    {"GetAchievement", 2, "'Collector'", "r == collector", false},
    {"GetAllAchievements", 1, "", "#r == 1 and r[1] == collector", false},
    {"DEBUG_ResetAllAchievements", 1, "", "n == 1 and r == nil", false},
    {"GetRootDataPath", 1, "", "r == 'data/'", false},
    {"LoadTextFile", 2, "'data/no such file.txt'", "r == ''", false},
    {"GetLoadedPercent", 1, "", "r == 1", false},
    {"IsLoaded", 1, "", "r == true", false},
    {"OnChangedLocation", 1, "", "n == 1 and r == nil", false},
    {"LoadAccessibleScenes", 1, "", "n == 1 and r == nil", false},
    {"LoadAccessibleScenesFrom", 2, "s", "n == 1 and r == nil", false},
    {"GetWaitForScenes", 1, "", "r == false", false},
    {"SetWaitForScenes", 2, "true", "Game.GetWaitForScenes(Game) == true", true},
    {"GetEstimatedTotalLoadedSceneMemorySize", 1, "", "r == string.rep('0', 64)", false},
    {"GetLastMousePos", 1, "", "r[1] == 0 and r[2] == 0 and getmetatable(r) == PointMetatable", false},
    {"GetLastButtons", 1, "", "r == 0", false},
    {"GetCurrentMousePos", 1, "", "r[1] == 0 and r[2] == 0 and getmetatable(r) == PointMetatable", false},
    {"GetCurrentButtons", 1, "", "r == 0", false},
    {"GetMouseOverObject", 1, "", "n == 1 and r == nil", false},
    {"GetMouseDownObject", 1, "", "n == 1 and r == nil", false},
    {"GetKeyboardFocusObject", 1, "", "n == 1 and r == nil", false},
    {"SetKeyboardFocusObject", 2, "o", "Game.GetKeyboardFocusObject(Game) == o", true},
    {"FocusKeyboard", 2, "o", "Game.GetKeyboardFocusObject(Game) == o", false},
    {"LoseKeyboardFocus", 2, "true", "n == 1 and r == nil and Game.GetKeyboardFocusObject(Game) == nil", false},
    {"StartTextInput", 1, "", "n == 1 and r == nil", false},
    {"StopTextInput", 1, "", "n == 1 and r == nil", false},
    {"GetBlockInputCounter", 1, "", "r == 0", false},
    {"SetBlockInputCounter", 2, "3", "Game.GetBlockInputCounter(Game) == 3", true},
    {"BlockInput", 1, "", "Game.GetBlockInputCounter(Game) == 1", false},
    {"UnblockInput", 1, "", "Game.GetBlockInputCounter(Game) == 0", false},
    {"GetFingers", 1, "", "type(r) == 'table' and #r == 0", false},
    {"DrawText", 7, "'main', '[menu]start', {1, 2}, {1, 1, 1, 1}, 1, 0", "n == 1 and r == nil", false},
    {"DrawTextDirect", 8, "'main', 'Hello', {1, 2}, {1, 1, 1, 1}, 1, 0, 0", "n == 1 and r == nil", false},
    {"GetFontHeight", 2, "'main'", "type(r) == 'number'", false},
    {"SetResolution", 4, "800, 600, false", "n == 1 and r == nil", false},
    {"GetResolution", 1, "", "r[1] == 1024 and r[2] == 768 and getmetatable(r) == PointMetatable", false},
    {"GetWindowSize", 1, "", "r[1] == 1200 and r[2] == 800 and getmetatable(r) == PointMetatable", false},
    {"GetFullscreen", 1, "", "r == true", false},
    {"SetFullscreen", 2, "false", "n == 1 and r == nil", false},
    {"DrawToLoadingCache", 1, "", "n == 1 and r == nil", false},
    {"SetItemSize", 2, "{80, 64}", "Game.GetItemSize(Game)[1] == 80 and Game.GetItemSize(Game)[2] == 64", true},
    {"GetItemSize", 1, "", "r[1] == 72 and r[2] == 60 and getmetatable(r) == PointMetatable", false},
    {"SetCurrentLocation", 2, "s", "Game.GetCurrentLocation(Game) == s", true},
    {"GetCurrentLocation", 1, "", "n == 1 and r == nil", false},
    {"SetCurrentInterface", 2, "s", "Game.GetCurrentInterface(Game) == s", true},
    {"GetCurrentInterface", 1, "", "n == 1 and r == nil", false},
    {"GetDifficulty", 1, "", "r == 1", false},
    {"SetDifficulty", 2, "2", "Game.GetDifficulty(Game) == 2", true},
    {"GetEndGame", 1, "", "r == false", false},
    {"SetEndGame", 2, "true", "Game.GetEndGame(Game) == true", true},
    {"GetTotalGameTime", 1, "", "r == 0", false},
    {"GetScene", 2, "'/'", "r == Game[1]", false},
    {"Get", 2, "'/Room/'", "r == s", false},
    {"GetCursorsScene", 1, "", "n == 1 and r == nil", false},
    {"GetInterfaceScene", 1, "", "n == 1 and r == nil", false},
    {"GetInterfaceMainScene", 1, "", "n == 1 and r == nil", false},
    {"GetInterfaceHOScene", 1, "", "n == 1 and r == nil", false},
    {"GetLocationsScene", 1, "", "n == 1 and r == nil", false},
    {"GetClassesScene", 1, "", "n == 1 and r == nil", false},
    {"GetClassObject", 2, "'Lamp'", "n == 1 and r == nil", false},
    {"GetMusicVolume", 1, "", "r == 0.5", false},
    {"SetMusicVolume", 2, "0.25", "Game.GetMusicVolume(Game) == 0.25", true},
    {"GetGlobalSoundVolume", 1, "", "r == 0.5", false},
    {"SetGlobalSoundVolume", 2, "0.25", "Game.GetGlobalSoundVolume(Game) == 0.25", false},
    {"PlaySound", 4, "'Door', -1, false", "n == 1 and r == nil", false},
    {"StopSound", 2, "'Door'", "n == 1 and r == nil", false},
    {"PauseSound", 3, "'Door', true", "n == 1 and r == nil", false},
    {"IsSoundPlaying", 2, "'Door'", "r == false", false},
    {"SetSoundVolume", 3, "'Door', 1", "n == 1 and r == nil", false},
    {"GetSoundPosition", 2, "'Door'", "r == -1", false},
    {"SeekSound", 3, "'Door', 1", "n == 1 and r == nil", false},
    {"GetSoundLength", 2, "'Door'", "r == 0", false},
    {"PlayMusic", 2, "'Theme'", "n == 1 and r == nil", false},
    {"PauseMusic", 2, "true", "n == 1 and r == nil", false},
    {"StopMusic", 1, "", "n == 1 and r == nil", false},
    {"StopAllSounds", 2, "true", "n == 1 and r == nil", false},
    {"FreezeAllSounds", 2, "false", "n == 1 and r == nil", false},
    {"GetSoundTags", 2, "'Door'", "type(r) == 'table' and #r == 0", false},
    {"GetSoundsByTag", 2, "'steps'", "type(r) == 'table' and #r == 0", false},
    {"PlayRandomSound", 4, "'steps', 1, false", "r == ''", false},
    {"GetCursorObject", 1, "", "n == 1 and r == nil", false},
    {"GetCursorName", 1, "", "r == ''", false},
    {"SetUseHardwareCursors", 2, "false", "Game.GetUseHardwareCursors(Game) == false", false},
    {"GetUseHardwareCursors", 1, "", "r == true", false},
    {"SetCursorChangeDisabled", 2, "true", "Game.GetCursorChangeDisabled(Game) == true", true},
    {"GetCursorChangeDisabled", 1, "", "r == false", false},
    {"SetCursor", 2, "'hand'", "n == 1 and r == nil", false},
    {"SetCursorIcon", 3, "nil, ''", "r == false", false},
    {"SetCursorGraphic", 3, "nil, ''", "r == false", true},
    {"LoadGame", 2, "true", "n == 1 and r == nil", false},
    {"SaveGame", 2, "false", "n == 1 and r == nil", false},
    {"SaveStateExists", 1, "", "r == false", false},
    {"DeleteSaveState", 1, "", "n == 1 and r == nil", false},
    {"SaveProfileData", 1, "", "n == 1 and r == nil", false},
    {"LoadProfileData", 1, "", "r == false", true},
    {"IsSingleProfileMode", 1, "", "r == false", false},
    {"GetCurrentProfileName", 1, "", "r == ''", false},
    {"GetReadableProfileName", 1, "", "r == ''", false},
    {"SetCurrentProfile", 2, "'Nobody'", "Game.GetCurrentProfileName(Game) == ''", false},
    // The profile made here is the only one for the rows below.
    {"CreateProfile", 2, "'Anna'", "Game.ProfileExists(Game, 'Anna') and Game.GetCurrentProfileName(Game) == 'Anna'",
        true},
    {"DeleteProfile", 2, "'Anna'", "Game.ProfileExists(Game, 'Anna')", false},
    {"ProfileExists", 2, "'Nobody'", "r == false", false},
    {"GetProfileList", 1, "", "#r == 1 and r[1] == 'Anna'", false},
    {"SetSaveDisabled", 2, "false", "Game.GetSaveDisabled(Game) == false", true},
    {"GetSaveDisabled", 1, "", "r == true", false},
    {"SetFirstRun", 2, "false", "Game.GetFirstRun(Game) == false", false},
    {"GetFirstRun", 1, "", "r == true", false},
    {"GetTaskEntry", 2, "'Chapter/Find'", "r == find", false},
    {"GetTaskCount", 1, "", "r == 1", false},
    {"GetNthTask", 2, "0", "r == chapter", false},
    {"UpdateMap", 2, "s", "n == 1 and r == nil and mapCleared", false},
    {"ShowSocialOverlay", 2, "0", "r == false", false},
    {"GetSocialModuleName", 2, "'Achievements'", "r == ''", false},
    {"IsAPILoaded", 2, "'Steam'", "r == false", false},
    {"StartConnectingAPI", 2, "'Steam'", "r == false", false},
    {"DisconnectAPI", 2, "'Steam'", "r == false", false},
    {"IsAPIConnected", 2, "'Steam'", "r == false", false},
    {"ShareAchievement", 7, "'Collector', 'a', 'b', 'c', 'd', 'e'", "r == false", false},
    {"ShowInterstitial", 2, "'Ad'", "r == false", false},
    {"TrackEvent", 3, "'Opened', {where = 'Room'}", "r == false", false},
    {"StartTimedEvent", 3, "'Opened', {}", "r == false", false},
    {"EndTimedEvent", 3, "'Opened', {}", "r == false", false},
    {"IsDebugVersion", 1, "", "r == false", false},
    {"ReportError", 2, "'Broken 100%'", "n == 1 and r == nil", false},
    {"ReportInfo", 2, "'Fine'", "n == 1 and r == nil", false},
    {"ReportWarning", 2, "'Odd 50% %s'", "n == 1 and r == nil", false},
    {"LogDebug", 2, "'trace'", "n == 1 and r == nil", false},
    {"LogVerbose", 2, "'trace'", "n == 1 and r == nil", false},
    {"DEBUG_GetAllHintableOnScene", 2, "s", "type(r) == 'table' and #r == 0", false},
    {"OpenWebsite", 2, "'file:///etc/passwd'", "n == 1 and r == nil", false},
    {"CopyToMyPictures", 4, "'data/no such picture.png', 'shot.png', false", "n == 1 and r == nil", false},
    {"ExitToMainMenu", 1, "", "n == 1 and r == nil", false},
};

// What a row's good call says, where it says anything.
const std::map<std::string, std::string> kSaid = {
    {"PlaySound", "Could not find sound `Door`"},
    {"StopSound", "Could not find sound `Door`"},
    {"PauseSound", "Could not find sound `Door`"},
    {"IsSoundPlaying", "Could not find sound `Door`"},
    {"SetSoundVolume", "Could not find sound `Door`"},
    {"GetSoundPosition", "Could not find sound `Door`"},
    {"SeekSound", "Could not find sound `Door`"},
    {"PlayMusic", "Could not find sound `Theme`"},
    {"GetSoundTags", "No sound named `Door`"},
    {"ReportError", "QOR Error: Error: Broken 100%"},
    {"ReportInfo", "Fine"},
    // No font under the data root: the font's own fatal report, once for the name.
    {"DrawText", "Could not load font image {data/fonts/main}"},
    {"GetTranslationMetadata", "No translation for `[menu]start`"},
    {"SetCurrentProfile", "Profile `Nobody` does not exist."},
    {"DeleteProfile", "Cannot delete only profile"},
    {"LoadTextFile", "Could not open file {data/no such file.txt}"},
    {"OpenWebsite", "file:///etc/passwd"},
    {"CopyToMyPictures", "no such picture.png"},
    {"ReportWarning", "Odd 50% %s"},
};

// The whole table in its order, and the rows whose Game operations are still to come.
const char* const kNames[] = {"IsTablet", "GetPlatformName", "IsNoQuit", "SetCVar", "GetCVar",
    "GetTranslationMetadata", "HasTranslationRecord", "GetCurrentLanguage", "CallGlobalEvent", "GetHint", "GetGlint",
    "GetAchievement", "GetAllAchievements", "DEBUG_ResetAllAchievements", "GetRootDataPath", "LoadTextFile",
    "GetLoadedPercent", "IsLoaded", "OnChangedLocation", "LoadAccessibleScenes", "LoadAccessibleScenesFrom",
    "GetWaitForScenes", "SetWaitForScenes", "GetEstimatedTotalLoadedSceneMemorySize", "GetLastMousePos",
    "GetLastButtons", "GetCurrentMousePos", "GetCurrentButtons", "GetMouseOverObject", "GetMouseDownObject",
    "GetKeyboardFocusObject", "SetKeyboardFocusObject", "FocusKeyboard", "LoseKeyboardFocus", "StartTextInput",
    "StopTextInput", "GetBlockInputCounter", "SetBlockInputCounter", "BlockInput", "UnblockInput", "GetFingers",
    "DrawText", "DrawTextDirect", "GetFontHeight", "SetResolution", "GetResolution", "GetWindowSize", "GetFullscreen",
    "SetFullscreen", "DrawToLoadingCache", "SetItemSize", "GetItemSize", "SetCurrentLocation", "GetCurrentLocation",
    "SetCurrentInterface", "GetCurrentInterface", "GetDifficulty", "SetDifficulty", "GetEndGame", "SetEndGame",
    "GetTotalGameTime", "GetScene", "Get", "GetCursorsScene", "GetInterfaceScene", "GetInterfaceMainScene",
    "GetInterfaceHOScene", "GetLocationsScene", "GetClassesScene", "GetClassObject", "GetMusicVolume",
    "SetMusicVolume", "GetGlobalSoundVolume", "SetGlobalSoundVolume", "PlaySound", "StopSound", "PauseSound",
    "IsSoundPlaying", "SetSoundVolume", "GetSoundPosition", "SeekSound", "GetSoundLength", "PlayMusic", "PauseMusic",
    "StopMusic", "StopAllSounds", "FreezeAllSounds", "GetSoundTags", "GetSoundsByTag", "PlayRandomSound",
    "GetCursorObject", "GetCursorName", "SetUseHardwareCursors", "GetUseHardwareCursors", "SetCursorChangeDisabled",
    "GetCursorChangeDisabled", "SetCursor", "SetCursorIcon", "SetCursorGraphic", "LoadGame", "SaveGame",
    "SaveStateExists", "DeleteSaveState", "SaveProfileData", "LoadProfileData", "IsSingleProfileMode",
    "GetCurrentProfileName", "GetReadableProfileName", "SetCurrentProfile", "CreateProfile", "DeleteProfile",
    "ProfileExists", "GetProfileList", "SetSaveDisabled", "GetSaveDisabled", "SetFirstRun", "GetFirstRun",
    "GetTaskEntry", "GetTaskCount", "GetNthTask", "UpdateMap", "ShowSocialOverlay", "GetSocialModuleName",
    "IsAPILoaded", "StartConnectingAPI", "DisconnectAPI", "IsAPIConnected", "ShareAchievement", "ShowInterstitial",
    "TrackEvent", "StartTimedEvent", "EndTimedEvent", "IsDebugVersion", "ReportError", "ReportInfo", "ReportWarning",
    "LogDebug", "LogVerbose", "DEBUG_GetAllHintableOnScene", "OpenWebsite", "CopyToMyPictures", "ExitToMainMenu",
    "GetTranslationFormatted"};

TEST_F(GameFunctions, TheTableHoldsEveryRowInOrder)
{
    ASSERT_EQ(std::size(kNames), 143u);
    const std::vector<std::string> expected(std::begin(kNames), std::end(kNames));
    std::vector<std::string> names;
    for (const luaL_Reg* function = Scripting::kGameFunctions; function->name != nullptr; ++function)
        names.push_back(function->name);
    EXPECT_EQ(names, expected);
    ASSERT_EQ(std::size(kRows) + 1, expected.size()) << "every row but GetTranslationFormatted has its case";
    for (size_t i = 0; i < std::size(kRows); ++i)
        EXPECT_EQ(std::string(kRows[i].name), expected[i]);
}

TEST_F(GameFunctions, EveryRowWithTheRightArguments)
{
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        ResetGame();
        boxes.clear();
        const std::string args = ScriptingTest::MoreArguments(row);
        EXPECT_TRUE(CallAndCheck(std::string("Game.") + row.name + "(Game" + args + ")", row.check));
        const auto said = kSaid.find(row.name);
        if (said == kSaid.end())
            EXPECT_TRUE(boxes.empty()) << Boxes();
        else
            EXPECT_TRUE(Said(said->second)) << Boxes();
        EXPECT_EQ(game.IsDirty(), row.dirties);
    }
}

TEST_F(GameFunctions, EveryRowWithAWrongCountOrWithoutTheGameCallsNothing)
{
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        ResetGame();
        const std::string args = ScriptingTest::MoreArguments(row);
        const std::string inCall = std::string("    in call to function ") + row.name;
        boxes.clear();
        EXPECT_TRUE(CallAndCheck(std::string("Game.") + row.name + "(Game" + args + ", 99)", "n == 1 and r == nil"));
        EXPECT_TRUE(Said("Too much arguments (wanted " + std::to_string(row.wanted) + ", got " +
            std::to_string(row.wanted + 1) + ")!"))
            << Boxes();
        EXPECT_TRUE(Said(inCall)) << Boxes();
        // A scene is not the Game, nor is an object; nil is nothing at all.
        for (const char* self : {"s", "o", "'/Room/'", "nil"}) {
            SCOPED_TRACE(self);
            boxes.clear();
            EXPECT_TRUE(CallAndCheck(std::string("Game.") + row.name + "(" + self + args + ")", "n == 1 and r == nil"));
            EXPECT_EQ(ErrorCount(), 1) << Boxes();
            EXPECT_TRUE(Said(inCall)) << Boxes();
        }
        EXPECT_FALSE(game.IsDirty());
    }
}

TEST_F(GameFunctions, TheGameIsReachedByItsTableItsAddressOrItsPath)
{
    for (const char* self : {"Game", "Game[1]", "'/'"}) {
        SCOPED_TRACE(self);
        EXPECT_TRUE(CallAndCheck(std::string("Game.GetPlatformName(") + self + ")", "r == 'Win32'"));
    }
    EXPECT_TRUE(CallAndCheck("Game.Get(Game, '/')", "r == Game[1]"));
    EXPECT_TRUE(CallAndCheck("Game.Get(Game, '')", "n == 1 and r == nil"));
    // Scenes by absolute path go down the Game's own tree.
    auto hall = std::make_unique<Scene>();
    hall->SetName("Hall");
    SetGlobalObject("hall", game.AddScene(std::move(hall)));
    EXPECT_TRUE(CallAndCheck("Game.GetScene(Game, '/Hall/')", "r == hall"));
    EXPECT_TRUE(CallAndCheck("Game.GetScene(Game, '/Cellar/')", "n == 1 and r == nil"));
}

TEST_F(GameFunctions, ConfigurationVariablesByScriptReadTheirOwnType)
{
    cvShowFPS.Set(false);
    EXPECT_TRUE(CallAndCheck("Game.SetCVar(Game, 'cvShowFPS', true)", "Game.GetCVar(Game, 'cvShowFPS') == true"));
    EXPECT_TRUE(cvShowFPS.Get());
    boxes.clear();
    EXPECT_TRUE(CallAndCheck("Game.SetCVar(Game, 'cvNoSuchThing', 1)", "n == 1 and r == nil"));
    EXPECT_TRUE(Said("Trying to set unknown CVar `cvNoSuchThing`")) << Boxes();
    EXPECT_EQ(ErrorCount(), 0) << Boxes();
    EXPECT_TRUE(CallAndCheck("Game.GetCVar(Game, 'cvNoSuchThing')", "r == 0"));
    // A value of another type is the variable's own refusal; the variable keeps its value.
    boxes.clear();
    EXPECT_TRUE(CallAndCheck("Game.SetCVar(Game, 'cvShowFPS', 'yes')", "n == 1 and r == nil"));
    EXPECT_TRUE(cvShowFPS.Get());
    EXPECT_FALSE(boxes.empty());
    // The value is read from the third argument even when it is nil.
    boxes.clear();
    EXPECT_TRUE(CallAndCheck("Game.SetCVar(Game, 'cvShowFPS')", "n == 1 and r == nil"));
    EXPECT_TRUE(Said("Not enough arguments (wanted 3, got 2)!")) << Boxes();
}

TEST_F(GameFunctions, SceneAndObjectArgumentsAreCheckedNilPasses)
{
    struct Case {
        const char* call;
        const char* check;
    };
    const Case refused[] = {
        {"Game.SetCurrentLocation(Game, o)", "Game.GetCurrentLocation(Game) == nil"},
        {"Game.SetCurrentLocation(Game, Game)", "Game.GetCurrentLocation(Game) == nil"},
        {"Game.SetCurrentInterface(Game, o)", "Game.GetCurrentInterface(Game) == nil"},
        {"Game.SetKeyboardFocusObject(Game, s)", "Game.GetKeyboardFocusObject(Game) == nil"},
        {"Game.LoadAccessibleScenesFrom(Game, o)", "n == 1 and r == nil"},
    };
    for (const auto& [call, check] : refused) {
        SCOPED_TRACE(call);
        ResetGame();
        boxes.clear();
        EXPECT_TRUE(CallAndCheck(call, check));
        EXPECT_TRUE(Said("Argument 2 is Scriptable, but not type Object")) << Boxes();
        EXPECT_FALSE(game.IsDirty());
    }
    game.SetCurrentLocation(scene.get());
    EXPECT_TRUE(CallAndCheck("Game.SetCurrentLocation(Game, nil)", "Game.GetCurrentLocation(Game) == nil"));
}

TEST_F(GameFunctions, TranslatedTextsWithTheirArguments)
{
    const char* temporary = std::getenv("QOR_TEST_TMP");
    const std::filesystem::path folder = std::filesystem::path(temporary != nullptr ? temporary : "/tmp") /
        ("translations-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "translations");
    std::ofstream(folder / "translations" / "en.csv")
        << "Key,Meta,Two,Three,Text\n[menu]\nstart,m-start,,,Start\nscore,,,,Score {0:i} of {1} for {2:s}\n";
    ResourceManager& resources = *game.GetResourceManager();
    resources.SetDataRoot(folder.string() + "/");
    {
        game.GetText().SetLanguage("en");

        EXPECT_TRUE(CallAndCheck("Game.HasTranslationRecord(Game, '[menu]start')", "r == true"));
        EXPECT_TRUE(CallAndCheck("Game.HasTranslationRecord(Game, '[menu]stop')", "r == false"));
        EXPECT_TRUE(CallAndCheck("Game.GetTranslationMetadata(Game, '[menu]start')", "r == 'm-start'"));
        struct Case {
            const char* call;
            const char* text;
        };
        // Any number of values, and the first argument is not read.
        const Case cases[] = {
            {"Game.GetTranslationFormatted(Game, '[menu]score', 2.6, 10, 'Anna')", "Score 3 of 10 for Anna"},
            {"Game.GetTranslationFormatted(nil, '[menu]score', 2.4, 10, 'Bo', 'extra')", "Score 2 of 10 for Bo"},
            {"Game.GetTranslationFormatted(Game, '[menu]start')", "Start"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.call);
            boxes.clear();
            EXPECT_TRUE(CallAndCheck(c.call, std::string("n == 1 and r == '") + c.text + "'"));
            EXPECT_TRUE(boxes.empty()) << Boxes();
        }
    }
    // A key without a record still gives one result.
    EXPECT_TRUE(CallAndCheck("Game.GetTranslationFormatted(Game, '[menu]stop')", "n == 1 and type(r) == 'string'"));
    std::filesystem::remove_all(folder);
}

TEST_F(GameFunctions, LoadingAProfileTellsWhetherItsFileExisted)
{
    Run("Game.CreateProfile(Game, 'Bea')");
    ASSERT_EQ(game.GetCurrentProfileName(), "Bea");
    EXPECT_TRUE(CallAndCheck("Game.SaveProfileData(Game)", "Game.LoadProfileData(Game) == true"));
}

TEST_F(GameFunctions, TheKeyboardFocusPointerAloneTellsNoObject)
{
    EXPECT_TRUE(CallAndCheck("Game.SetKeyboardFocusObject(Game, o)", "Game.GetKeyboardFocusObject(Game) == o"));
    EXPECT_FALSE(object->HasKeyboardFocus());
}

TEST_F(GameFunctions, TheClassObjectComesFromTheClassesScene)
{
    game.SetClassesScene(scene.get());
    auto lamp = std::make_unique<Object>();
    lamp->SetName("Lamp");
    Object* added = scene->AddObject(std::move(lamp));
    SetGlobalObject("lamp", added);
    EXPECT_TRUE(CallAndCheck("Game.GetClassesScene(Game)", "r == s"));
    EXPECT_TRUE(CallAndCheck("Game.GetClassObject(Game, 'Lamp')", "r == lamp"));
    EXPECT_TRUE(CallAndCheck("Game.GetClassObject(Game, 'Chair')", "n == 1 and r == nil"));
}

TEST_F(GameFunctions, GlobalEventsReachTheirObjectsByTheirInternedName)
{
    scene->SetActive(true);
    game.RegisterGlobalEvent("Opened", object.get());
    EXPECT_TRUE(CallAndCheck("Game.CallGlobalEvent(Game, 'Opened', 7)", "n == 1 and r == nil"));
    ASSERT_EQ(object->GetReceivedEvents().size(), 1u);
    EXPECT_EQ(object->GetReceivedEvents()[0].argument.GetNumber(), 7.0);
}

TEST_F(GameFunctions, TextFilesAreReadOnlyFromBelowTheDataRoot)
{
    const char* temporary = std::getenv("QOR_TEST_TMP");
    const std::filesystem::path folder = std::filesystem::path(temporary != nullptr ? temporary : "/tmp") /
        ("text-files-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "data");
    std::ofstream(folder / "data" / "credits.txt") << "Made by us";
    std::ofstream(folder / "secret.txt") << "The player's own";
    game.GetResourceManager()->SetDataRoot((folder / "data/").string());
    // Paths are taken from the working folder, as the file layer opens them.
    const std::filesystem::path here = std::filesystem::current_path();
    const std::string inside = std::filesystem::relative(folder / "data" / "credits.txt", here).string();
    const std::string outside = std::filesystem::relative(folder / "secret.txt", here).string();

    EXPECT_TRUE(CallAndCheck("Game.LoadTextFile(Game, '" + inside + "')", "r == 'Made by us'"));
    const std::string refused[] = {outside, (folder / "data" / "credits.txt").string(),
        std::filesystem::relative(folder / "data" / ".." / "secret.txt", here).string() + "/../secret.txt",
        inside + "/../../secret.txt"};
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        boxes.clear();
        EXPECT_TRUE(CallAndCheck("Game.LoadTextFile(Game, '" + path + "')", "r == ''"));
        EXPECT_TRUE(Said("is refused")) << Boxes();
    }
    std::filesystem::remove_all(folder);
}

TEST_F(GameFunctions, OnlyWebAddressesReachTheBrowser)
{
    Run("Game.OpenWebsite(Game, 'https://example.com/') Game.OpenWebsite(Game, 'C:/Windows/notepad.exe')");
    EXPECT_EQ(pages, std::vector<std::string>{"https://example.com/"});
}

} // namespace
} // namespace QOR

namespace QOR {
namespace {

// A script copies to the pictures folder only the game's own files: those of the data folder and of
// the player's game folder. A save's code asking for any other file is refused, naming the path, and
// nothing reaches the pictures folder.
TEST_F(GameFunctions, CopyToMyPicturesTakesOnlyTheGamesOwnFiles)
{
    const std::string home = std::filesystem::temp_directory_path() / ("pictures-home-" + std::to_string(::getpid()));
    const char* oldHome = std::getenv("HOME");
    const std::string keptHome = oldHome != nullptr ? oldHome : "";
    setenv("HOME", home.c_str(), 1);
    const std::string secret = home + "/secret-key";
    std::filesystem::create_directories(home);
    std::ofstream(secret) << "private";
    for (const std::string& source : {secret, std::string("../../../../../../../../") + secret.substr(1)}) {
        boxes.clear();
        Quiet("Game.CopyToMyPictures(Game, '" + source + "', 'innocent.png', true)");
        EXPECT_TRUE(Said("`" + source + "` is refused")) << Boxes();
    }
    std::error_code ignored;
    EXPECT_FALSE(std::filesystem::exists(home + "/Pictures", ignored));
    std::filesystem::remove_all(home, ignored);
    if (oldHome != nullptr)
        setenv("HOME", keptHome.c_str(), 1);
    else
        unsetenv("HOME");
}

} // namespace
} // namespace QOR

namespace QOR {
namespace {

// A symbolic link inside the data folder is judged by where it leads: the functions that read or copy
// a file a script names take it when it stays inside and refuse it, with their usual warning, when it
// leads out, dangles out, passes through a folder outside or climbs out of its target with "..".
TEST_F(GameFunctions, LinksOutOfTheDataFolderAreRefused)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("data-links-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "data" / "texts");
    fs::create_directories(folder / "outside");
    std::ofstream(folder / "data" / "texts" / "inside.lua") << "return 'inside'";
    std::ofstream(folder / "secret.lua") << "return 'secret'";
    std::ofstream(folder / "outside" / "secret.lua") << "return 'secret'";
    fs::create_symlink(folder / "secret.lua", folder / "data" / "out.lua");
    fs::create_symlink("texts/inside.lua", folder / "data" / "in.lua");
    fs::create_symlink("texts", folder / "data" / "textsin");
    fs::create_symlink(folder / "missing.lua", folder / "data" / "dangling.lua");
    fs::create_symlink(folder / "outside", folder / "data" / "dir");
    fs::create_symlink("../secret.lua", folder / "data" / "UPPER.lua");
    game.GetResourceManager()->SetDataRoot((folder / "data/").string());
    SetScriptFileGate(&Scripting::ScriptMayReadFile);
    const std::string home = (folder / "home").string();
    const char* oldHome = std::getenv("HOME");
    const std::string keptHome = oldHome != nullptr ? oldHome : "";
    setenv("HOME", home.c_str(), 1);
    const fs::path here = fs::current_path();
    const std::string data = fs::relative(folder / "data", here).string() + "/";

    struct Link {
        const char* name;
        const char* path; // below the data folder
        bool followed;
    };
    const Link links[] = {
        {"a link to a file outside", "out.lua", false},
        {"a link to a file inside", "in.lua", true},
        {"a link to a folder inside", "textsin/inside.lua", true},
        {"a dangling link leading outside", "dangling.lua", false},
        {"a link to a folder outside", "dir/secret.lua", false},
        {"a link found ignoring case", "upper.lua", false},
        {"\"..\" out of a linked folder", "dir/../secret.lua", false},
    };
    struct Function {
        const char* name;
        const char* call; // %s: the path; sets r to what the script got
        const char* refusal;
    };
    const Function functions[] = {
        {"LoadTextFile", "r = Game.LoadTextFile(Game, '%s')", "LoadTextFile reads only files below"},
        {"loadfile", "local f = loadfile('%s') r = f and f() or ''", "loadfile reads only files below"},
        {"dofile", "local ok, v = pcall(dofile, '%s') r = ok and v or ''", "dofile reads only files below"},
        {"CopyToMyPictures", "Game.CopyToMyPictures(Game, '%s', 'copy.lua', true) r = ''",
            "CopyToMyPictures copies only files below"},
    };
    const fs::path copy = fs::path(home) / "Pictures" / RemovePunctuation(cvGameName.Get()) / "copy.lua";
    for (const Function& function : functions) {
        for (const Link& link : links) {
            SCOPED_TRACE(std::string(function.name) + ": " + link.name);
            boxes.clear();
            fs::remove(copy);
            const std::string path = data + link.path;
            char call[512];
            std::snprintf(call, sizeof(call), function.call, path.c_str());
            Quiet(call);
            lua_getglobal(state, "r");
            const std::string got = lua_isstring(state, -1) ? lua_tostring(state, -1) : "";
            lua_pop(state, 1);
            const bool copied = fs::exists(copy);
            if (function.name == std::string("CopyToMyPictures"))
                EXPECT_EQ(copied, link.followed) << Boxes();
            else
                EXPECT_EQ(got, link.followed ? (std::string(function.name) == "LoadTextFile" ? "return 'inside'" : "inside") : "")
                    << Boxes();
            EXPECT_EQ(Said(function.refusal), !link.followed) << Boxes();
            EXPECT_EQ(Said("`" + path + "` is refused"), !link.followed) << Boxes();
        }
    }
    // A video is named below the data folder, as the resource manager names content files.
    for (const Link& link : links) {
        SCOPED_TRACE(std::string("Temp_SetVideoParams: ") + link.name);
        boxes.clear();
        EXPECT_EQ(Scripting::ScriptMayReadContentFile("Temp_SetVideoParams", link.path), link.followed);
        EXPECT_EQ(Said("Temp_SetVideoParams reads only files below"), !link.followed) << Boxes();
    }
    if (oldHome != nullptr)
        setenv("HOME", keptHome.c_str(), 1);
    else
        unsetenv("HOME");
    fs::remove_all(folder);
}

} // namespace
} // namespace QOR
