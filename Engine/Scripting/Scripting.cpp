#include "Scripting/Scripting.h"

#include "Foundation/Config/CVar.h"
#include "Foundation/Lua/LuaErrorPlace.h"
#include "Foundation/Lua/LuaChunkLoader.h"
#include "Foundation/Lua/LuaHost.h"
#include "Foundation/Lua/LuaObjectArgs.h"
#include "Foundation/Lua/LuaRawAccess.h"
#include "Objects/ObjectRegistry.h"
#include "Scripting/AchievementFunctions.h"
#include "Scripting/DataRootPath.h"
#include "Scripting/Enumerations.h"
#include "Scripting/GameFunctions.h"
#include "Scripting/ObjectFunctions.h"
#include "Scripting/SceneFunctions.h"
#include "Scripting/TaskListFunctions.h"

namespace QOR {
namespace {

// The tables filled after the enumerations, in this order; "data/global.lua" creates them.
// "Scriptable" is filled first, by the enumeration registration.
struct FunctionTable {
    const char* name;
    const luaL_Reg* functions;
};
const FunctionTable kFunctionTables[] = {
    {"Object", Scripting::kObjectFunctions},
    {"Scene", Scripting::kSceneFunctions},
    {"Game", Scripting::kGameFunctions},
    {"TaskList", Scripting::kTaskListFunctions},
    {"Achievement", Scripting::kAchievementFunctions},
};

std::string DescribeCreateMetaCall(const void* defined)
{
    if (*static_cast<const bool*>(defined))
        return "while running CreateMeta, which the engine calls once at start, after \"data/global.lua\"";
    return "\"data/global.lua\" defines no function CreateMeta; the engine calls it once at start, after that "
           "file has run (function CreateMeta(host) end will do)";
}

void CallCreateMeta(LuaHost& host)
{
    lua_State* state = host.State();
    const int top = lua_gettop(state);
    Lua::PushRawGlobal(state, "CreateMeta");
    const bool defined = lua_isfunction(state, -1);
    const ScriptCallPlace place(&DescribeCreateMetaCall, &defined);
    lua_pushlightuserdata(state, &host);
    // A missing or failing "CreateMeta" is the protected call's fatal error.
    host.ProtectedCall(1);
    lua_settop(state, top);
}

} // namespace

bool StartScripting()
{
    // Scripts' loadfile and dofile read the game's own files only; "data/global.lua" may use them.
    SetScriptFileGate(&Scripting::ScriptMayReadFile);
    if (!CreateMainLuaHost())
        return false;
    LuaHost& host = MainLuaHost();
    lua_State* state = host.State();
    LuaStackGuard guard(state);
    lua_pushcfunction(state, Lua::GetTypeableType);
    // Raw: "data/global.lua" may have made the globals table strict.
    Lua::SetRawGlobal(state, "GetTypeableType");
    CallCreateMeta(host);
    Lua::RegisterEnumerations();
    for (const FunctionTable& table : kFunctionTables)
        host.RegisterFunctions(table.name, table.functions);
    CVarBase::LoadAllFromConfig(state);
    return true;
}

void StopScripting()
{
    CloseMainLuaHost();
    ObjectRegistry::Clear();
}

} // namespace QOR
