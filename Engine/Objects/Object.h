#pragma once

#include "Objects/Scriptable.h"

namespace QOR {

class Scene;

// A thing in a scene: picture, text, hotspot, item. Its drawing, picking and the rest of its state
// build on this; what is here is what the object model needs of every object.
class Object : public Scriptable {
public:
    static constexpr uint32_t kTypeCode = MakeTypeCode("OBJE");

    Object() = default;
    uint32_t GetTypeableType() const override { return kTypeCode; }

    // Its scene's path followed by its name; the name alone without a scene.
    std::string GetPath() const override;

    Scene* GetParentScene() const { return parentScene_; }
    void SetParentScene(Scene* scene) { parentScene_ = scene; }

private:
    Scene* parentScene_ = nullptr; // not owned: the scene owns this object
};

} // namespace QOR
