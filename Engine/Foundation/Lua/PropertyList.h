#pragma once

#include "Foundation/Lua/Property.h"

#include <vector>

namespace QOR {

// Named values in the order of first setting; names are unique. Removing an entry moves the last
// entry into its place, so the order after a removal is not the order of setting. Saved data and
// scripts that list properties see that order.
class PropertyList {
public:
    enum class SetResult {
        kNothing,  // a null value for an absent name: no entry, no event
        kAdded,
        kAssigned,
        kRemoved,
    };

    // By name: the stored name's pointer against `name` first, then the texts.
    Property* Find(const char* name);
    const Property* Find(const char* name) const;
    // Appends a new entry for a new name, assigns to an existing one (which keeps its name) or,
    // for a null value, removes it.
    SetResult Set(Symbol name, const Property& value);
    // False when there is no entry of that name.
    bool Remove(const char* name);
    std::vector<Symbol> Names() const;

    // The entries themselves, for the saved form.
    const std::vector<Property>& Entries() const { return entries_; }
    std::vector<Property>& MutableEntries() { return entries_; }
    size_t Size() const { return entries_.size(); }
    bool Empty() const { return entries_.empty(); }
    void Clear() { entries_.clear(); }

    // What a read of an absent name gives: one null value for the process, never changed.
    static const Property& Null();

private:
    int IndexOf(const char* name) const;
    void RemoveAt(size_t index);

    std::vector<Property> entries_;
};

} // namespace QOR
