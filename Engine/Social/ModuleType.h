#pragma once

#include <cstddef>
#include <cstdint>

namespace QOR::Social {

// The kinds of platform service; the number indexes the table of current modules and the name is
// the key "data/socials.lua" uses. 4 names no kind.
enum class ModuleType : int32_t {
    Identity = 0,
    FriendList = 1,
    SocialOverlays = 2,
    Achievements = 3,
    Presence = 5,
    Communication = 6,
    Leaderboards = 7,
    GameServers = 8,
    Clans = 9,
    RichPresence = 10,
    Analytics = 11,
};

constexpr size_t kModuleTableSize = 12;

// Every module type in the order of its number.
constexpr ModuleType kModuleTypes[] = {ModuleType::Identity, ModuleType::FriendList, ModuleType::SocialOverlays,
    ModuleType::Achievements, ModuleType::Presence, ModuleType::Communication, ModuleType::Leaderboards,
    ModuleType::GameServers, ModuleType::Clans, ModuleType::RichPresence, ModuleType::Analytics};

const char* ModuleTypeName(ModuleType type);
// False for a null or unknown name.
bool ModuleTypeFromName(const char* name, ModuleType& type);

constexpr size_t ModuleIndex(ModuleType type) { return static_cast<size_t>(type); }

} // namespace QOR::Social
