#pragma once

#include "Foundation/Lua/Property.h"
#include "Foundation/Text/Symbol.h"
#include "Foundation/Lua/ScriptCode.h"

namespace QOR {

class Serializer;

// An event name and the compiled function that handles it.
struct EventHandler {
    Symbol name;
    ScriptCode code;
    // The file the handler was read from, for its error reports; empty for one a script added.
    // Not saved: a handler read back from a save comes from that save.
    Symbol origin = Symbol();
};

// An event waiting in an object's queue: its name and its own copy of the argument.
struct EventCall {
    Symbol name;
    Property argument;
};

// Saved forms: the element "EventHandler" with "EventName" and "Code"; the element "EventCall"
// with "EventName" and "Argument". Readers start with the cursor on the element.
void WriteEventHandler(Serializer& out, const EventHandler& handler);
// False when the handler's code was refused as another installation's (see ReadScriptCode).
bool ReadEventHandler(Serializer& in, EventHandler& handler);
void WriteEventCall(Serializer& out, const EventCall& call);
void ReadEventCall(Serializer& in, EventCall& call);

} // namespace QOR
