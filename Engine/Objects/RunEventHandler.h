#pragma once

struct lua_State;

namespace QOR {

// Script function RunEventHandler(receiver, owner, event name, argument): runs the owner's handler
// for the event (own or inherited) in the calling Lua thread with the receiver as self. Returns
// every value of its frame: its four arguments, then whatever the handler returned.
int RunEventHandler(lua_State* state);

} // namespace QOR
