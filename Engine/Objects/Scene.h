#pragma once

#include "Foundation/Math/Geometry.h"
#include "Objects/Scriptable.h"

#include <memory>
#include <string_view>
#include <vector>

namespace QOR {

class Object;

// How much of a scene's time stands still: none, its own, or its own and its child scenes'.
struct PauseType {
    enum : int { NoPause = 0, PauseSelf = 1, PauseSelfAndSubscenes = 2 };
};

// A container of objects and child scenes: a location, a close-up, the interface, the Game itself.
// It owns both; destroying it deletes the child scenes, then the objects. What is here is what the
// object model needs of every scene: its place in the tree, its path, its objects and lookups,
// whether it is active, and the geometry its docked objects follow.
class Scene : public Scriptable {
public:
    static constexpr uint32_t kTypeCode = MakeTypeCode("SCEN");
    // Longer path components name nothing the data can hold.
    static constexpr size_t kMaxPathComponent = 255;

    Scene();
    ~Scene() override;
    uint32_t GetTypeableType() const override { return kTypeCode; }

    // The parent's path, the name and "/"; a scene without parent has the path the registry knows
    // it by, else its name and "/".
    std::string GetPath() const override;

    Scene* GetParentScene() const { return parentScene_; }
    void SetParentScene(Scene* scene) { parentScene_ = scene; }
    bool IsActive() const { return active_; }
    void SetActive(bool active) { active_ = active; }
    // A PauseType; marks the scene dirty.
    int GetPaused() const { return paused_; }
    void SetPaused(int paused);

    // --- children ------------------------------------------------------------------------------------
    // Takes the object (last in drawing order) and becomes its scene.
    Object* AddObject(std::unique_ptr<Object> object);
    // Takes the child scene (last in order) and becomes its parent.
    Scene* AddScene(std::unique_ptr<Scene> scene);
    size_t GetObjectCount() const { return objects_.size(); }
    // Null outside the list.
    Object* GetNthObject(size_t index) const { return index < objects_.size() ? objects_[index].get() : nullptr; }
    const std::vector<std::unique_ptr<Object>>& GetObjects() const { return objects_; }
    const std::vector<std::unique_ptr<Scene>>& GetScenes() const { return subscenes_; }

    // --- lookups ---------------------------------------------------------------------------------------
    // The first object whose name is exactly `name`; null when none.
    Object* GetObjectByName(std::string_view name) const;
    // A name starting with ".." gives the parent scene; else the first child scene of that name.
    Scene* GetSceneByName(std::string_view name) const;
    // A path from this scene: components ending in "/" name child scenes (".." the parent, a
    // leading "/" the Game), the last one an object. A missing scene warns "No top scene in path
    // `%s`"; a component longer than kMaxPathComponent is refused with a warning.
    Object* GetObject(const char* path) const;

    // --- geometry ----------------------------------------------------------------------------------------
    Point GetSize() const { return size_; }
    void SetSize(Point size);
    // The area the window shows, in this scene's coordinates, as of its last draw (left, top, right,
    // bottom). Docked objects follow it.
    const Rect& GetSceneBoundsOnScreen() const { return sceneBoundsOnScreen_; }
    void SetSceneBoundsOnScreen(const Rect& bounds) { sceneBoundsOnScreen_ = bounds; }
    bool GetHasDockedChildren() const { return hasDockedChildren_; }
    // Whether some object docks; marks the scene dirty when that changes.
    void UpdateHasDockedChildren();
    bool GetCleanParticlesOnDeactivate() const { return cleanParticlesOnDeactivate_; }
    void SetCleanParticlesOnDeactivate(bool clean);

    // Draws the scene under the current transform; the scene's own drawing fills this in.
    void Draw(float alpha);

private:
    Scene* parentScene_ = nullptr; // not owned
    std::vector<std::unique_ptr<Scene>> subscenes_;
    std::vector<std::unique_ptr<Object>> objects_;
    Point size_;
    Rect sceneBoundsOnScreen_; // not saved
    bool hasDockedChildren_ = false;
    bool cleanParticlesOnDeactivate_ = true;
    bool active_ = false;
    int paused_ = PauseType::NoPause;
};

} // namespace QOR
