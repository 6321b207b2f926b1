#pragma once

#include "Objects/ByteCodeFile.h"
#include "Objects/GlobalEventTable.h"
#include "Objects/NamedSounds.h"
#include "Objects/Object.h"
#include "Objects/Scene.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace QOR {

// The root scene "/" and the game-wide state. What is here is what the object model needs of it:
// the global-event table, the mapped "bytecode.dat" and the object with keyboard focus.
class Game : public Scene {
public:
    static constexpr uint32_t kTypeCode = MakeTypeCode("GAME");

    Game();
    ~Game() override;
    uint32_t GetTypeableType() const override { return kTypeCode; }
    std::string GetPath() const override { return "/"; }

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

    // --- named sounds ---------------------------------------------------------------------------------
    // The table of "sounds.xml" that SoundFade effects and SoundEnd waits reach by name. Until one
    // is set every name is unknown: warned about, never playing.
    void SetNamedSounds(std::unique_ptr<NamedSounds> sounds) { namedSounds_ = std::move(sounds); }
    NamedSounds* GetNamedSounds() const { return namedSounds_.get(); }
    void SetSoundVolume(const char* name, float volume);
    bool IsSoundPlaying(const char* name);

private:
    GlobalEventTable globalEvents_;
    WeakRef<Object> keyboardFocusObject_;
    std::vector<uint8_t> collectedByteCode_;
    ByteCodeFile byteCodeFile_;
    int blockInputCounter_ = 0;
    bool cursorChangeDisabled_ = false;
    uint32_t currentButtons_ = 0;
    uint32_t lastButtons_ = 0;
    std::unique_ptr<NamedSounds> namedSounds_;
};

// The one Game while it exists; set by the application frame, cleared before the Game is deleted.
extern Game* CurrentGame;

} // namespace QOR
