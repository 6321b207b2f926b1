#pragma once

#include <string>

namespace QOR {

class Property;
class Scriptable;

// The developers' trace of one handled event: a line per object from `owner` up its class chain
// to `holder`, the object whose handler runs ("[EVENT] [path?event] (kind value)", the holder's
// line indented, " => " after each object that passes the event on).
std::string HandledEventTrace(const Scriptable* owner, const Scriptable* holder, const char* eventName,
    const Property& argument);

} // namespace QOR
