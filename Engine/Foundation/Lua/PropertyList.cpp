#include "Foundation/Lua/PropertyList.h"

#include <cstring>
#include <utility>

namespace QOR {

int PropertyList::IndexOf(const char* name) const
{
    if (!name)
        name = "";
    for (size_t i = 0; i < entries_.size(); ++i) {
        const char* stored = entries_[i].GetName().c_str();
        if (stored == name || std::strcmp(stored, name) == 0)
            return int(i);
    }
    return -1;
}

Property* PropertyList::Find(const char* name)
{
    int index = IndexOf(name);
    return index < 0 ? nullptr : &entries_[size_t(index)];
}

const Property* PropertyList::Find(const char* name) const
{
    int index = IndexOf(name);
    return index < 0 ? nullptr : &entries_[size_t(index)];
}

void PropertyList::RemoveAt(size_t index)
{
    size_t last = entries_.size() - 1;
    if (index != last) {
        // Assignment keeps the target's name, so the moved entry's name is carried over by hand.
        Symbol name = entries_[last].GetName();
        entries_[index] = std::move(entries_[last]);
        entries_[index].SetName(name);
    }
    entries_.pop_back();
}

PropertyList::SetResult PropertyList::Set(Symbol name, const Property& value)
{
    int index = IndexOf(name.c_str());
    if (index < 0) {
        if (value.IsNull())
            return SetResult::kNothing;
        entries_.push_back(value);
        entries_.back().SetName(name);
        return SetResult::kAdded;
    }
    if (value.IsNull()) {
        RemoveAt(size_t(index));
        return SetResult::kRemoved;
    }
    entries_[size_t(index)] = value;
    return SetResult::kAssigned;
}

bool PropertyList::Remove(const char* name)
{
    int index = IndexOf(name);
    if (index < 0)
        return false;
    RemoveAt(size_t(index));
    return true;
}

std::vector<Symbol> PropertyList::Names() const
{
    std::vector<Symbol> names;
    names.reserve(entries_.size());
    for (const Property& entry : entries_)
        names.push_back(entry.GetName());
    return names;
}

const Property& PropertyList::Null()
{
    static const Property* null = new Property();
    return *null;
}

} // namespace QOR
