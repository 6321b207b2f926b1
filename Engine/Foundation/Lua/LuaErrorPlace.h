#pragma once

#include "Foundation/Lua/LuaScriptWatch.h"

#include <lua.hpp>

#include <string>

// What an error report of a script call says about where the error happened: the Lua levels that
// raised it, written before the protected call unwinds them, and what the engine was running.

namespace QOR {

// lua_pcall with a message handler that writes the stacks of the state (QOR::LuaHost's dump) at
// the point of the error, while the levels that raised it still exist. Returns lua_pcall's status;
// `dumped` tells whether the handler ran (it does not for a memory error).
int CallDumpingStacksOnError(lua_State* state, int argumentCount, int resultCount, bool& dumped);

namespace ErrorPlaceDetail {
// Counts the dumps the message handler made; a protected call compares it before and after.
inline thread_local unsigned dumpsAtError = 0;
int DumpStacksAtError(lua_State* state);
} // namespace ErrorPlaceDetail

// The same with that message handler already at stack index `handler`, below the function
// (PushStackDumpingHandler): a caller that pushes it first spares sliding it under the function and
// its arguments. The handler is removed with the call. Inline, as is the push, for the handler
// calls that run for many objects every frame.
inline int CallDumpingStacksAt(lua_State* state, int handler, int argumentCount, int resultCount, bool& dumped)
{
    const unsigned before = ErrorPlaceDetail::dumpsAtError;
    const int status = CallScript(state, argumentCount, resultCount, handler);
    lua_remove(state, handler);
    dumped = ErrorPlaceDetail::dumpsAtError != before;
    return status;
}
inline void PushStackDumpingHandler(lua_State* state)
{
    lua_pushcfunction(state, ErrorPlaceDetail::DumpStacksAtError);
}

// Names what a script call in progress runs (an object's event handler, say), for its error
// report. Kept on a per-thread chain for the life of the scope; nothing is formatted unless an
// error is reported. The subject must stay readable while the scope lives; the describer must
// cope with objects the call has deleted.
class ScriptCallPlace {
public:
    using Describe = std::string (*)(const void* subject);
    ScriptCallPlace(Describe describe, const void* subject);
    ~ScriptCallPlace();
    ScriptCallPlace(const ScriptCallPlace&) = delete;
    ScriptCallPlace& operator=(const ScriptCallPlace&) = delete;

    // The innermost call's description, after "\n\n", for an error report; empty when none is
    // known.
    static std::string Innermost();

private:
    Describe describe_;
    const void* subject_;
    ScriptCallPlace* outer_;
};

} // namespace QOR
