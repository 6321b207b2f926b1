/*
 * Maps module types to the names used as configuration keys and back. The reverse lookup scans
 * kModuleTypes and compares each type's name.
 */
#include "Social/ModuleType.h"

#include <cstring>

namespace QOR::Social {

const char* ModuleTypeName(ModuleType type)
{
    // There is one case per enumerator; any other value, such as 4, falls through to the empty
    // name.
    switch (type) {
    case ModuleType::Identity: return "Identity";
    case ModuleType::FriendList: return "FriendList";
    case ModuleType::SocialOverlays: return "SocialOverlays";
    case ModuleType::Achievements: return "Achievements";
    case ModuleType::Presence: return "Presence";
    case ModuleType::Communication: return "Communication";
    case ModuleType::Leaderboards: return "Leaderboards";
    case ModuleType::GameServers: return "GameServers";
    case ModuleType::Clans: return "Clans";
    case ModuleType::RichPresence: return "RichPresence";
    case ModuleType::Analytics: return "Analytics";
    }
    return "";
}

bool ModuleTypeFromName(const char* name, ModuleType& type)
{
    if (name == nullptr)
        return false;
    // This is a linear, case-sensitive search of the eleven types: "Clans" matches, "clans" does
    // not.
    for (ModuleType candidate : kModuleTypes) {
        if (std::strcmp(name, ModuleTypeName(candidate)) == 0) {
            type = candidate;
            return true;
        }
    }
    return false;
}

} // namespace QOR::Social
