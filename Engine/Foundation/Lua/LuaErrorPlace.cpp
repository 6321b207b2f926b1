#include "Foundation/Lua/LuaErrorPlace.h"

#include "Foundation/Lua/LuaHost.h"
#include "Foundation/Lua/LuaScriptWatch.h"

#include <lua.hpp>

namespace QOR {
namespace {

thread_local ScriptCallPlace* innermostPlace = nullptr;

} // namespace

// The message handler: the value raised stays as it is, so the report quotes Lua's own message.
int ErrorPlaceDetail::DumpStacksAtError(lua_State* state)
{
    // A script the watch stopped (the game is quitting, or saved code ran out of budget) did nothing
    // wrong worth a dump; its error ends the call as it is.
    if (ScriptStoppedByWatch())
        return 1;
    // Level 0 is this handler itself.
    LuaHost(state).DumpFailedLevels(1);
    ++dumpsAtError;
    return 1;
}

int CallDumpingStacksOnError(lua_State* state, int argumentCount, int resultCount, bool& dumped)
{
    const int handler = lua_gettop(state) - argumentCount;
    PushStackDumpingHandler(state);
    lua_insert(state, handler);
    return CallDumpingStacksAt(state, handler, argumentCount, resultCount, dumped);
}

StackDumpingHandlerAtBottom::StackDumpingHandlerAtBottom()
{
    lua_State* state = MainLuaHost().State();
    // Inside a script the stack's first slot is the running C function's.
    if (state == nullptr || ScriptWatchDetail::scriptCallDepth != 0 || lua_gettop(state) != 0)
        return;
    PushStackDumpingHandler(state);
    pushed_ = true;
}

StackDumpingHandlerAtBottom::~StackDumpingHandlerAtBottom()
{
    lua_State* state = MainLuaHost().State();
    if (pushed_ && state != nullptr && ScriptWatchDetail::scriptCallDepth == 0 && StackDumpingHandlerAtFirstSlot(state))
        lua_remove(state, 1);
}

ScriptCallPlace::ScriptCallPlace(Describe describe, const void* subject)
    : describe_(describe), subject_(subject), outer_(innermostPlace)
{
    innermostPlace = this;
}

ScriptCallPlace::~ScriptCallPlace()
{
    innermostPlace = outer_;
}

std::string ScriptCallPlace::Innermost()
{
    if (innermostPlace == nullptr || innermostPlace->describe_ == nullptr)
        return {};
    std::string description = innermostPlace->describe_(innermostPlace->subject_);
    return description.empty() ? description : "\n\n" + description;
}

} // namespace QOR
