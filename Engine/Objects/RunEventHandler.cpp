#include "Objects/RunEventHandler.h"

#include "Foundation/LuaArgs.h"
#include "Foundation/LuaObjectArgs.h"
#include "Foundation/Report.h"
#include "Objects/Scriptable.h"

namespace QOR {
namespace {

// The current script state is this call's while it runs, unless an outer call holds it already;
// restored also when a Lua error unwinds through here.
class ScriptContextScope {
public:
    explicit ScriptContextScope(lua_State* state) : owns_(CurrentLuaContext == nullptr)
    {
        if (owns_)
            CurrentLuaContext = state;
    }
    ~ScriptContextScope()
    {
        if (owns_)
            CurrentLuaContext = nullptr;
    }
    ScriptContextScope(const ScriptContextScope&) = delete;
    ScriptContextScope& operator=(const ScriptContextScope&) = delete;

private:
    bool owns_;
};

} // namespace

int RunEventHandler(lua_State* state)
{
    ScriptContextScope context(state);
    Scriptable* receiver = Lua::ReadSelfAs<Scriptable>(state, 4, Lua::FindScriptableByPath);
    if (receiver == nullptr) {
        ReportScriptWarning(state, "    in call to function RunEventHandler");
        return lua_gettop(state);
    }
    Scriptable* owner = nullptr;
    Lua::ReadScriptable(state, 2, owner);
    const char* name = nullptr;
    Lua::ReadCString(state, 3, name);
    Property argument;
    Lua::ReadProperty(state, 4, argument);
    if (owner != nullptr && name != nullptr)
        receiver->RunEventHandler(state, owner, name, argument);
    return lua_gettop(state);
}

} // namespace QOR
