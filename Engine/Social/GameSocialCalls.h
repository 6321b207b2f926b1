#pragma once

#include "Social/ResultCallback.h"
#include "Social/SocialModules.h"

#include <cstdint>
#include <string>

// What the Game and its script functions call to reach the social layer. Each goes to the live
// manager (TheSocialManager) or the current module of its type, and answers false or "" when
// there is no manager or no such back end. Main thread only.
namespace QOR::Social {

// The module name of the type's preferred module; "" for a type without modules.
std::string GetSocialModuleName(const char* typeName);

bool TrackEvent(const char* name, const AnalyticsParams& params);
bool StartTimedEvent(const char* name, const AnalyticsParams& params);
bool EndTimedEvent(const char* name, const AnalyticsParams& params);

// Connects the named back end unless it says it is connected; false when there is none.
bool StartConnectingAPI(const char* name);
bool DisconnectAPI(const char* name);
bool IsAPIConnected(const char* name);
bool IsAPILoaded(const char* name);

// Shares the platform achievement of the name; the outcome reaches `succeeded` or `failed` (with
// `context`) through the achievements module's share callback.
bool ShareAchievement(const char* achievementName, const char* text1, const char* text2, const char* text3,
    const char* text4, const char* text5, ResultHandler succeeded, ResultHandler failed, void* context);

// The platform overlay's page of the script enumeration SocialOverlayPage.
bool ShowSocialOverlay(int32_t page);
bool ShowInterstitial(const char* text);

} // namespace QOR::Social
