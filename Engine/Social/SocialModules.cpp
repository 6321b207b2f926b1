#include "Social/SocialModules.h"

#include "Foundation/Lua/LuaHost.h"
#include "Foundation/Text/Languages.h"
#include "Social/ConfigFields.h"

namespace QOR::Social {

ISocialModule::~ISocialModule() = default;

void ISocialModule::ReadConfig(LuaHost&) {}

void ISocialModule::ReadOptions(LuaHost& config)
{
    bool isDefault = false;
    if (Config::ReadTruth(config.State(), "Default", isDefault))
        isDefault_ = isDefault;
    ReadConfig(config);
}

std::vector<std::string> IIdentityModule::GetPreferredLanguages()
{
    return QOR::GetPreferredLanguages();
}

bool ISocialOverlaysModule::IsOverlayDialogSupported(int32_t)
{
    return false;
}

bool ISocialOverlaysModule::ShowOverlayDialog(int32_t)
{
    return false;
}

bool ISocialOverlaysModule::ShowWebPage(const char*)
{
    return false;
}

bool ISocialOverlaysModule::ShowStorePage(uint64_t, bool)
{
    return false;
}

bool ISocialOverlaysModule::ShowInterstitial(const char*)
{
    return false;
}

uint64_t IAchievementsModule::GetStatHandle(const char*)
{
    return 0;
}

int32_t IAchievementsModule::GetStatInt(uint64_t)
{
    return 0;
}

float IAchievementsModule::GetStatFloat(uint64_t)
{
    return 0.0f;
}

bool IAchievementsModule::SetStatInt(uint64_t, int32_t)
{
    return false;
}

bool IAchievementsModule::SetStatFloat(uint64_t, double)
{
    return false;
}

uint64_t IAchievementsModule::GetAchievementHandle(const char*)
{
    return 0;
}

bool IAchievementsModule::Achieve(uint64_t)
{
    return false;
}

bool IAchievementsModule::ClearAchievement(uint64_t)
{
    return false;
}

bool IAchievementsModule::SetProgress(uint64_t, uint32_t, uint32_t, bool)
{
    return false;
}

bool IAchievementsModule::IndicateProgress(uint64_t, uint32_t, uint32_t)
{
    return false;
}

uint32_t IAchievementsModule::GetProgress(uint64_t, uint32_t)
{
    return 0;
}

bool IAchievementsModule::IsAchieved(uint64_t)
{
    return false;
}

bool IAchievementsModule::GetDisplayInfo(uint64_t, std::u16string&, std::u16string&, bool&)
{
    return false;
}

bool IAchievementsModule::ShareAchievement(uint64_t, const char*, const char*, const char*, const char*, const char*)
{
    return false;
}

bool IAnalyticsModule::TrackEvent(const char*, const AnalyticsParams&)
{
    return false;
}

bool IAnalyticsModule::StartTimedEvent(const char*, const AnalyticsParams&)
{
    return false;
}

bool IAnalyticsModule::EndTimedEvent(const char*, const AnalyticsParams&)
{
    return false;
}

bool IAnalyticsModule::TrackError(const char*, const char*)
{
    return false;
}

std::unique_ptr<ISocialModule> CreateFallbackModule(ModuleType type)
{
    switch (type) {
    case ModuleType::Identity: return std::make_unique<IIdentityModule>();
    case ModuleType::FriendList: return std::make_unique<IFriendListModule>();
    case ModuleType::SocialOverlays: return std::make_unique<ISocialOverlaysModule>();
    case ModuleType::Achievements: return std::make_unique<IAchievementsModule>();
    case ModuleType::Presence: return std::make_unique<IPresenceModule>();
    case ModuleType::Communication: return std::make_unique<ICommunicationModule>();
    case ModuleType::Leaderboards: return std::make_unique<ILeaderboardsModule>();
    case ModuleType::GameServers: return std::make_unique<IGameServersModule>();
    case ModuleType::Clans: return std::make_unique<IClansModule>();
    case ModuleType::RichPresence: return std::make_unique<IRichPresenceModule>();
    case ModuleType::Analytics: return std::make_unique<IAnalyticsModule>();
    }
    return nullptr;
}

bool ImplementsType(const ISocialModule& module, ModuleType type)
{
    switch (type) {
    case ModuleType::Identity: return dynamic_cast<const IIdentityModule*>(&module) != nullptr;
    case ModuleType::FriendList: return dynamic_cast<const IFriendListModule*>(&module) != nullptr;
    case ModuleType::SocialOverlays: return dynamic_cast<const ISocialOverlaysModule*>(&module) != nullptr;
    case ModuleType::Achievements: return dynamic_cast<const IAchievementsModule*>(&module) != nullptr;
    case ModuleType::Presence: return dynamic_cast<const IPresenceModule*>(&module) != nullptr;
    case ModuleType::Communication: return dynamic_cast<const ICommunicationModule*>(&module) != nullptr;
    case ModuleType::Leaderboards: return dynamic_cast<const ILeaderboardsModule*>(&module) != nullptr;
    case ModuleType::GameServers: return dynamic_cast<const IGameServersModule*>(&module) != nullptr;
    case ModuleType::Clans: return dynamic_cast<const IClansModule*>(&module) != nullptr;
    case ModuleType::RichPresence: return dynamic_cast<const IRichPresenceModule*>(&module) != nullptr;
    case ModuleType::Analytics: return dynamic_cast<const IAnalyticsModule*>(&module) != nullptr;
    }
    return false;
}

} // namespace QOR::Social
