#pragma once

#include "Foundation/Property.h"
#include "Foundation/Symbol.h"
#include "Foundation/ScriptCode.h"

namespace QOR {

// An event name and the compiled function that handles it.
struct EventHandler {
    Symbol name;
    ScriptCode code;
};

// An event waiting in an object's queue: its name and its own copy of the argument.
struct EventCall {
    Symbol name;
    Property argument;
};

} // namespace QOR
