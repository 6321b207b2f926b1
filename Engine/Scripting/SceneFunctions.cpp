#include "Scripting/SceneFunctions.h"

#include "Foundation/Renderer/Renderer.h"
#include "Objects/Object.h"
#include "Objects/Scene.h"
#include "Scripting/ScriptCall.h"

namespace QOR::Scripting {
namespace {

Object* GetNthObject(Scene& scene, int32_t n)
{
    return n >= 0 ? scene.GetNthObject(size_t(n)) : nullptr;
}

int32_t GetObjectCount(Scene& scene)
{
    return int32_t(scene.GetObjectCount());
}

void DrawSceneToCacheTexture(Scene& scene, float alpha)
{
    // Before the application has made its renderer there is no capture to draw into.
    Renderer* renderer = TheRenderer;
    if (renderer == nullptr)
        return;
    renderer->BeginCapture();
    renderer->Clear();
    scene.Draw(alpha);
    renderer->EndCapture();
}

// Scripts of the first games call it; it has never done anything, so it checks nothing, says
// nothing and gives nothing.
int Objects(lua_State*)
{
    return 0;
}

} // namespace

template <FunctionName Name, auto Operation> inline constexpr luaL_Reg SceneRow = Row<Scene, Name, Operation>;

const luaL_Reg kSceneFunctions[] = {
    // GetObjectByName(scene, name) -> the scene's first object of that name, or nil
    SceneRow<"GetObjectByName", &Scene::GetObjectByName>,
    // GetObject(scene, path) -> the object the path leads to from the scene, or nil
    SceneRow<"GetObject", &Scene::GetObject>,
    // GetNthObject(scene, n) -> the scene's object of index n (from 0), nil outside the list
    SceneRow<"GetNthObject", &GetNthObject>,
    // GetObjectCount(scene) -> number of objects
    SceneRow<"GetObjectCount", &GetObjectCount>,
    // GetSceneByName(scene, name) -> child scene of that name, the parent for "..", or nil
    SceneRow<"GetSceneByName", &Scene::GetSceneByName>,
    // GetParentScene(scene) -> parent scene or nil
    SceneRow<"GetParentScene", &Scene::GetParentScene>,
    // DrawSceneToCacheTexture(scene, alpha): draws the scene into the renderer's capture texture
    SceneRow<"DrawSceneToCacheTexture", &DrawSceneToCacheTexture>,
    // SetSize(scene, point): sets the size and marks the scene dirty
    SceneRow<"SetSize", &Scene::SetSize>,
    // GetSize(scene) -> point
    SceneRow<"GetSize", &Scene::GetSize>,
    // GetSceneBoundsOnScreen(scene) -> {left, top, right, bottom} the window showed at the last draw
    SceneRow<"GetSceneBoundsOnScreen", &Scene::GetSceneBoundsOnScreen>,
    // SetCleanParticlesOnDeactivate(scene, boolean): marks the scene dirty
    SceneRow<"SetCleanParticlesOnDeactivate", &Scene::SetCleanParticlesOnDeactivate>,
    // GetCleanParticlesOnDeactivate(scene) -> boolean
    SceneRow<"GetCleanParticlesOnDeactivate", &Scene::GetCleanParticlesOnDeactivate>,
    // SetPaused(scene, PauseType number): marks the scene dirty
    SceneRow<"SetPaused", &Scene::SetPaused>,
    // GetPaused(scene) -> PauseType number
    SceneRow<"GetPaused", &Scene::GetPaused>,
    // GetActive(scene) -> boolean
    SceneRow<"GetActive", &Scene::IsActive>,
    // Objects(...) -> no value: does nothing. Written by hand, since it gives no result.
    {"Objects", &Objects},
    kEndOfTable,
};

} // namespace QOR::Scripting
