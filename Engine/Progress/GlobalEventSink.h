#pragma once

#include "Foundation/Lua/Property.h"

namespace QOR {

// Where the task list, the achievements and the profiles send their global events. The Game points
// it at its global-event table; tests record the events. An empty sink drops them, so these classes
// work without a Game.
struct GlobalEventSink {
    void (*function)(void* context, const char* name, const Property& argument) = nullptr;
    void* context = nullptr;

    void Raise(const char* name, const Property& argument) const
    {
        if (function)
            function(context, name, argument);
    }
};

} // namespace QOR
