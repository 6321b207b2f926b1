#pragma once

#include "Objects/Scriptable.h"

namespace QOR {

// A container of objects and child scenes: a location, a close-up, the interface, the Game itself.
// What is here is what the object model needs of every scene: its place in the tree, its path and
// whether it is active.
class Scene : public Scriptable {
public:
    static constexpr uint32_t kTypeCode = MakeTypeCode("SCEN");

    Scene() = default;
    uint32_t GetTypeableType() const override { return kTypeCode; }

    // The parent's path, the name and "/"; a scene without parent has its name and "/".
    std::string GetPath() const override;

    Scene* GetParentScene() const { return parentScene_; }
    void SetParentScene(Scene* scene) { parentScene_ = scene; }
    bool IsActive() const { return active_; }
    void SetActive(bool active) { active_ = active; }

private:
    Scene* parentScene_ = nullptr; // not owned
    bool active_ = false;
};

} // namespace QOR
