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
// (PushStackDumpingHandler, or the one a StackDumpingHandlerAtBottom keeps), which stays there.
// Inline, as is the push, for the handler calls that run for many objects every frame.
inline int CallDumpingStacksWith(lua_State* state, int handler, int argumentCount, int resultCount, bool& dumped)
{
    const unsigned before = ErrorPlaceDetail::dumpsAtError;
    const int status = CallScript(state, argumentCount, resultCount, handler);
    dumped = ErrorPlaceDetail::dumpsAtError != before;
    return status;
}
// The same, removing the handler with the call: a caller that pushes it first spares sliding it
// under the function and its arguments.
inline int CallDumpingStacksAt(lua_State* state, int handler, int argumentCount, int resultCount, bool& dumped)
{
    const int status = CallDumpingStacksWith(state, handler, argumentCount, resultCount, dumped);
    lua_remove(state, handler);
    return status;
}
inline void PushStackDumpingHandler(lua_State* state)
{
    lua_pushcfunction(state, ErrorPlaceDetail::DumpStacksAtError);
}
// Whether stack index 1 of the running C function (or, outside every script, the bottom of the
// state's stack) holds that message handler, so that a call made here may name it rather than
// push its own: one look, where the push and the removal after the call are three calls into Lua.
inline bool StackDumpingHandlerAtFirstSlot(lua_State* state)
{
    return lua_tocfunction(state, 1) == ErrorPlaceDetail::DumpStacksAtError;
}

// While it lives, the bottom of the main state's stack holds that message handler, for the handler
// calls made outside every script meanwhile (a frame's events, timers and sequences). It is put
// there only when nothing runs and the stack is empty, and taken out at the end only when it is
// still there: code that empties the stack meanwhile costs the calls after it their shortcut, not
// their message handler. It keeps no pointer to the state, which may be closed and made anew
// while it lives.
class StackDumpingHandlerAtBottom {
public:
    StackDumpingHandlerAtBottom();
    ~StackDumpingHandlerAtBottom();
    StackDumpingHandlerAtBottom(const StackDumpingHandlerAtBottom&) = delete;
    StackDumpingHandlerAtBottom& operator=(const StackDumpingHandlerAtBottom&) = delete;

private:
    bool pushed_ = false;
};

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
