#pragma once

#include "Foundation/Lifetime/Typeable.h"
#include "Foundation/Lua/Property.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>

namespace QOR {

class Scriptable;

// The objects registered per global event, ordered by name, those of one name in registration
// order. It owns nothing. A registration lasts as long as its object: a destroyed object is never
// delivered to nor counted, and its entries are dropped when their name is next registered or
// called (or by Prune), so a new object built at the same address starts unregistered.
class GlobalEventTable {
public:
    // Adds the pair unless that very pair is there already.
    void Register(const char* name, Scriptable* object);
    void Clear() { entries_.clear(); }
    // Registrations of live objects.
    size_t Count() const;
    size_t CountFor(const char* name) const;
    // Drops the entries of destroyed objects.
    void Prune();

    // Queues the event on every registered object that is active now.
    void Call(const char* name, const Property& argument);
    // Runs the event at once on every registered object that is active now.
    void CallNow(const char* name, const Property& argument);

    // The event names that an object's handlers register for when they are read from a file.
    static bool IsRegistrable(const char* name);
    // Registers `object` under each of its own handlers whose name is registrable.
    void RegisterHandlersOf(Scriptable* object);

private:
    using Entries = std::multimap<std::string, WeakRef<Scriptable>, std::less<>>;

    template <class DeliverTo> void Deliver(const char* name, DeliverTo&& deliver);
    // Erases the dead entries of one name; returns the end of that name's range.
    Entries::iterator PruneName(const char* name);

    Entries entries_;
};

} // namespace QOR
