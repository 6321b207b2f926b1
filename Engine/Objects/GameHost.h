#pragma once

#include "Foundation/Lifetime/Typeable.h"

#include <cstdint>

namespace QOR {

class GlobalEventTable;
class Object;
class ResourceManager;
class Scene;

// The type code of the Game, the root scene "/".
inline constexpr uint32_t kGameTypeCode = MakeTypeCode("GAME");

// Makes the next frame's time step 0, so that time spent resuming, saving or waiting for a scene is
// not passed to the game; the application frame reads and clears it.
extern bool SkipNextFrameTime;

// What objects, scenes and sequences need of the game that runs them: its root scene, resources,
// image memory, the wait for scenes and the exit, the interface scene, keyboard focus, global events,
// input blocking and the questions of sequence waits. The Game implements it. Main thread only.
class GameHost {
public:
    // Not virtual: scenes ask it also while the Game is being destroyed.
    Scene& GetRootScene() const { return root_; }
    virtual ResourceManager* GetResourceManager() const = 0;
    virtual void AddLoadedSceneMemory(uint64_t bytes) = 0;
    virtual void SubtractLoadedSceneMemory(uint64_t bytes) = 0;
    // Whether Scene::WaitForSceneLoad blocks at all.
    virtual bool GetWaitForScenes() const = 0;
    // A quit seen while the game waits for a scene: the Game's exit handler runs at once.
    virtual void RequestExit() = 0;
    virtual Scene* GetInterfaceScene() const = 0;
    virtual Object* GetKeyboardFocusObject() const = 0;
    virtual void SetKeyboardFocusObject(Object* object) = 0;
    virtual GlobalEventTable& GetGlobalEvents() = 0;
    virtual void BlockInput() = 0;
    virtual void UnblockInput() = 0;
    virtual bool IsSoundPlaying(const char* name) = 0;
    virtual bool ButtonWentDown() const = 0;

protected:
    explicit GameHost(Scene& root) : root_(root) {}
    ~GameHost() = default;

private:
    Scene& root_;
};

// The running game, or null; the Game module installs the lookup.
GameHost* CurrentGameHost();
using GameHostLookup = GameHost* (*)();
void SetGameHostLookup(GameHostLookup lookup);

} // namespace QOR
