#include "Objects/GlobalEventTable.h"

#include "Objects/Scriptable.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace QOR {

void GlobalEventTable::Register(const char* name, Scriptable* object)
{
    if (!name || !object)
        return;
    auto [first, last] = entries_.equal_range(std::string_view(name));
    for (auto it = first; it != last; ++it) {
        if (it->second == object)
            return;
    }
    entries_.emplace_hint(last, name, object);
}

size_t GlobalEventTable::CountFor(const char* name) const
{
    return name ? entries_.count(std::string_view(name)) : 0;
}

template <class DeliverTo> void GlobalEventTable::Deliver(const char* name, DeliverTo&& deliver)
{
    if (!name)
        return;
    // A handler may register, or a reload may clear the table, while we walk: walk a copy.
    std::vector<Scriptable*> receivers;
    auto [first, last] = entries_.equal_range(std::string_view(name));
    for (auto it = first; it != last; ++it)
        receivers.push_back(it->second);
    for (Scriptable* object : receivers) {
        // An earlier handler may have destroyed a later receiver.
        if (!Typeable::IsLive(object))
            continue;
        if (object->IsActiveForGlobalEvents())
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
