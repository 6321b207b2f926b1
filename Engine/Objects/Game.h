#pragma once

#include "Objects/ByteCodeFile.h"
#include "Objects/GlobalEventTable.h"
#include "Objects/Object.h"
#include "Objects/Scene.h"

#include <cstdint>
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

private:
    GlobalEventTable globalEvents_;
    WeakRef<Object> keyboardFocusObject_;
    std::vector<uint8_t> collectedByteCode_;
    ByteCodeFile byteCodeFile_;
};

// The one Game while it exists; set by the application frame, cleared before the Game is deleted.
extern Game* CurrentGame;

} // namespace QOR
