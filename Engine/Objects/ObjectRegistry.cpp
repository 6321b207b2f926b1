#include "Objects/ObjectRegistry.h"

#include "Objects/Scriptable.h"

#include <functional>
#include <map>
#include <unordered_set>
#include <vector>

namespace QOR {
namespace {

using Map = std::map<std::string, Scriptable*, std::less<>>;

Map& TheMap()
{
    static auto* map = new Map; // lives for the process: objects may die during static teardown
    return *map;
}

using Unowned = std::unordered_set<const Scriptable*>;

Unowned& TheUnowned()
{
    static auto* unowned = new Unowned; // as the map: objects may die during static teardown
    return *unowned;
}

} // namespace

Scriptable* ObjectRegistry::Find(std::string_view path)
{
    Map& map = TheMap();
    auto found = map.find(path);
    return found == map.end() ? nullptr : found->second;
}

void ObjectRegistry::Register(const std::string& path, Scriptable* object)
{
    Map& map = TheMap();
    auto [entry, added] = map.try_emplace(path, object);
    if (!added) {
        if (entry->second && entry->second != object)
            entry->second->registeredPath_.clear();
        entry->second = object;
    }
    if (object) {
        // An object lives under one path: an older entry of its own goes.
        if (!object->registeredPath_.empty() && object->registeredPath_ != path) {
            auto old = map.find(object->registeredPath_);
            if (old != map.end() && old->second == object)
                map.erase(old);
        }
        object->registeredPath_ = path;
    }
}

void ObjectRegistry::Clear()
{
    for (auto& [path, object] : TheMap()) {
        if (object)
            object->registeredPath_.clear();
    }
    TheMap().clear();
}

size_t ObjectRegistry::Count()
{
    return TheMap().size();
}

bool ObjectRegistry::IsUnowned(const Scriptable* object)
{
    return object && TheUnowned().count(object) != 0;
}

bool ObjectRegistry::ReleaseUnowned(Scriptable* object)
{
    return object && TheUnowned().erase(object) != 0;
}

void ObjectRegistry::DeleteUnowned()
{
    // An object may own others (a scene its children) but never one of this set, so each delete
    // touches only its own; the set is emptied first so that none is deleted twice.
    std::vector<const Scriptable*> doomed(TheUnowned().begin(), TheUnowned().end());
    TheUnowned().clear();
    for (const Scriptable* object : doomed)
        delete object;
}

namespace {

// Constant-initialised, so an installation from another unit's dynamic initialiser holds in any order.
constinit ObjectRegistry::GameMaker gameMaker = nullptr;

} // namespace

void ObjectRegistry::SetGameMaker(GameMaker maker)
{
    gameMaker = maker;
}

Scriptable* ObjectRegistry::MakeGame()
{
    return gameMaker ? gameMaker() : nullptr;
}

size_t ObjectRegistry::UnownedCount()
{
    return TheUnowned().size();
}

void ObjectRegistry::HoldUnowned(Scriptable* object)
{
    if (object)
        TheUnowned().insert(object);
}

void ObjectRegistry::Forget(Scriptable* object)
{
    TheUnowned().erase(object);
    if (object->registeredPath_.empty())
        return;
    Map& map = TheMap();
    auto found = map.find(object->registeredPath_);
    if (found != map.end() && found->second == object)
        map.erase(found);
    object->registeredPath_.clear();
}

} // namespace QOR
