#include "Scripting/GameFunctions.h"

#include "Foundation/Config/CVar.h"
#include "Foundation/Config/CVars.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Text/Strings.h"
#include "Game/Game.h"
#include "Game/GameSounds.h"
#include "GameText/GameText.h"
#include "Platform/FileSystemPlatform.h"
#include "Progress/Achievement.h"
#include "Progress/ProgressLayer.h"
#include "Progress/TaskListNode.h"
#include "Resources/ResourceManager.h"
#include "Scripting/DataRootPath.h"
#include "Scripting/ScriptCall.h"
#include "Social/GameSocialCalls.h"

namespace QOR::Scripting {

// A configuration variable's value as the variable pushes it; 0 for a name no variable has.
struct CVarValue {
    const CVarBase* variable = nullptr;
};

namespace Detail {
template <> struct Result<CVarValue> {
    static void Push(lua_State* state, CVarValue value)
    {
        if (value.variable != nullptr)
            value.variable->PushToScript(state);
        else
            lua_pushnumber(state, 0);
    }
};
} // namespace Detail

namespace {

// --- platform and configuration ---------------------------------------------------------------------

bool IsTablet(Game&)
{
    return cvForceIsTablet.Get();
}

// Content tells platforms apart by this name; the games know the desktop one only.
const char* GetPlatformName(Game&)
{
    return "Win32";
}

bool IsNoQuit(Game&)
{
    return cvForceIsNoQuit.Get();
}

void SetCVar(Game&, const char* name, ScriptValue value)
{
    CVarBase* variable = CVarBase::Find(name);
    if (variable == nullptr) {
        ReportScriptWarning(value.state, "Trying to set unknown CVar `%s`", name);
        return;
    }
    // The variable reads the value with the reader of its own type, as the configuration file does.
    variable->SetFromScript(value.state, value.index);
}

// A script asking for a variable wants its value; the first games only ever got 0 here, which is
// still what a name no variable has gives.
CVarValue GetCVar(Game&, const char* name)
{
    return {CVarBase::Find(name)};
}

// --- translation ------------------------------------------------------------------------------------------
// The Game's own text services, the ones its labels use.

std::string GetTranslationMetadata(Game& game, const char* key)
{
    return game.GetText().GetTranslationMetadata(key);
}

bool HasTranslationRecord(Game& game, const char* key)
{
    return game.GetText().HasTranslationRecord(key);
}

void DrawText(Game& game, std::string_view font, const char* key, Point position, Color color, float scale,
    int32_t alignment)
{
    game.GetText().DrawText(font, key, position, color, scale, alignment);
}

void DrawTextDirect(Game& game, std::string_view font, std::string_view text, Point position, Color color,
    float scale, int32_t alignment, int32_t anchor)
{
    game.GetText().DrawTextDirect(font, text, position, color, scale, alignment, anchor);
}

float GetFontHeight(Game& game, std::string_view font)
{
    return game.GetText().GetFontHeight(font);
}

// The key at 2 and the values of its numbered items from 3 on, any number of them, so no count is
// checked; the Game at 1 is not read (the formatting's properties are the running Game's). Written
// by hand, since an invoker wants a fixed count. Always one result, "" when nothing could be made.
int GetTranslationFormatted(lua_State* state)
{
    LuaStackGuard guard(state, 1);
    const bool pushed = Detail::RunAtScriptBoundary(state, "GetTranslationFormatted", [state] {
        Game* game = CurrentGame;
        if (game == nullptr)
            return false;
        game->GetText().PushFormattedString(state, &game->GetPropertyList());
        return true;
    });
    if (!pushed)
        lua_pushliteral(state, "");
    return 1;
}

// --- progress: hints, achievements, profiles, tasks ------------------------------------------------------
// Without a progress layer there is nothing to find and nothing to change.

std::pair<Object*, Object*> GetHint(Game& game)
{
    ProgressLayer* progress = ProgressLayer::Of(game);
    if (progress == nullptr)
        return {nullptr, nullptr};
    const HintSearch::Hint hint = progress->GetHint();
    return {hint.object, hint.linked};
}

Object* GetGlint(Game& game)
{
    ProgressLayer* progress = ProgressLayer::Of(game);
    return progress != nullptr ? progress->GetGlint() : nullptr;
}

Achievement* GetAchievement(Game& game, std::string_view name)
{
    ProgressLayer* progress = ProgressLayer::Of(game);
    return progress != nullptr ? progress->GetAchievement(name) : nullptr;
}

std::vector<Achievement*> GetAllAchievements(Game& game)
{
    ProgressLayer* progress = ProgressLayer::Of(game);
    return progress != nullptr ? progress->GetAllAchievements() : std::vector<Achievement*>();
}

void DebugResetAllAchievements(Game& game)
{
    if (ProgressLayer* progress = ProgressLayer::Of(game))
        progress->DebugResetAllAchievements();
}

bool IsSingleProfileMode(Game& game)
{
    ProgressLayer* progress = ProgressLayer::Of(game);
    return progress != nullptr && progress->IsSingleProfileMode();
}

std::string GetReadableProfileName(Game& game)
{
    ProgressLayer* progress = ProgressLayer::Of(game);
    return progress != nullptr ? progress->GetReadableProfileName() : game.GetCurrentProfileName();
}

void SetCurrentProfile(Game& game, std::string_view name)
{
    if (ProgressLayer* progress = ProgressLayer::Of(game))
        progress->SetCurrentProfile(name);
}

void CreateProfile(Game& game, std::string_view name)
{
    if (ProgressLayer* progress = ProgressLayer::Of(game))
        progress->CreateProfile(name);
}

void DeleteProfile(Game& game, std::string_view name)
{
    if (ProgressLayer* progress = ProgressLayer::Of(game))
        progress->DeleteProfile(name);
}

bool ProfileExists(Game& game, std::string_view name)
{
    ProgressLayer* progress = ProgressLayer::Of(game);
    return progress != nullptr && progress->ProfileExists(name);
}

std::vector<std::string> GetProfileList(Game& game)
{
    ProgressLayer* progress = ProgressLayer::Of(game);
    return progress != nullptr ? progress->GetProfileList() : std::vector<std::string>();
}

TaskListNode* GetTaskEntry(Game& game, std::string_view path)
{
    ProgressLayer* progress = ProgressLayer::Of(game);
    return progress != nullptr ? progress->FindTask(path) : nullptr;
}

int32_t GetTaskCount(Game& game)
{
    ProgressLayer* progress = ProgressLayer::Of(game);
    return progress != nullptr ? int32_t(progress->Tasks().GetRoots().size()) : 0;
}

TaskListNode* GetNthTask(Game& game, int32_t n)
{
    ProgressLayer* progress = ProgressLayer::Of(game);
    if (progress == nullptr || n < 0 || size_t(n) >= progress->Tasks().GetRoots().size())
        return nullptr;
    return progress->Tasks().GetRoots()[size_t(n)].get();
}

void UpdateMap(Game& game, Scene* scene)
{
    if (ProgressLayer* progress = ProgressLayer::Of(game))
        progress->UpdateMap(scene);
}

std::vector<Object*> GetAllHintableOnScene(Game& game, Scene* scene)
{
    ProgressLayer* progress = ProgressLayer::Of(game);
    return progress != nullptr && scene != nullptr ? progress->Hints().GetAllHintableOnScene(game, scene)
                                                   : std::vector<Object*>();
}

// --- events and loading ---------------------------------------------------------------------------------

void CallGlobalEvent(Game& game, Symbol name, Property value)
{
    game.CallGlobalEvent(name.c_str(), value);
}

std::string GetRootDataPath(Game& game)
{
    const ResourceManager* manager = game.GetResourceManager();
    return manager != nullptr ? manager->GetDataRoot() : std::string();
}

// Saved games carry code: a script reads only the game's own files, not the player's others.
std::string LoadTextFile(Game& game, const char* path)
{
    if (!ScriptMayReadFile("LoadTextFile", path))
        return std::string();
    return game.LoadTextFile(path);
}

// Requests the loader has taken count as loaded while they load.
bool IsLoaded(Game& game)
{
    const ResourceManager* manager = game.GetResourceManager();
    return manager == nullptr || manager->GetPendingCount() == 0;
}

void SetWaitForScenes(Game& game, bool wait)
{
    game.SetWaitForScenes(wait);
    game.SetDirty();
}

Bits64 GetEstimatedTotalLoadedSceneMemorySize(Game& game)
{
    return {game.GetEstimatedTotalLoadedSceneMemorySize()};
}

// --- whole games ------------------------------------------------------------------------------------------
// A load or a return to the menu asked by a script runs at the end of the frame: the handler that
// asked still belongs to the tree a load would replace.

void LoadGame(Game& game, bool savedGame)
{
    game.QueueLoadGame(savedGame);
}

void ExitToMainMenu(Game& game)
{
    game.QueueExitToMainMenu();
}

// The outcome is reported where it happens; scripts are not told.
void SaveGame(Game& game, bool full)
{
    game.SaveGame(full);
}

void SaveProfileData(Game& game)
{
    game.SaveProfileData();
}

// --- input -------------------------------------------------------------------------------------------------

// The pointer alone: no focus events, and no object's HasKeyboardFocus changes.
void SetKeyboardFocusObject(Game& game, Object* object)
{
    game.SetKeyboardFocusObject(object);
    game.SetDirty();
}

void SetBlockInputCounter(Game& game, int32_t count)
{
    game.SetBlockInputCounter(count);
    game.SetDirty();
}

std::vector<TouchFinger> GetFingers(Game& game)
{
    const std::vector<Platform::TouchFinger> fingers = game.GetFingers();
    std::vector<TouchFinger> touches;
    touches.reserve(fingers.size());
    for (const Platform::TouchFinger& finger : fingers)
        touches.push_back({finger.id, finger.x, finger.y, finger.pressure});
    return touches;
}


// --- scenes -------------------------------------------------------------------------------------------------

void SetItemSize(Game& game, Point size)
{
    game.SetItemSize(size);
    game.SetDirty();
}

void SetCurrentLocation(Game& game, Scene* scene)
{
    game.SetCurrentLocation(scene);
    game.SetDirty();
}

void SetCurrentInterface(Game& game, Scene* scene)
{
    game.SetCurrentInterface(scene);
    game.SetDirty();
}

Scene* GetScene(Game& game, std::string_view path)
{
    return game.GetScene(path);
}

Scriptable* Get(Game&, const char* path)
{
    return Scriptable::FindByPath(path);
}

Object* GetClassObject(Game& game, std::string_view name)
{
    Scene* classes = game.GetClassesScene();
    return classes != nullptr ? classes->GetObjectByName(name) : nullptr;
}

// --- sound and music -------------------------------------------------------------------------------------

float GetMusicVolume(Game& game)
{
    return game.GetSounds().GetMusicVolume();
}

float GetGlobalSoundVolume(Game& game)
{
    return game.GetSounds().GetGlobalSoundVolume();
}

void PlaySound(Game& game, const char* name, float volume, bool looped)
{
    game.GetSounds().PlaySound(name, volume, looped);
}

void StopSound(Game& game, const char* name)
{
    game.GetSounds().StopSound(name);
}

void PauseSound(Game& game, const char* name, bool paused)
{
    game.GetSounds().PauseSound(name, paused);
}

float GetSoundPosition(Game& game, const char* name)
{
    return game.GetSounds().GetSoundPosition(name);
}

void SeekSound(Game& game, const char* name, float seconds)
{
    game.GetSounds().SeekSound(name, seconds);
}

double GetSoundLength(Game& game, const char* name)
{
    return game.GetSounds().GetSoundLength(name);
}

void PlayMusic(Game& game, const char* name)
{
    game.GetSounds().PlayMusic(name);
}

void PauseMusic(Game& game, bool paused)
{
    game.GetSounds().PauseMusic(paused);
}

void StopMusic(Game& game)
{
    game.GetSounds().StopMusic();
}

void StopAllSounds(Game& game, bool alsoMusic)
{
    game.GetSounds().StopAllSounds(alsoMusic);
}


std::vector<Symbol> GetSoundTags(Game& game, const char* name)
{
    return game.GetSounds().GetSoundTags(name);
}

std::vector<Symbol> GetSoundsByTag(Game& game, const char* tag)
{
    return game.GetSounds().GetSoundsByTag(tag);
}

Symbol PlayRandomSound(Game& game, Symbol tag, float volume, bool looped)
{
    return game.GetSounds().PlayRandomSound(tag.c_str(), volume, looped);
}

// --- cursors and saving ------------------------------------------------------------------------------------

void SetCursorChangeDisabled(Game& game, bool disabled)
{
    game.SetCursorChangeDisabled(disabled);
    game.SetDirty();
}

void SetSaveDisabled(Game& game, bool disabled)
{
    game.SetSaveDisabled(disabled);
    game.SetDirty();
}

// --- platform services -------------------------------------------------------------------------------------

bool ShowSocialOverlay(Game&, int32_t page)
{
    return Social::ShowSocialOverlay(page);
}

std::string GetSocialModuleName(Game&, const char* typeName)
{
    return Social::GetSocialModuleName(typeName);
}

bool IsAPILoaded(Game&, const char* name)
{
    return Social::IsAPILoaded(name);
}

bool StartConnectingAPI(Game&, const char* name)
{
    return Social::StartConnectingAPI(name);
}

bool DisconnectAPI(Game&, const char* name)
{
    return Social::DisconnectAPI(name);
}

bool IsAPIConnected(Game&, const char* name)
{
    return Social::IsAPIConnected(name);
}

// The outcome of a share reaches scripts as a global event with the platform's detail text. The
// module may report long after the call, so the Game is the one running then, if any.
void OnShareSucceeded(void*, Social::ResultCallback&, int32_t, const char*, const std::string& detail, uint64_t)
{
    if (Game* game = CurrentGame)
        game->CallGlobalEvent("ShareSucceeded", Property(std::string_view(detail)));
}

void OnShareFailed(void*, Social::ResultCallback&, int32_t, const char*, const std::string& detail, uint64_t)
{
    if (Game* game = CurrentGame)
        game->CallGlobalEvent("ShareFailed", Property(std::string_view(detail)));
}

bool ShareAchievement(Game&, const char* name, std::string text1, std::string text2, std::string text3,
    std::string text4, std::string text5)
{
    return Social::ShareAchievement(name, text1.c_str(), text2.c_str(), text3.c_str(), text4.c_str(), text5.c_str(),
        OnShareSucceeded, OnShareFailed, nullptr);
}

bool ShowInterstitial(Game&, const char* text)
{
    return Social::ShowInterstitial(text);
}

bool TrackEvent(Game&, const char* name, StringMap parameters)
{
    return Social::TrackEvent(name, parameters);
}

bool StartTimedEvent(Game&, const char* name, StringMap parameters)
{
    return Social::StartTimedEvent(name, parameters);
}

bool EndTimedEvent(Game&, const char* name, StringMap parameters)
{
    return Social::EndTimedEvent(name, parameters);
}

// A plain file name only; an existing picture is kept unless asked otherwise. Failures are warned,
// and scripts are not told.
void CopyToMyPictures(Game& game, std::string source, std::string fileName, bool overwrite)
{
    // The copy opens the source lower-cased; that is the path judged. A picture of the game comes
    // from its data or from what it saved in the player's game folder, never from the player's others.
    if (!ScriptMayCopyFile(ToLower(source)))
        return;
    game.CopyToMyPictures(source, fileName, overwrite);
}

// --- reporting -------------------------------------------------------------------------------------------------

bool IsDebugVersion(Game&)
{
    return false;
}

// The text is the argument of "%s", so a "%" in it is shown as it is.
void ScriptReportError(Game&, const char* text)
{
    ReportError("%s", text);
}

void ScriptReportInfo(Game&, const char* text)
{
    ReportInfo("%s", text);
}

void ScriptReportWarning(Game&, const char* text)
{
    ReportWarning("%s", text);
}

// The debug trace channels are compiled out of the engine; scripts may still call them.
void LogNothing(Game&, const char*) {}

} // namespace

template <FunctionName Name, auto Operation> inline constexpr luaL_Reg GameRow = Row<Game, Name, Operation>;

const luaL_Reg kGameFunctions[] = {
    // --- platform and configuration ---
    // IsTablet(game) -> boolean: cvForceIsTablet
    GameRow<"IsTablet", &IsTablet>,
    // GetPlatformName(game) -> "Win32"
    GameRow<"GetPlatformName", &GetPlatformName>,
    // IsNoQuit(game) -> boolean: cvForceIsNoQuit
    GameRow<"IsNoQuit", &IsNoQuit>,
    // SetCVar(game, name, value): the variable reads the value as its own type; an unknown name warns
    GameRow<"SetCVar", &SetCVar>,
    // GetCVar(game, name) -> the variable's value, 0 for an unknown name
    GameRow<"GetCVar", &GetCVar>,
    // --- translation ---
    // GetTranslationMetadata(game, key) -> the record's metadata, "" (with a warning) without a record
    GameRow<"GetTranslationMetadata", &GetTranslationMetadata>,
    // HasTranslationRecord(game, key) -> boolean
    GameRow<"HasTranslationRecord", &HasTranslationRecord>,
    // GetCurrentLanguage(game) -> language code
    GameRow<"GetCurrentLanguage", &Game::GetLanguage>,
    // --- events and loading ---
    // CallGlobalEvent(game, event, value): queues the event on every object registered for it
    GameRow<"CallGlobalEvent", &CallGlobalEvent>,
    // GetHint(game) -> {[1] = object to act on, [2] = what to use on it}, each nil when none
    GameRow<"GetHint", &GetHint>,
    // GetGlint(game) -> object or nil
    GameRow<"GetGlint", &GetGlint>,
    // GetAchievement(game, name) -> achievement or nil
    GameRow<"GetAchievement", &GetAchievement>,
    // GetAllAchievements(game) -> array of achievements in the Game's order
    GameRow<"GetAllAchievements", &GetAllAchievements>,
    // DEBUG_ResetAllAchievements(game): back to the definitions, platform statistics too
    GameRow<"DEBUG_ResetAllAchievements", &DebugResetAllAchievements>,
    // GetRootDataPath(game) -> the resource manager's data root, "" without one
    GameRow<"GetRootDataPath", &GetRootDataPath>,
    // LoadTextFile(game, path) -> the text of a file below the data root; "" for any other
    GameRow<"LoadTextFile", &LoadTextFile>,
    // GetLoadedPercent(game) -> the loaded share of the requested resources, 0 to 1; 1 with none asked
    GameRow<"GetLoadedPercent", &Game::GetLoadedPercent>,
    // IsLoaded(game) -> boolean: no load request waits in the resource manager's queue
    GameRow<"IsLoaded", &IsLoaded>,
    // OnChangedLocation(game): saves as SaveGame(false) does while cvSaveOnChangeLocation is set (not in preview mode), then loads the locations near the current one and frees the far ones over budget
    GameRow<"OnChangedLocation", &Game::OnChangedLocation>,
    // LoadAccessibleScenes(game): the same from the current location
    GameRow<"LoadAccessibleScenes", &Game::LoadAccessibleScenes>,
    // LoadAccessibleScenesFrom(game, scene)
    GameRow<"LoadAccessibleScenesFrom", &Game::LoadAccessibleScenesFrom>,
    // GetWaitForScenes(game) -> boolean
    GameRow<"GetWaitForScenes", &Game::GetWaitForScenes>,
    // SetWaitForScenes(game, boolean): marks the Game dirty
    GameRow<"SetWaitForScenes", &SetWaitForScenes>,
    // GetEstimatedTotalLoadedSceneMemorySize(game) -> bit string of the loaded scenes' image bytes
    GameRow<"GetEstimatedTotalLoadedSceneMemorySize", &GetEstimatedTotalLoadedSceneMemorySize>,
    // --- input ---
    // GetLastMousePos(game) -> point of the previous frame, in design units
    GameRow<"GetLastMousePos", &Game::GetLastMousePos>,
    // GetLastButtons(game) -> mouse button bits of the previous frame
    GameRow<"GetLastButtons", &Game::GetLastButtons>,
    // GetCurrentMousePos(game) -> point, in design units
    GameRow<"GetCurrentMousePos", &Game::GetCurrentMousePos>,
    // GetCurrentButtons(game) -> mouse button bits of this frame
    GameRow<"GetCurrentButtons", &Game::GetCurrentButtons>,
    // GetMouseOverObject(game) -> object or nil
    GameRow<"GetMouseOverObject", &Game::GetMouseOverObject>,
    // GetMouseDownObject(game) -> object or nil
    GameRow<"GetMouseDownObject", &Game::GetMouseDownObject>,
    // GetKeyboardFocusObject(game) -> object or nil
    GameRow<"GetKeyboardFocusObject", &Game::GetKeyboardFocusObject>,
    // SetKeyboardFocusObject(game, object or nil): the pointer alone, without focus events; marks the Game dirty
    GameRow<"SetKeyboardFocusObject", &SetKeyboardFocusObject>,
    // FocusKeyboard(game, object or nil): with the focus events
    GameRow<"FocusKeyboard", &Game::FocusKeyboard>,
    // LoseKeyboardFocus(game, notify)
    GameRow<"LoseKeyboardFocus", &Game::LoseKeyboardFocus>,
    // StartTextInput(game)
    GameRow<"StartTextInput", &Game::StartTextInput>,
    // StopTextInput(game)
    GameRow<"StopTextInput", &Game::StopTextInput>,
    // GetBlockInputCounter(game) -> number
    GameRow<"GetBlockInputCounter", &Game::GetBlockInputCounter>,
    // SetBlockInputCounter(game, count): below 0 is 0; marks the Game dirty
    GameRow<"SetBlockInputCounter", &SetBlockInputCounter>,
    // BlockInput(game)
    GameRow<"BlockInput", &Game::BlockInput>,
    // UnblockInput(game): never below 0
    GameRow<"UnblockInput", &Game::UnblockInput>,
    // GetFingers(game) -> array of {id, x, y, pressure}
    GameRow<"GetFingers", &GetFingers>,
    // --- scenes ---
    // DrawText(game, font, key, point, colour, scale, alignment flags): the key's translated text
    GameRow<"DrawText", &DrawText>,
    // DrawTextDirect(game, font, UTF-8 text, point, colour, scale, alignment flags, anchor)
    GameRow<"DrawTextDirect", &DrawTextDirect>,
    // GetFontHeight(game, font) -> line height
    GameRow<"GetFontHeight", &GetFontHeight>,
    // SetResolution(game, width, height, fullscreen): 0 by 0 chooses the size
    GameRow<"SetResolution", &Game::SetResolution>,
    // GetResolution(game) -> point: the design size
    GameRow<"GetResolution", &Game::GetResolution>,
    // GetWindowSize(game) -> point
    GameRow<"GetWindowSize", &Game::GetWindowSize>,
    // GetFullscreen(game) -> boolean: the profile's setting
    GameRow<"GetFullscreen", &Game::GetFullscreen>,
    // SetFullscreen(game, boolean)
    GameRow<"SetFullscreen", &Game::SetFullscreen>,
    // DrawToLoadingCache(game): draws the Game into the renderer's capture texture
    GameRow<"DrawToLoadingCache", &Game::DrawToLoadingCache>,
    // SetItemSize(game, point): marks the Game dirty
    GameRow<"SetItemSize", &SetItemSize>,
    // GetItemSize(game) -> point
    GameRow<"GetItemSize", &Game::GetItemSize>,
    // SetCurrentLocation(game, scene or nil): marks the Game dirty; activates nothing and sends no event
    GameRow<"SetCurrentLocation", &SetCurrentLocation>,
    // GetCurrentLocation(game) -> scene or nil
    GameRow<"GetCurrentLocation", &Game::GetCurrentLocation>,
    // SetCurrentInterface(game, scene or nil): marks the Game dirty
    GameRow<"SetCurrentInterface", &SetCurrentInterface>,
    // GetCurrentInterface(game) -> scene or nil
    GameRow<"GetCurrentInterface", &Game::GetCurrentInterface>,
    // GetDifficulty(game) -> DifficultyLevel number
    GameRow<"GetDifficulty", &Game::GetDifficulty>,
    // SetDifficulty(game, DifficultyLevel number): marks the Game dirty, announces "DifficultyChanged"
    GameRow<"SetDifficulty", &Game::SetDifficulty>,
    // GetEndGame(game) -> boolean
    GameRow<"GetEndGame", &Game::GetEndGame>,
    // SetEndGame(game, boolean): marks the Game dirty
    GameRow<"SetEndGame", &Game::SetEndGame>,
    // GetTotalGameTime(game) -> seconds of game time
    GameRow<"GetTotalGameTime", &Game::GetTotalGameTime>,
    // GetScene(game, "/path/") -> scene or nil
    GameRow<"GetScene", &GetScene>,
    // Get(game, path) -> any registered object, scene or the Game, or nil
    GameRow<"Get", &Get>,
    // GetCursorsScene(game) -> scene or nil
    GameRow<"GetCursorsScene", &Game::GetCursorsScene>,
    // GetInterfaceScene(game) -> scene or nil
    GameRow<"GetInterfaceScene", &Game::GetInterfaceScene>,
    // GetInterfaceMainScene(game) -> scene or nil
    GameRow<"GetInterfaceMainScene", &Game::GetInterfaceMainScene>,
    // GetInterfaceHOScene(game) -> scene or nil
    GameRow<"GetInterfaceHOScene", &Game::GetInterfaceHOScene>,
    // GetLocationsScene(game) -> scene or nil
    GameRow<"GetLocationsScene", &Game::GetLocationsScene>,
    // GetClassesScene(game) -> scene or nil
    GameRow<"GetClassesScene", &Game::GetClassesScene>,
    // GetClassObject(game, name) -> the classes scene's object of that name, or nil
    GameRow<"GetClassObject", &GetClassObject>,
    // --- sound and music ---
    // GetMusicVolume(game) -> number
    GameRow<"GetMusicVolume", &GetMusicVolume>,
    // SetMusicVolume(game, volume): marks the Game dirty
    GameRow<"SetMusicVolume", &Game::SetMusicVolume>,
    // GetGlobalSoundVolume(game) -> number
    GameRow<"GetGlobalSoundVolume", &GetGlobalSoundVolume>,
    // SetGlobalSoundVolume(game, volume)
    GameRow<"SetGlobalSoundVolume", &Game::SetGlobalSoundVolume>,
    // PlaySound(game, name, volume, looped): below 0 the sound's default volume
    GameRow<"PlaySound", &PlaySound>,
    // StopSound(game, name)
    GameRow<"StopSound", &StopSound>,
    // PauseSound(game, name, paused)
    GameRow<"PauseSound", &PauseSound>,
    // IsSoundPlaying(game, name) -> boolean
    GameRow<"IsSoundPlaying", &Game::IsSoundPlaying>,
    // SetSoundVolume(game, name, volume)
    GameRow<"SetSoundVolume", &Game::SetSoundVolume>,
    // GetSoundPosition(game, name) -> seconds; -1 for an unknown name
    GameRow<"GetSoundPosition", &GetSoundPosition>,
    // SeekSound(game, name, seconds)
    GameRow<"SeekSound", &SeekSound>,
    // GetSoundLength(game, name) -> the sounds.xml Duration, 0 for a name it does not describe
    GameRow<"GetSoundLength", &GetSoundLength>,
    // PlayMusic(game, track)
    GameRow<"PlayMusic", &PlayMusic>,
    // PauseMusic(game, paused)
    GameRow<"PauseMusic", &PauseMusic>,
    // StopMusic(game)
    GameRow<"StopMusic", &StopMusic>,
    // StopAllSounds(game, also music)
    GameRow<"StopAllSounds", &StopAllSounds>,
    // FreezeAllSounds(game, freeze): the sound device and every playing video
    GameRow<"FreezeAllSounds", &Game::FreezeAllSounds>,
    // GetSoundTags(game, name) -> array of tags
    GameRow<"GetSoundTags", &GetSoundTags>,
    // GetSoundsByTag(game, tag) -> array of sound names
    GameRow<"GetSoundsByTag", &GetSoundsByTag>,
    // PlayRandomSound(game, tag, volume, looped) -> the name played, "" when no sound has the tag
    GameRow<"PlayRandomSound", &PlayRandomSound>,
    // --- cursors and saving ---
    // GetCursorObject(game) -> object or nil
    GameRow<"GetCursorObject", &Game::GetCursorObject>,
    // GetCursorName(game) -> string
    GameRow<"GetCursorName", &Game::GetCursorName>,
    // SetUseHardwareCursors(game, boolean): a profile setting; the Game stays clean
    GameRow<"SetUseHardwareCursors", &Game::SetUseHardwareCursors>,
    // GetUseHardwareCursors(game) -> boolean
    GameRow<"GetUseHardwareCursors", &Game::GetUseHardwareCursors>,
    // SetCursorChangeDisabled(game, boolean): marks the Game dirty
    GameRow<"SetCursorChangeDisabled", &SetCursorChangeDisabled>,
    // GetCursorChangeDisabled(game) -> boolean
    GameRow<"GetCursorChangeDisabled", &Game::IsCursorChangeDisabled>,
    // SetCursor(game, name): "" is the default cursor
    GameRow<"SetCursor", &Game::SetCursor>,
    // SetCursorIcon(game, object or nil, animation) -> boolean
    GameRow<"SetCursorIcon", &Game::SetCursorIcon>,
    // SetCursorGraphic(game, object or nil, animation) -> boolean
    GameRow<"SetCursorGraphic", &Game::SetCursorGraphic>,
    // LoadGame(game, saved state): at the end of the frame; with true the scenes that have save files come from them; InitializeGame runs again
    GameRow<"LoadGame", &LoadGame>,
    // SaveGame(game, full): the profile; unless saving is disabled, the Game and the changed scenes; with full, the Game and all scenes (but NoSave ones)
    GameRow<"SaveGame", &SaveGame>,
    // SaveStateExists(game) -> boolean
    GameRow<"SaveStateExists", &Game::SaveStateExists>,
    // DeleteSaveState(game)
    GameRow<"DeleteSaveState", &Game::DeleteSaveState>,
    // SaveProfileData(game)
    GameRow<"SaveProfileData", &SaveProfileData>,
    // LoadProfileData(game) -> boolean: the profile's file existed
    GameRow<"LoadProfileData", &Game::LoadProfileData>,
    // IsSingleProfileMode(game) -> boolean
    GameRow<"IsSingleProfileMode", &IsSingleProfileMode>,
    // GetCurrentProfileName(game) -> string
    GameRow<"GetCurrentProfileName", &Game::GetCurrentProfileName>,
    // GetReadableProfileName(game) -> string
    GameRow<"GetReadableProfileName", &GetReadableProfileName>,
    // SetCurrentProfile(game, name): an unknown profile is refused
    GameRow<"SetCurrentProfile", &SetCurrentProfile>,
    // CreateProfile(game, name)
    GameRow<"CreateProfile", &CreateProfile>,
    // DeleteProfile(game, name)
    GameRow<"DeleteProfile", &DeleteProfile>,
    // ProfileExists(game, name) -> boolean
    GameRow<"ProfileExists", &ProfileExists>,
    // GetProfileList(game) -> array of names
    GameRow<"GetProfileList", &GetProfileList>,
    // SetSaveDisabled(game, boolean): while true (a new game's default) only a full save writes the game; marks the Game dirty
    GameRow<"SetSaveDisabled", &SetSaveDisabled>,
    // GetSaveDisabled(game) -> boolean
    GameRow<"GetSaveDisabled", &Game::IsSaveDisabled>,
    // SetFirstRun(game, boolean): the Game stays clean
    GameRow<"SetFirstRun", &Game::SetFirstRun>,
    // GetFirstRun(game) -> boolean
    GameRow<"GetFirstRun", &Game::GetFirstRun>,
    // GetTaskEntry(game, path) -> task node or nil
    GameRow<"GetTaskEntry", &GetTaskEntry>,
    // GetTaskCount(game) -> number of top-level tasks
    GameRow<"GetTaskCount", &GetTaskCount>,
    // GetNthTask(game, n) -> top-level task of index n (from 0), nil outside the list
    GameRow<"GetNthTask", &GetNthTask>,
    // UpdateMap(game, scene): the journal map's alerts from that scene
    GameRow<"UpdateMap", &UpdateMap>,
    // --- platform services ---
    // ShowSocialOverlay(game, SocialOverlayPage number) -> boolean
    GameRow<"ShowSocialOverlay", &ShowSocialOverlay>,
    // GetSocialModuleName(game, module type name) -> the preferred module's name, "" when none
    GameRow<"GetSocialModuleName", &GetSocialModuleName>,
    // IsAPILoaded(game, back end) -> boolean
    GameRow<"IsAPILoaded", &IsAPILoaded>,
    // StartConnectingAPI(game, back end) -> boolean
    GameRow<"StartConnectingAPI", &StartConnectingAPI>,
    // DisconnectAPI(game, back end) -> boolean
    GameRow<"DisconnectAPI", &DisconnectAPI>,
    // IsAPIConnected(game, back end) -> boolean
    GameRow<"IsAPIConnected", &IsAPIConnected>,
    // ShareAchievement(game, name, five texts) -> boolean; "ShareSucceeded" or "ShareFailed" follows
    GameRow<"ShareAchievement", &ShareAchievement>,
    // ShowInterstitial(game, text) -> boolean
    GameRow<"ShowInterstitial", &ShowInterstitial>,
    // TrackEvent(game, event, {name = value}) -> boolean
    GameRow<"TrackEvent", &TrackEvent>,
    // StartTimedEvent(game, event, {name = value}) -> boolean
    GameRow<"StartTimedEvent", &StartTimedEvent>,
    // EndTimedEvent(game, event, {name = value}) -> boolean
    GameRow<"EndTimedEvent", &EndTimedEvent>,
    // --- reporting ---
    // IsDebugVersion(game) -> false
    GameRow<"IsDebugVersion", &IsDebugVersion>,
    // ReportError(game, text): fatal error with the text as it is
    GameRow<"ReportError", &ScriptReportError>,
    // ReportInfo(game, text)
    GameRow<"ReportInfo", &ScriptReportInfo>,
    // ReportWarning(game, text)
    GameRow<"ReportWarning", &ScriptReportWarning>,
    // LogDebug(game, text): nothing
    GameRow<"LogDebug", &LogNothing>,
    // LogVerbose(game, text): nothing
    GameRow<"LogVerbose", &LogNothing>,
    // DEBUG_GetAllHintableOnScene(game, scene) -> array of the scene's hint candidates
    GameRow<"DEBUG_GetAllHintableOnScene", &GetAllHintableOnScene>,
    // OpenWebsite(game, address): http and https only
    GameRow<"OpenWebsite", &Game::OpenWebsite>,
    // CopyToMyPictures(game, path, file name, overwrite)
    GameRow<"CopyToMyPictures", &CopyToMyPictures>,
    // ExitToMainMenu(game): at the end of the frame
    GameRow<"ExitToMainMenu", &ExitToMainMenu>,
    // GetTranslationFormatted(game, key, values...) -> the key's text with its items filled
    {"GetTranslationFormatted", &GetTranslationFormatted},
    kEndOfTable,
};

} // namespace QOR::Scripting
