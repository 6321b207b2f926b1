/*
 * Forwards the Game's social calls. Calls to the manager first check TheSocialManager for null and
 * answer false or "" without it. Calls to a module go through CurrentAnalytics,
 * CurrentAchievements or CurrentOverlays, which return a do-nothing module when nothing is
 * published, so they need no check.
 */
#include "Social/GameSocialCalls.h"

#include "Social/SocialManager.h"

namespace QOR::Social {

std::string GetSocialModuleName(const char* typeName)
{
    return TheSocialManager != nullptr ? TheSocialManager->GetSocialModuleName(typeName) : std::string();
}

bool TrackEvent(const char* name, const AnalyticsParams& params)
{
    return CurrentAnalytics().TrackEvent(name, params);
}

bool StartTimedEvent(const char* name, const AnalyticsParams& params)
{
    return CurrentAnalytics().StartTimedEvent(name, params);
}

bool EndTimedEvent(const char* name, const AnalyticsParams& params)
{
    return CurrentAnalytics().EndTimedEvent(name, params);
}

bool StartConnectingAPI(const char* name)
{
    // && short-circuits, so without a manager nothing is called and the answer is false.
    return TheSocialManager != nullptr && TheSocialManager->StartConnectingAPI(name);
}

bool DisconnectAPI(const char* name)
{
    return TheSocialManager != nullptr && TheSocialManager->DisconnectAPI(name);
}

bool IsAPIConnected(const char* name)
{
    return TheSocialManager != nullptr && TheSocialManager->IsAPIConnected(name);
}

bool IsAPILoaded(const char* name)
{
    return TheSocialManager != nullptr && TheSocialManager->IsAPILoaded(name);
}

bool ShareAchievement(const char* achievementName, const char* text1, const char* text2, const char* text3,
    const char* text4, const char* text5, ResultHandler succeeded, ResultHandler failed, void* context)
{
    // The share record belongs to the module, not to the call, so each share replaces the handlers
    // and context that the previous share installed.
    IAchievementsModule& achievements = CurrentAchievements();
    ResultCallback& shared = achievements.resultCallbacks[kAchievementSharedCallback];
    shared.success = succeeded;
    shared.successContext = context;
    shared.failure = failed;
    shared.failureContext = context;
    // The share takes the module's handle for the name, not the name itself.
    const uint64_t handle = achievements.GetAchievementHandle(achievementName);
    return achievements.ShareAchievement(handle, text1, text2, text3, text4, text5);
}

bool ShowSocialOverlay(int32_t page)
{
    return CurrentOverlays().ShowOverlayDialog(page);
}

bool ShowInterstitial(const char* text)
{
    return CurrentOverlays().ShowInterstitial(text);
}

} // namespace QOR::Social
