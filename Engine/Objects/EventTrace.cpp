#include "Objects/EventTrace.h"

#include "Foundation/Lua/Property.h"
#include "Foundation/Text/Strings.h"
#include "Objects/Scriptable.h"

namespace QOR {

std::string HandledEventTrace(const Scriptable* owner, const Scriptable* holder, const char* eventName,
    const Property& argument)
{
    std::string trace;
    const std::string kindName = Property::GetKindName(argument.GetKind());
    const std::string value = argument.ToString();
    // The class chain is loop-free (loops are refused when a class is set); the bound only
    // guards against a chain that never reaches the holder.
    int steps = 0;
    for (const Scriptable* step = owner; step && steps < 256; step = step->GetClass(), ++steps) {
        const bool holds = step == holder;
        trace += FormatString("%s[EVENT] [%s?%s] (%s %s)%s\n", holds ? "  " : "", step->GetPath().c_str(),
            eventName, kindName.c_str(), value.c_str(), holds ? "" : " => ");
        if (holds)
            break;
    }
    return trace;
}

} // namespace QOR
