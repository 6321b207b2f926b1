#include "Scripting/ScriptCall.h"

namespace QOR::Scripting::Detail {

void RefuseObjectClass(lua_State* state, int index)
{
    // One text serves every wanted class: scripts and their authors know it by these words.
    ReportScriptError(state, "Argument %i is Scriptable, but not type Object", index);
}

void ReportFailedCall(const char* name)
{
    ReportWarning("    in call to function %s", name);
}

void RaiseCaughtException(lua_State* state, const char* what, const char* name)
{
    luaL_error(state, "%s in call to function %s", what, name);
    // luaL_error does not return; this keeps the compiler's view of the function honest.
    std::terminate();
}

} // namespace QOR::Scripting::Detail
