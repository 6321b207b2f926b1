/*
 * Opens Steam's overlay on dialog, web and store pages through the friends interface, and reports
 * overlay openings to the first result callback. Each Show method answers false when the request
 * cannot be expressed or the friends interface is absent, and true once the call is made.
 * Listening for overlay activation starts in the constructor and ends in the destructor.
 */
#include "Social/Steam/SteamSocialOverlaysModule.h"

#include <limits>

namespace QOR::Social {

namespace {

// Steam's dialog name for each page of the script enumeration SocialOverlayPage.
constexpr const char* kDialogNames[] = {
    nullptr, "Friends", "Community", "Players", "Settings", "OfficialGameGroup", "Stats", "Achievements",
};
// Eight entries; page numbers index kDialogNames directly, so adding a name widens the supported
// range.
constexpr int32_t kPageCount = int32_t(sizeof kDialogNames / sizeof kDialogNames[0]);

} // namespace

SteamSocialOverlaysModule::SteamSocialOverlaysModule(Platform::SteamPort& port) : port_(port)
{
    port_.RegisterCallback(this, Platform::kSteamGameOverlayActivated);
}

SteamSocialOverlaysModule::~SteamSocialOverlaysModule()
{
    port_.UnregisterCallback(this, Platform::kSteamGameOverlayActivated);
}

bool SteamSocialOverlaysModule::IsOverlayDialogSupported(int32_t page)
{
    return page >= 0 && page < kPageCount;
}

bool SteamSocialOverlaysModule::ShowOverlayDialog(int32_t page)
{
    Platform::SteamFriendsPort* friends = port_.Friends();
    if (!IsOverlayDialogSupported(page) || friends == nullptr)
        return false;
    // For page 0 the dialog name passed is null.
    friends->ActivateGameOverlay(kDialogNames[page]);
    return true;
}

bool SteamSocialOverlaysModule::ShowWebPage(const char* url)
{
    Platform::SteamFriendsPort* friends = port_.Friends();
    if (url == nullptr || friends == nullptr)
        return false;
    friends->ActivateGameOverlayToWebPage(url);
    return true;
}

bool SteamSocialOverlaysModule::ShowStorePage(uint64_t appId, bool addToCart)
{
    Platform::SteamFriendsPort* friends = port_.Friends();
    // Ids above 4294967295 return false before the cast, so the narrowing below never truncates.
    if (appId > std::numeric_limits<uint32_t>::max() || friends == nullptr)
        return false;
    friends->ActivateGameOverlayToStore(static_cast<uint32_t>(appId),
        addToCart ? Platform::kSteamStoreFlagAddToCartAndShow : Platform::kSteamStoreFlagNone);
    return true;
}

void SteamSocialOverlaysModule::OnGameOverlayActivated(const Platform::SteamGameOverlayActivated& event)
{
    // Only activations are reported; an event whose active is 0, as on closing, is dropped.
    if (event.active != 0)
        resultCallbacks[kOverlayOpenedCallback].ReportSuccess(Platform::kSteamGameOverlayActivated, std::string());
}

void SteamSocialOverlaysModule::OnSteamCallback(int number, const void* data)
{
    // The data is read as an overlay event only after the number matches; other numbers and null
    // data are ignored.
    if (number == Platform::kSteamGameOverlayActivated && data != nullptr)
        OnGameOverlayActivated(*static_cast<const Platform::SteamGameOverlayActivated*>(data));
}

} // namespace QOR::Social
