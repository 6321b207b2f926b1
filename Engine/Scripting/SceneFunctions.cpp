#include "Scripting/SceneFunctions.h"

#include "Objects/Scene.h"
#include "Scripting/ScriptCall.h"

namespace QOR::Scripting {
namespace {

// Scripts of the first games call it; it has never done anything, so it checks nothing, says
// nothing and gives nothing.
int Objects(lua_State*)
{
    return 0;
}

} // namespace

template <FunctionName Name, auto Operation> inline constexpr luaL_Reg SceneRow = Row<Scene, Name, Operation>;

const luaL_Reg kSceneFunctions[] = {
    // GetParentScene(scene) -> parent scene or nil
    SceneRow<"GetParentScene", &Scene::GetParentScene>,
    // GetActive(scene) -> boolean
    SceneRow<"GetActive", &Scene::IsActive>,
    // Objects(...) -> no value: does nothing. Written by hand, since it gives no result.
    {"Objects", &Objects},
    kEndOfTable,
};

} // namespace QOR::Scripting
