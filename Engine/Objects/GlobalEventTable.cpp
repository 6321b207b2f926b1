#include "Objects/GlobalEventTable.h"

#include "Objects/Scriptable.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace QOR {

GlobalEventTable::Entries::iterator GlobalEventTable::PruneName(const char* name)
{
    auto [first, last] = entries_.equal_range(std::string_view(name));
    for (auto it = first; it != last;) {
        if (it->second.Get())
            ++it;
        else
            it = entries_.erase(it);
    }
    return last;
}

void GlobalEventTable::Register(const char* name, Scriptable* object)
{
    if (!name || !object)
        return;
    auto last = PruneName(name);
    for (auto it = entries_.lower_bound(std::string_view(name)); it != last; ++it) {
        if (it->second.Is(object))
            return;
    }
    entries_.emplace_hint(last, name, object);
}

size_t GlobalEventTable::Count() const
{
    size_t count = 0;
    for (const auto& entry : entries_)
        count += entry.second.Get() ? 1 : 0;
    return count;
}

size_t GlobalEventTable::CountFor(const char* name) const
{
    if (!name)
        return 0;
    size_t count = 0;
    auto [first, last] = entries_.equal_range(std::string_view(name));
    for (auto it = first; it != last; ++it)
        count += it->second.Get() ? 1 : 0;
    return count;
}

void GlobalEventTable::Prune()
{
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.Get())
            ++it;
        else
            it = entries_.erase(it);
    }
}

template <class DeliverTo> void GlobalEventTable::Deliver(const char* name, DeliverTo&& deliver)
{
    if (!name)
        return;
    // A handler may register, or a reload may clear the table, while we walk: walk a copy.
    std::vector<WeakRef<Scriptable>> receivers;
    auto last = PruneName(name);
    for (auto it = entries_.lower_bound(std::string_view(name)); it != last; ++it)
        receivers.push_back(it->second);
    for (const WeakRef<Scriptable>& receiver : receivers) {
        // An earlier handler may have destroyed a later receiver.
        Scriptable* object = receiver.Get();
        if (object && object->IsActiveForGlobalEvents())
            deliver(object);
    }
}

void GlobalEventTable::Call(const char* name, const Property& argument)
{
    Deliver(name, [&](Scriptable* object) { object->CallEvent(name, argument); });
}

void GlobalEventTable::CallNow(const char* name, const Property& argument)
{
    Deliver(name, [&](Scriptable* object) { object->ExecuteEvent(name, argument); });
}

bool GlobalEventTable::IsRegistrable(const char* name)
{
    static constexpr const char* kNames[] = {
        "GameLoaded",
        "DifficultyChanged",
        "ResolutionChanged",
        "KeyPressed",
        "GameFocusChanged",
        "Create",
        "ProfileChanged",
        "ExitGame",
        "AchievementStarted",
        "AchievementReset",
        "AchievementResetProgress",
        "AchievementFailed",
        "AchievementRevealed",
        "AchievementProgress",
        "AchievementAchieved",
        "CursorGraphicChange",
        "ShareSucceeded",
        "ShareFailed",
    };
    if (!name)
        return false;
    for (const char* registrable : kNames) {
        if (std::strcmp(name, registrable) == 0)
            return true;
    }
    return std::strncmp(name, "TaskListNodeFinished", 20) == 0;
}

void GlobalEventTable::RegisterHandlersOf(Scriptable* object)
{
    if (!object)
        return;
    for (const EventHandler& handler : object->GetEventHandlers()) {
        if (IsRegistrable(handler.name.c_str()))
            Register(handler.name.c_str(), object);
    }
}

} // namespace QOR
