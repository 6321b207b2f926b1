#pragma once

#include "Foundation/Lua/Property.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>

namespace QOR {

class Scriptable;

// The objects registered per global event, ordered by name, those of one name in registration
// order. It owns nothing; a registered object that has been destroyed is skipped.
class GlobalEventTable {
public:
    // Adds the pair unless that very pair is there already.
    void Register(const char* name, Scriptable* object);
    void Clear() { entries_.clear(); }
    size_t Count() const { return entries_.size(); }
    size_t CountFor(const char* name) const;

    // Queues the event on every registered object that is active now.
    void Call(const char* name, const Property& argument);
    // Runs the event at once on every registered object that is active now.
    void CallNow(const char* name, const Property& argument);

    // The event names that an object's handlers register for when they are read from a file.
    static bool IsRegistrable(const char* name);
    // Registers `object` under each of its own handlers whose name is registrable.
    void RegisterHandlersOf(Scriptable* object);

private:
    template <class DeliverTo> void Deliver(const char* name, DeliverTo&& deliver);

    std::multimap<std::string, Scriptable*, std::less<>> entries_;
};

} // namespace QOR
