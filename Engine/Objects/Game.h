#pragma once

#include "Foundation/Serialization/GUDPointer.h"
#include "Objects/ByteCodeFile.h"
#include "Objects/GameSounds.h"
#include "Objects/GlobalEventTable.h"
#include "Objects/NamedSounds.h"
#include "Objects/Object.h"
#include "Objects/Scene.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace QOR {

class ResourceManager;

// The root scene "/" and the game-wide state. What is here is what the object model and the scenes
// need of it: the global-event table, the mapped "bytecode.dat", the scene roles, input pointers,
// the estimate of loaded image memory, and the fields of its saved record.
class Game : public Scene {
public:
    static constexpr uint32_t kTypeCode = MakeTypeCode("GAME");

    Game();
    ~Game() override;
    uint32_t GetTypeableType() const override { return kTypeCode; }
    std::string GetPath() const override { return "/"; }
    // The saved record (GameRecord.cpp): the Scene record, then the game-wide fields.
    void Serialize(Serializer& out) override;
    void Deserialize(Deserializer& in) override;
    // The record's defaults and the game-wide state a new game starts from; the Scene part's
    // defaults follow when the Scene record is read.
    void SetDefaults();

    // --- resources ------------------------------------------------------------------------------------
    // The resource manager the scenes load through and find their files with. The Game does not own
    // it: the game's end destroys it after the Game. Null while none is set.
    ResourceManager* GetResourceManager() const { return resourceManager_; }
    void SetResourceManager(ResourceManager* manager) { resourceManager_ = manager; }
    // The estimated image bytes of every scene whose graphics are loaded. Scenes add their share
    // when their graphics load and take back exactly that when they unload; never below 0.
    uint64_t GetEstimatedTotalLoadedSceneMemorySize() const { return loadedSceneMemory_; }
    void AddLoadedSceneMemory(uint64_t bytes);
    void SubtractLoadedSceneMemory(uint64_t bytes);
    // Whether WaitForSceneLoad blocks at all.
    bool GetWaitForScenes() const { return waitForScenes_; }
    void SetWaitForScenes(bool wait) { waitForScenes_ = wait; }
    // A quit seen while the game waits for a scene ends the game at once through the exit handler
    // (the Game's exit, which saves and ends the program). Without one the wait just ends.
    using ExitHandler = void (*)(Game& game);
    void SetExitHandler(ExitHandler handler) { exitHandler_ = handler; }
    void RequestExit()
    {
        if (exitHandler_)
            exitHandler_(*this);
    }

    // --- scene roles (set from the game file; null once the scene has been destroyed) --------------
    Scene* GetCurrentLocation() const { return currentLocation_.Get(); }
    void SetCurrentLocation(Scene* scene) { currentLocation_ = scene; }
    Scene* GetCurrentInterface() const { return currentInterface_.Get(); }
    void SetCurrentInterface(Scene* scene) { currentInterface_ = scene; }
    Scene* GetCursorsScene() const { return cursorsScene_.Get(); }
    void SetCursorsScene(Scene* scene) { cursorsScene_ = scene; }
    Scene* GetInterfaceScene() const { return interfaceScene_.Get(); }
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

    // --- other saved game-wide fields ------------------------------------------------------------------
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

    // --- global events ----------------------------------------------------------------------------
    void RegisterGlobalEvent(const char* name, Scriptable* object) { globalEvents_.Register(name, object); }
    void CallGlobalEvent(const char* name, const Property& argument) { globalEvents_.Call(name, argument); }
    void CallGlobalEventNow(const char* name, const Property& argument) { globalEvents_.CallNow(name, argument); }
    GlobalEventTable& GetGlobalEvents() { return globalEvents_; }

    // --- compiled handler code ----------------------------------------------------------------------
    // Maps "bytecode.dat" at `path` once per Game; later loads keep the first mapping.
    bool MapByteCodeFile(const std::string& path) { return byteCodeFile_.MapFile(path); }
    const ByteCodeFile& GetByteCodeFile() const { return byteCodeFile_; }
    ByteCodeFile& MutableByteCodeFile() { return byteCodeFile_; }
    // What a full save writes as "bytecode.dat"; nothing fills it.
    std::vector<uint8_t>& CollectedByteCode() { return collectedByteCode_; }

    // --- keyboard focus ---------------------------------------------------------------------------------
    // The object that holds keyboard focus; null when none or once it has been destroyed.
    Object* GetKeyboardFocusObject() const { return keyboardFocusObject_.Get(); }
    void SetKeyboardFocusObject(Object* object) { keyboardFocusObject_ = object; }

    // --- mouse input ------------------------------------------------------------------------------------
    // Mouse dispatch is off while the counter is not 0; blocking sequences count here. Unblocking
    // never takes it below 0. Saved with the Game, so a block held by a running sequence survives
    // a save.
    void BlockInput();
    void UnblockInput();
    int GetBlockInputCounter() const { return blockInputCounter_; }
    void SetBlockInputCounter(int count) { blockInputCounter_ = count < 0 ? 0 : count; }
    bool IsCursorChangeDisabled() const { return cursorChangeDisabled_; }
    void SetCursorChangeDisabled(bool disabled) { cursorChangeDisabled_ = disabled; }
    // Mouse button bits (1 << SDL button number) of this frame and of the previous one; the Game's
    // frame takes them from the event pump. A press is the frame where they go from 0 to not 0.
    uint32_t GetCurrentButtons() const { return currentButtons_; }
    uint32_t GetLastButtons() const { return lastButtons_; }
    void SetMouseButtons(uint32_t current, uint32_t last)
    {
        currentButtons_ = current;
        lastButtons_ = last;
    }
    bool ButtonWentDown() const { return currentButtons_ != 0 && lastButtons_ == 0; }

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
    bool IsSoundPlaying(const char* name);
    // The profile's group volumes; the music volume is saved with the Game, so it marks it dirty.
    void SetMusicVolume(float volume)
    {
        sounds_.SetMusicVolume(volume);
        SetDirty();
    }
    void SetGlobalSoundVolume(float volume) { sounds_.SetGlobalSoundVolume(volume); }

private:
    GlobalEventTable globalEvents_;
    bool waitForScenes_ = false;
    uint64_t loadedSceneMemory_ = 0;
    WeakRef<Object> mouseOverObject_;
    WeakRef<Object> mouseDownObject_;
    WeakRef<Object> keyboardFocusObject_;
    int blockInputCounter_ = 0;
    Point itemSize_{72.0f, 60.0f};
    WeakRef<Scene> currentLocation_;
    WeakRef<Scene> currentInterface_;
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
    bool cursorChangeDisabled_ = false;
    std::string currentProfileName_;
    bool saveDisabled_ = true;
    bool newGame_ = true;
    ResourceManager* resourceManager_ = nullptr; // not owned: destroyed after the Game
    ExitHandler exitHandler_ = nullptr;
    std::vector<uint8_t> collectedByteCode_;
    ByteCodeFile byteCodeFile_;
    uint32_t currentButtons_ = 0;
    uint32_t lastButtons_ = 0;
    GameSounds sounds_;
    std::unique_ptr<NamedSounds> namedSounds_;
};

// The one Game while it exists; set by the application frame, cleared before the Game is deleted.
extern Game* CurrentGame;

// Makes the next frame's time step 0, so that time spent resuming, saving or waiting for a scene is
// not passed to the game; the application frame reads and clears it.
extern bool SkipNextFrameTime;

} // namespace QOR
