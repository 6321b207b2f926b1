/*
 * Binds the RunEventHandler script function. It reads the receiver, owner, event name and argument
 * from the Lua stack and asks the receiver to run the named handler, always returning the whole
 * stack.
 */
#include "Objects/RunEventHandler.h"

#include "Foundation/Lua/LuaArgs.h"
#include "Foundation/Lua/LuaObjectArgs.h"
#include "Foundation/Report/Report.h"
#include "Objects/Scriptable.h"

namespace QOR {

int RunEventHandler(lua_State* state)
{
    LuaContextScope context(state);
    Scriptable* receiver = Lua::ReadSelfAs<Scriptable>(state, 4, Lua::FindScriptableByPath);
    // An unresolved receiver only warns.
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
    // A missing owner or name runs nothing and gives no warning.
    if (owner != nullptr && name != nullptr)
        receiver->RunEventHandler(state, owner, name, argument);
    return lua_gettop(state);
}

} // namespace QOR
