#include "Scripting/SceneFunctions.h"

#include "Foundation/Math/Matrix3.h"
#include "Foundation/Renderer/Renderer.h"
#include "Objects/Object.h"
#include "Objects/Scene.h"
#include "Resources/ResourceLoadRequestType.h"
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

int32_t GetObjectIndex(Scene& scene, std::string_view name)
{
    return scene.GetObjectIndex(name);
}

Object* GetObjectAtPoint(Scene& scene, Point point)
{
    return scene.Pick(Matrix3::Identity(), point, false);
}

Object* GetObjectAt(Scene& scene, float x, float y)
{
    return GetObjectAtPoint(scene, {x, y});
}

void Load(Scene& scene, int32_t priority)
{
    scene.Load(NearestRequestType(priority));
}

void LoadGraphics(Scene& scene, int32_t priority, bool recursive)
{
    scene.LoadGraphics(NearestRequestType(priority), recursive);
}

Bits64 GetLastVisited(Scene& scene)
{
    return {uint64_t(scene.GetLastVisited())};
}

Bits64 GetEstimatedImagesSize(Scene& scene)
{
    return {scene.GetEstimatedImagesSize()};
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
    // GetObjectByNameIgnoreCase(scene, name) -> the first object of that name in any ASCII case, or nil
    SceneRow<"GetObjectByNameIgnoreCase", &Scene::GetObjectByNameIgnoreCase>,
    // GetObject(scene, path) -> the object the path leads to from the scene, or nil
    SceneRow<"GetObject", &Scene::GetObject>,
    // GetObjectIndex(scene, name) -> index (from 0) of the first object of that name, -1 when none
    SceneRow<"GetObjectIndex", &GetObjectIndex>,
    // GetObjectAt(scene, x, y) -> the object picked at (x, y) with no transform, or nil
    SceneRow<"GetObjectAt", &GetObjectAt>,
    // GetObjectAtPoint(scene, point) -> the same with a point table
    SceneRow<"GetObjectAtPoint", &GetObjectAtPoint>,
    // GetNthObject(scene, n) -> the scene's object of index n (from 0), nil outside the list
    SceneRow<"GetNthObject", &GetNthObject>,
    // GetObjectCount(scene) -> number of objects
    SceneRow<"GetObjectCount", &GetObjectCount>,
    // GetSceneByName(scene, name) -> child scene of that name, the parent for "..", or nil
    SceneRow<"GetSceneByName", &Scene::GetSceneByName>,
    // Deactivate(scene)
    SceneRow<"Deactivate", &Scene::Deactivate>,
    // Activate(scene)
    SceneRow<"Activate", &Scene::Activate>,
    // GetWasActivated(scene) -> boolean: activated at least once
    SceneRow<"GetWasActivated", &Scene::GetWasActivated>,
    // LoadGraphics(scene, priority, recursive): priorities outside 0 to 2 are taken as the nearest
    SceneRow<"LoadGraphics", &LoadGraphics>,
    // UnloadGraphics(scene)
    SceneRow<"UnloadGraphics", &Scene::UnloadGraphics>,
    // EnterLocation(scene)
    SceneRow<"EnterLocation", &Scene::EnterLocation>,
    // ExitLocation(scene)
    SceneRow<"ExitLocation", &Scene::ExitLocation>,
    // SetVisited(scene, boolean): marks the scene dirty
    SceneRow<"SetVisited", &Scene::SetVisited>,
    // GetVisited(scene) -> boolean
    SceneRow<"GetVisited", &Scene::GetVisited>,
    // GetLastVisited(scene) -> bit string of the tick count at the last entry, all ones before one
    SceneRow<"GetLastVisited", &GetLastVisited>,
    // GetLoaded(scene) -> boolean
    SceneRow<"GetLoaded", &Scene::IsLoaded>,
    // GetLoadedGraphics(scene) -> boolean
    SceneRow<"GetLoadedGraphics", &Scene::HasLoadedGraphics>,
    // GetEstimatedImagesSize(scene) -> bit string of the image bytes the scene's graphics take
    SceneRow<"GetEstimatedImagesSize", &GetEstimatedImagesSize>,
    // WaitForSceneLoad(scene): blocks until the scene's graphics are in memory
    SceneRow<"WaitForSceneLoad", &Scene::WaitForSceneLoad>,
    // SetInterface(scene, interface scene or nil): marks the scene dirty
    SceneRow<"SetInterface", &Scene::SetInterface>,
    // GetInterface(scene) -> interface scene or nil
    SceneRow<"GetInterface", &Scene::GetInterface>,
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
    // GetScreenRectCache(scene) -> {left, top, right, bottom} of the scene at the last draw
    SceneRow<"GetScreenRectCache", &Scene::GetScreenRectCache>,
    // SetClipToSize(scene, boolean): marks the scene dirty
    SceneRow<"SetClipToSize", &Scene::SetClipToSize>,
    // GetClipToSize(scene) -> boolean
    SceneRow<"GetClipToSize", &Scene::GetClipToSize>,
    // SetDrawSelf(scene, boolean): marks the scene dirty
    SceneRow<"SetDrawSelf", &Scene::SetDrawSelf>,
    // GetDrawSelf(scene) -> boolean
    SceneRow<"GetDrawSelf", &Scene::GetDrawSelf>,
    // SetSceneCacheColor(scene, colour): marks the scene dirty
    SceneRow<"SetSceneCacheColor", &Scene::SetSceneCacheColor>,
    // GetSceneCacheColor(scene) -> {r, g, b, a}
    SceneRow<"GetSceneCacheColor", &Scene::GetSceneCacheColor>,
    // GetLocalMousePos(scene) -> point: the local point of the scene's last stored pick
    SceneRow<"GetLocalMousePos", &Scene::GetLocalMousePos>,
    // SetCleanParticlesOnDeactivate(scene, boolean): marks the scene dirty
    SceneRow<"SetCleanParticlesOnDeactivate", &Scene::SetCleanParticlesOnDeactivate>,
    // GetCleanParticlesOnDeactivate(scene) -> boolean
    SceneRow<"GetCleanParticlesOnDeactivate", &Scene::GetCleanParticlesOnDeactivate>,
    // SetMusic(scene, name): marks the scene dirty
    SceneRow<"SetMusic", &Scene::SetMusic>,
    // GetMusic(scene) -> name, "" when none
    SceneRow<"GetMusic", &Scene::GetMusic>,
    // SetPaused(scene, PauseType number): marks the scene dirty
    SceneRow<"SetPaused", &Scene::SetPaused>,
    // GetPaused(scene) -> PauseType number
    SceneRow<"GetPaused", &Scene::GetPaused>,
    // GetActive(scene) -> boolean
    SceneRow<"GetActive", &Scene::IsActive>,
    // SetLoadingBehavior(scene, LoadingBehavior number): marks the scene dirty
    SceneRow<"SetLoadingBehavior", &Scene::SetLoadingBehavior>,
    // GetLoadingBehavior(scene) -> LoadingBehavior number
    SceneRow<"GetLoadingBehavior", &Scene::GetLoadingBehavior>,
    // Unload(scene)
    SceneRow<"Unload", &Scene::Unload>,
    // Load(scene, priority): priorities outside 0 to 2 are taken as the nearest
    SceneRow<"Load", &Load>,
    // SetSaveBehavior(scene, SaveBehaviorTypes number): marks the scene dirty
    SceneRow<"SetSaveBehavior", &Scene::SetSaveBehavior>,
    // GetSaveBehavior(scene) -> SaveBehaviorTypes number
    SceneRow<"GetSaveBehavior", &Scene::GetSaveBehavior>,
    // Objects(...) -> no value: does nothing. Written by hand, since it gives no result.
    {"Objects", &Objects},
    kEndOfTable,
};

} // namespace QOR::Scripting
