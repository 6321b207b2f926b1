#pragma once

// The Game module: the root scene "/" and the game-wide state (input, cursors, scene roles, named
// sounds and music, language, profile settings), its loading and saving, its services, preloading
// by link distance and "sounds.xml". It reaches the progress layer above it only through
// GameProgress, whose maker the progress layer installs. Main thread only; the loader thread only
// serves its resource manager.

#include "Effects/NamedSounds.h"
#include "Foundation/Serialization/GUDPointer.h"
#include "Game/GameCursors.h"
#include "Game/GameInput.h"
#include "Game/GameServices.h"
#include "Game/GameSounds.h"
#include "Objects/GameHost.h"
#include "Objects/GlobalEventTable.h"
#include "Objects/Object.h"
#include "Objects/Scene.h"
#include "Records/ByteCodeFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace QOR {

class Game;
class GameText;
class ResourceManager;
namespace Social {
struct ResultCallback;
}
struct GraphicsContext;
namespace Resource {
class Sound;
}

// A sound that played when a game was saved, to be started again at the end of its load.
struct SavedSoundInstance {
    std::string group;
    ResourceRef sound; // null when the save named a sound "sounds.xml" no longer describes
    float volume = 1.0f;
    bool looped = false;
    bool paused = false;
    double position = 0.0; // seconds
};

// The parts of the game's progress that live beside the Game: the profile file, the achievements and
// the task list. The Game calls them at fixed points of loading, saving and its record; the progress
// layer gives the Game one (SetProgress). Without one nothing is read or written for them.
class GameProgress {
public:
    virtual ~GameProgress() = default;
    // Reads the current profile's "profile.xml" into the Game (profile settings, achievements).
    // True when the file existed.
    virtual bool LoadProfileData(Game& game) = 0;
    // Writes it; nothing without a current profile. False when the write failed (reported).
    virtual bool SaveProfileData(Game& game) = 0;
    // The single profile of a platform account is new or chosen: the live achievements start
    // from the definitions the game file gave.
    virtual void ResetAchievements(Game& game) = 0;
    // The fields of the Game record that belong to progress, at their places in the record: the
    // items of the field "BaseAchievements" (the Game writes and enters the field), and the whole
    // element "TaskList" (written and found by the progress layer).
    virtual void WriteBaseAchievements(Serializer& out) = 0;
    virtual void ReadBaseAchievements(Deserializer& in) = 0;
    virtual void WriteTaskList(Serializer& out) = 0;
    virtual void ReadTaskList(Deserializer& in) = 0;
    // The number of top-level tasks.
    virtual int GetTaskCount() const { return 0; }
    // The platform reported that the player's statistics arrived: the achievements follow them.
    virtual void OnAchievementStatsReceived(Game&) {}
};

// The root scene "/" and the game-wide state: input, scene roles, music and sounds, cursors,
// language, profile, progress, and the resource manager, which it creates and owns. There is one
// while the game runs (CurrentGame); the application frame updates and draws it once per frame and
// ends it through ExitGame. Main thread only.
//
// Loading a game refills the same Game from a game file (LoadGame); scripts that ask for a load, a
// return to the main menu or the end of the game get it at the end of the frame's update, never in
// the middle of the handler that asked (QueueLoadGame, QueueExitToMainMenu, QueueExitGame).
class Game final : public Scene, public GameHost {
public:
    static constexpr uint32_t kTypeCode = kGameTypeCode;
    // Key codes the keyboard scan raises "KeyPressed" for: 0 to 270.
    static constexpr int kScannedKeys = 271;

    // Creates the resource manager, its loader thread suspended until the application resumes it.
    Game();
    // Deletes the scenes and objects first, so that they give their resources back to a manager
    // that still exists.
    ~Game() override;
    uint32_t GetTypeableType() const override { return kTypeCode; }
    // The frame's update: time, mouse, keyboard, music, then the Scene update of the whole tree,
    // and at its end the loads and exits scripts asked for.
    void Update(double timeStep) override;
    std::string GetPath() const override { return "/"; }
    // The saved record (GameRecord.cpp): the Scene record, then the game-wide fields.
    void Serialize(Serializer& out) override;
    void Deserialize(Deserializer& in) override;
    // The active child scenes from the last to the first, each inside its own size; the Game's own
    // objects are not picked.
    Object* Pick(const Matrix3& matrix, Point point, bool store) override;
    // The record's defaults and the game-wide state a new game starts from; the Scene part's
    // defaults follow when the Scene record is read.
    void SetDefaults();

    // The scene tree, then the icon drawn beside the cursor.
    using Scene::Draw;
    void Draw();
    // The whole tree into the renderer's loading-screen picture (no cursor icon).
    void DrawToLoadingCache();
    // The scene at an absolute path ("/" is the Game, "/Locations/Logos/" a grandchild); null when a
    // component names no scene, and a warning too when the path does not start and end with "/". An
    // empty component ends the walk at the scene reached so far ("/Locations//Logos/" is "Locations").
    Scene* GetScene(std::string_view path);
    // The share of requested resources loaded, 0 to 1; 1 when nothing was requested.
    double GetLoadedPercent() const;

    // --- whole games (GameLoading.cpp) -------------------------------------------------------------
    // Loads the game: from the current profile's saves where they exist when savedGame, else from the
    // definitions under the data root.
    void LoadGame(bool savedGame);
    // Runs the data root's "Script/*.lua" in byte order of their names.
    void LoadScripts();
    // Reads "sounds.xml" and requests every sound it describes.
    void LoadSoundDescriptors();
    // Writes the profile and, unless saving is disabled and the save is not full, the Game's state
    // and the scenes that ask for it, all as one set: a save that fails anywhere leaves every file of
    // the previous save as it was. False when something was not written (reported).
    bool SaveGame(bool full);
    // Whether the current profile holds a saved game ("scene-save.xml").
    bool SaveStateExists() const;
    // Deletes the current profile's saved game ("*save.xml"); the profile itself stays.
    void DeleteSaveState();
    void SetEndGame(bool value);
    bool GetEndGame() const { return endGame_; }
    // Saves, then loads the game again from its definitions.
    void ExitToMainMenu();
    // Runs "ExitGame", saves, and ends the game side: the Game (deleted), the script state and the
    // resource manager, then the process through the shutdown handler. Call on a heap Game only.
    void ExitGame();
    // The same, asked from a script: run at the end of this frame's update.
    void QueueLoadGame(bool savedGame);
    void QueueExitToMainMenu();
    void QueueExitGame();
    // Runs what was queued; the update calls it at its end.
    void RunQueuedRequests();
    // What ends the process once the Game and the game side are gone; tests put their own in place
    // (the default ends the process). Process-wide.
    using ShutdownHandler = void (*)();
    static void SetShutdownHandler(ShutdownHandler handler);

    // The social layer's callbacks, installed by every load with the Game as context; a context that
    // is no live Game is answered as if no Game were there.
    // May an interstitial be shown: the locations scene's answer to "CanShowInterstitial", yes without
    // a handler.
    static bool AskCanShowInterstitial(void* context, const std::string& text);
    static void OnAchievementStatsReceived(void* context, Social::ResultCallback& record, int32_t code,
        const char* message, const std::string& detail, uint64_t value);

    // --- preloading by link distance (ScenePreloading.cpp) --------------------------------------------
    // After a script changed CurrentLocation: saves when the configuration asks for it (not in preview
    // mode), then preloads around the new location.
    void OnChangedLocation();
    void LoadAccessibleScenes();
    // Loads the scenes `start` links to, nearest first, within cvSceneMemoryLimit, unloading the
    // locations visited longest ago to make room. Nothing for a null start.
    void LoadAccessibleScenesFrom(Scene* start);
    // The larger of the loaded-scene image estimate and the process's private memory, plus the
    // images of `scene` when given.
    uint64_t GetProcessMemoryUsage(const Scene* scene);
    // Where the process's private memory is read from; tests count their own. Null restores the
    // system's counters.
    using MemoryReader = uint64_t (*)();
    static void SetProcessMemoryReader(MemoryReader reader);

    // --- resources ------------------------------------------------------------------------------------
    // The resource manager the scenes load through and find their files with: the Game's own, or one
    // that a test put in its place (null puts the own one back).
    ResourceManager* GetResourceManager() const override { return resourceOverride_ ? resourceOverride_ : resources_.get(); }
    void SetResourceManager(ResourceManager* manager) { resourceOverride_ = manager; }
    // Hands the Game's own manager to the caller (the game's end destroys it after the Game).
    std::unique_ptr<ResourceManager> ReleaseResourceManager();
    // The estimated image bytes of every scene whose graphics are loaded. Scenes add their share
    // when their graphics load and take back exactly that when they unload; never below 0.
    uint64_t GetEstimatedTotalLoadedSceneMemorySize() const { return loadedSceneMemory_; }
    void AddLoadedSceneMemory(uint64_t bytes) override;
    void SubtractLoadedSceneMemory(uint64_t bytes) override;
    // Whether WaitForSceneLoad blocks at all.
    bool GetWaitForScenes() const override { return waitForScenes_; }
    void SetWaitForScenes(bool wait) { waitForScenes_ = wait; }
    // A quit seen while the game waits for a scene ends the game at once through the exit handler
    // (by default the Game's exit, which saves and ends the program).
    using ExitHandler = void (*)(Game& game);
    void SetExitHandler(ExitHandler handler) { exitHandler_ = handler; }
    void RequestExit() override
    {
        if (exitHandler_)
            exitHandler_(*this);
        else
            ExitGame();
    }

    // --- progress (profiles, achievements, task list) -----------------------------------------------
    void SetProgress(std::unique_ptr<GameProgress> progress) { progress_ = std::move(progress); }
    // What gives every new Game its progress; the progress layer installs it. Without one a Game
    // starts with no progress.
    using ProgressMaker = std::unique_ptr<GameProgress> (*)(Game& game);
    static void SetProgressMaker(ProgressMaker maker);
    GameProgress* GetProgress() const { return progress_.get(); }
    // True when the profile's file existed (scripts create it when it did not).
    bool LoadProfileData();
    bool SaveProfileData();
    // Counts of hint and glint searches made so far (not saved).
    int GetHintSearchCount() const { return hintSearches_; }
    int GetGlintSearchCount() const { return glintSearches_; }
    void CountHintSearch() { ++hintSearches_; }
    void CountGlintSearch() { ++glintSearches_; }

    // --- scene roles (set from the game file; null once the scene has been destroyed) --------------
    Scene* GetCurrentLocation() const { return currentLocation_.Get(); }
    void SetCurrentLocation(Scene* scene) { currentLocation_ = scene; }
    Scene* GetCurrentInterface() const { return currentInterface_.Get(); }
    void SetCurrentInterface(Scene* scene) { currentInterface_ = scene; }
    Scene* GetCursorsScene() const { return cursorsScene_.Get(); }
    void SetCursorsScene(Scene* scene) { cursorsScene_ = scene; }
    Scene* GetInterfaceScene() const override { return interfaceScene_.Get(); }
    void SetInterfaceScene(Scene* scene) { interfaceScene_ = scene; }
    Scene* GetInterfaceMainScene() const { return interfaceMainScene_.Get(); }
    void SetInterfaceMainScene(Scene* scene) { interfaceMainScene_ = scene; }
    Scene* GetInterfaceHOScene() const { return interfaceHOScene_.Get(); }
    void SetInterfaceHOScene(Scene* scene) { interfaceHOScene_ = scene; }
    Scene* GetLocationsScene() const { return locationsScene_.Get(); }
    void SetLocationsScene(Scene* scene) { locationsScene_ = scene; }
    Scene* GetClassesScene() const { return classesScene_.Get(); }
    void SetClassesScene(Scene* scene) { classesScene_ = scene; }

    // --- input and cursor pointers (null once the object has been destroyed) -----------------------
    Object* GetMouseOverObject() const { return mouseOverObject_.Get(); }
    void SetMouseOverObject(Object* object) { mouseOverObject_ = object; }
    Object* GetMouseDownObject() const { return mouseDownObject_.Get(); }
    void SetMouseDownObject(Object* object) { mouseDownObject_ = object; }
    Object* GetCursorObject() const { return cursorObject_.Get(); }
    void SetCursorObject(Object* object) { cursorObject_ = object; }
    Object* GetCursorAnimSource() const { return cursorAnimSource_.Get(); }
    void SetCursorAnimSource(Object* object) { cursorAnimSource_ = object; }
    Symbol GetCursorName() const { return cursorName_; }
    void SetCursorName(Symbol name) { cursorName_ = name; }
    const GUDPointer& GetCursorIconAnimation() const { return cursorIconAnimation_; }
    GUDPointer& MutableCursorIconAnimation() { return cursorIconAnimation_; }
    bool GetUseHardwareCursors() const { return useHardwareCursors_; }
    void SetUseHardwareCursors(bool use) { useHardwareCursors_ = use; }

    // --- other game-wide fields ------------------------------------------------------------------------
    const std::string& GetLanguage() const { return language_; }
    // Makes the code the language and loads its translation table; a code that cannot name a table
    // gives way to the default language.
    void SetLanguage(std::string language);
    // The text services (translations, formatted texts) the labels and scripts of this game use.
    GameText& GetText() { return *text_; }
    // The context pictures, labels and videos find their files and texts through: this Game's
    // resource manager and text services. The Game makes it current while it updates, draws and loads.
    GraphicsContext GetGraphicsContext() const;
    Point GetItemSize() const { return itemSize_; }
    void SetItemSize(Point size) { itemSize_ = size; }
    float GetMusicFade() const { return musicFade_; }
    void SetMusicFade(float fade) { musicFade_ = fade; }
    const std::string& GetCurrentProfileName() const { return currentProfileName_; }
    void SetCurrentProfileName(std::string name) { currentProfileName_ = std::move(name); }
    bool IsSaveDisabled() const { return saveDisabled_; }
    void SetSaveDisabled(bool disabled) { saveDisabled_ = disabled; }
    bool IsNewGame() const { return newGame_; }
    void SetNewGame(bool newGame) { newGame_ = newGame; }
    bool GetFirstRun() const { return firstRun_; }
    void SetFirstRun(bool firstRun) { firstRun_ = firstRun; }
    // The profile settings themselves; SetFullscreen and SetDifficulty below apply them.
    bool GetFullscreen() const { return fullscreen_; }
    void SetFullscreenSetting(bool fullscreen) { fullscreen_ = fullscreen; }
    // A DifficultyLevel: Easy 0, Normal 1, Hard 2.
    int GetDifficulty() const { return difficulty_; }
    void SetDifficultySetting(int difficulty) { difficulty_ = difficulty; }

    // --- window, difficulty and other services (GameServices) -----------------------------------------
    static Point ChooseWindowResolution() { return GameServices::ChooseWindowResolution(); }
    void SetResolution(int32_t width, int32_t height, bool fullscreen) { services_.SetResolution(width, height, fullscreen); }
    void SetFullscreen(bool fullscreen) { services_.SetFullscreen(fullscreen); }
    void ApplyFullscreenSetting(bool fullscreen) { services_.ApplyFullscreenSetting(fullscreen); }
    Point GetWindowSize() const { return GameServices::GetWindowSize(); }
    Point GetResolution() const { return GameServices::GetResolution(); }
    void SetDifficulty(int32_t level) { services_.SetDifficulty(level); }
    const SoundDescriptor* FindSoundDescriptor(const char* name) const { return services_.FindSoundDescriptor(name); }
    // The top-level tasks of the task list; none without the progress layer.
    int GetTaskCount() const { return progress_ ? progress_->GetTaskCount() : 0; }
    void OpenWebsite(const std::string& address) { GameServices::OpenWebsite(address); }
    bool CopyToMyPictures(const std::string& source, const std::string& fileName, bool overwrite)
    {
        return GameServices::CopyToMyPictures(source, fileName, overwrite);
    }
    void FreezeAllSounds(bool freeze) { GameServices::FreezeAllSounds(freeze); }
    std::string LoadTextFile(const std::string& path) { return GameServices::LoadTextFile(path); }
    void ShowInterstitial(const char* text) { GameServices::ShowInterstitial(text); }
    // The sum of every time step the update was given, in seconds.
    double GetTotalGameTime() const { return totalGameTime_; }

    // --- global events ----------------------------------------------------------------------------
    void RegisterGlobalEvent(const char* name, Scriptable* object) { globalEvents_.Register(name, object); }
    void CallGlobalEvent(const char* name, const Property& argument) { globalEvents_.Call(name, argument); }
    void CallGlobalEventNow(const char* name, const Property& argument) { globalEvents_.CallNow(name, argument); }
    GlobalEventTable& GetGlobalEvents() override { return globalEvents_; }

    // --- compiled handler code ----------------------------------------------------------------------
    // Maps "bytecode.dat" at `path` once per Game; later loads keep the first mapping.
    bool MapByteCodeFile(const std::string& path) { return byteCodeFile_.MapFile(path); }
    const ByteCodeFile& GetByteCodeFile() const { return byteCodeFile_; }
    ByteCodeFile& MutableByteCodeFile() { return byteCodeFile_; }
    // What a full save writes as "bytecode.dat"; nothing fills it.
    std::vector<uint8_t>& CollectedByteCode() { return collectedByteCode_; }

    // --- keyboard ---------------------------------------------------------------------------------------
    // The object that holds keyboard focus; null when none or once it has been destroyed.
    Object* GetKeyboardFocusObject() const override { return keyboardFocusObject_.Get(); }
    void SetKeyboardFocusObject(Object* object) override { keyboardFocusObject_ = object; }
    // A character the application frame took from the event pump; the next update hands it to the
    // keyboard focus object.
    void QueueTypedCharacter(uint32_t character);
    const std::vector<uint32_t>& GetTypedCharacters() const { return typedCharacters_; }

    // --- mouse input ------------------------------------------------------------------------------------
    // Mouse dispatch is off while the counter is not 0; blocking sequences count here. Unblocking
    // never takes it below 0. Saved with the Game, so a block held by a running sequence survives
    // a save.
    void BlockInput() override;
    void UnblockInput() override;
    int GetBlockInputCounter() const { return blockInputCounter_; }
    void SetBlockInputCounter(int count) { blockInputCounter_ = count < 0 ? 0 : count; }
    bool IsCursorChangeDisabled() const { return cursorChangeDisabled_; }
    void SetCursorChangeDisabled(bool disabled) { cursorChangeDisabled_ = disabled; }
    // Mouse button bits (1 << SDL button number) of this frame and of the previous one; the Game's
    // update takes them from the event pump. A press is the frame where they go from 0 to not 0.
    uint32_t GetCurrentButtons() const { return currentButtons_; }
    uint32_t GetLastButtons() const { return lastButtons_; }
    void SetMouseButtons(uint32_t current, uint32_t last)
    {
        currentButtons_ = current;
        lastButtons_ = last;
    }
    bool ButtonWentDown() const override { return currentButtons_ != 0 && lastButtons_ == 0; }
    // The mouse in design units, this frame and the previous one.
    Point GetCurrentMousePos() const { return currentMousePos_; }
    Point GetLastMousePos() const { return lastMousePos_; }
    void SetMousePositions(Point current, Point last)
    {
        currentMousePos_ = current;
        lastMousePos_ = last;
    }
    // Hover, press, release, click and the item in hand through the scene tree (GameInput); the
    // update calls it once per frame.
    void DispatchMouse();
    void SendMouseEvent(Object* target, const Property& argument, Object* cursorObject, const char* name)
    {
        input_.SendMouseEvent(target, argument, cursorObject, name);
    }
    void FocusKeyboard(Object* object) { input_.FocusKeyboard(object); }
    void LoseKeyboardFocus(bool notify) { input_.LoseKeyboardFocus(notify); }
    void StartTextInput() { GameInput::StartTextInput(); }
    void StopTextInput() { GameInput::StopTextInput(); }
    std::vector<Platform::TouchFinger> GetFingers() { return GameInput::GetFingers(); }

    // --- cursors (GameCursors) ----------------------------------------------------------------------------
    void SetCursor(const char* name) { cursors_.SetCursor(name); }
    SDL_Cursor* LoadHardwareCursor(Object* cursorObject) { return cursors_.LoadHardwareCursor(cursorObject); }
    void FreeHardwareCursors() { cursors_.FreeHardwareCursors(); }
    bool SetCursorIcon(Object* object, const char* animationName) { return cursors_.SetCursorIcon(object, animationName); }
    static void ClearCursorIcon(GUDPointer& pointer) { GameCursors::ClearCursorIcon(pointer); }
    bool SetCursorGraphic(Object* object, const char* animationName)
    {
        return cursors_.SetCursorGraphic(object, animationName);
    }
    GameCursors& GetCursors() { return cursors_; }

    // --- named sounds and music ------------------------------------------------------------------------
    // The table of "sounds.xml" and the music channel. The Game's update runs the music's cross-fade
    // (GetSounds().UpdateMusic) once per frame.
    GameSounds& GetSounds() { return sounds_; }
    const GameSounds& GetSounds() const { return sounds_; }
    // The named sounds that SoundFade effects and SoundEnd waits reach: the Game's own table, or a
    // stand-in that tests put in its place (null puts the table back).
    void SetNamedSounds(std::unique_ptr<NamedSounds> sounds) { namedSounds_ = std::move(sounds); }
    NamedSounds* GetNamedSounds() { return namedSounds_ ? namedSounds_.get() : &sounds_; }
    void SetSoundVolume(const char* name, float volume);
    bool IsSoundPlaying(const char* name) override;
    // The profile's group volumes; the music volume is saved with the Game, so it marks it dirty.
    void SetMusicVolume(float volume)
    {
        sounds_.SetMusicVolume(volume);
        SetDirty();
    }
    void SetGlobalSoundVolume(float volume) { sounds_.SetGlobalSoundVolume(volume); }
    // The sounds a saved game recorded as playing; restarted and emptied at the end of its load.
    std::vector<SavedSoundInstance>& SoundInstances() { return soundInstances_; }

private:
    // GameRecord.cpp
    void WriteSoundInstances(Serializer& out);
    void ReadSoundInstances(Deserializer& in);
    // GameLoading.cpp
    void RestartSavedSounds();
    void InstallSocialCallbacks();
    // Sets "default_cursor" at the end of a load; the cursors fill this in.
    void SetDefaultCursor();
    bool WriteGameState(bool full);
    void EndGameSide();
    // ScenePreloading.cpp
    // Frees candidates, the least recently visited first, until `scene` (or nothing) fits in the budget;
    // the first even when it already fits when forced. Returns how many were unloaded.
    int UnloadLeastRecentScenes(std::vector<WeakRef<Scene>>& candidates, const Scene* scene, bool forceFirst);

    std::string language_;
    GlobalEventTable globalEvents_;
    int hintSearches_ = 0;
    int glintSearches_ = 0;
    bool waitForScenes_ = false;
    uint64_t loadedSceneMemory_ = 0;
    Point lastMousePos_;
    uint32_t lastButtons_ = 0;
    Point currentMousePos_;
    uint32_t currentButtons_ = 0;
    WeakRef<Object> mouseOverObject_;
    WeakRef<Object> mouseDownObject_;
    WeakRef<Object> keyboardFocusObject_;
    int blockInputCounter_ = 0;
    std::vector<uint32_t> typedCharacters_;
    bool fullscreen_ = true;
    Point itemSize_{72.0f, 60.0f};
    WeakRef<Scene> currentLocation_;
    WeakRef<Scene> currentInterface_;
    int difficulty_ = 1;
    bool endGame_ = false;
    double totalGameTime_ = 0.0;
    WeakRef<Scene> cursorsScene_;
    WeakRef<Scene> interfaceScene_;
    WeakRef<Scene> interfaceMainScene_;
    WeakRef<Scene> interfaceHOScene_;
    WeakRef<Scene> locationsScene_;
    WeakRef<Scene> classesScene_;
    float musicFade_ = 1.0f;
    WeakRef<Object> cursorObject_;
    Symbol cursorName_;
    GUDPointer cursorIconAnimation_;
    WeakRef<Object> cursorAnimSource_;
    bool useHardwareCursors_ = true;
    bool cursorChangeDisabled_ = false;
    std::string currentProfileName_;
    bool saveDisabled_ = true;
    bool firstRun_ = true;
    bool newGame_ = true;
    std::unique_ptr<GameProgress> progress_;
    std::unique_ptr<ResourceManager> resources_;
    // After the manager: its counted references go before the manager does.
    std::unique_ptr<GameText> text_;
    ResourceManager* resourceOverride_ = nullptr; // not owned: a test's manager
    std::vector<SavedSoundInstance> soundInstances_;
    ExitHandler exitHandler_ = nullptr;
    std::vector<uint8_t> collectedByteCode_;
    ByteCodeFile byteCodeFile_;
    GameSounds sounds_;
    std::unique_ptr<NamedSounds> namedSounds_;
    // What scripts asked for, run at the end of the update.
    enum class Request { None, LoadNewGame, LoadSavedGame, ExitToMainMenu, ExitGame };
    Request queuedRequest_ = Request::None;
    GameInput input_{*this};
    GameCursors cursors_{*this}; // owns the cursors made for the system
    GameServices services_{*this};
};

// The one Game while it exists; set by the application frame, cleared before the Game is deleted.
extern Game* CurrentGame;

// The keyboard as SDL scancodes, this frame and the previous one (1 = down); the application frame
// copies them from SDL while the game is active, the Game's update compares them.
constexpr int kKeyboardStateSize = 512;
extern uint8_t KeyboardState[kKeyboardStateSize];
extern uint8_t PreviousKeyboardState[kKeyboardStateSize];

} // namespace QOR
