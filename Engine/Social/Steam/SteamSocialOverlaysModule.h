#pragma once

#include "Platform/SteamPort.h"
#include "Social/SocialModules.h"

namespace QOR::Social {

// The Steam overlay: its dialog pages, web pages and store pages. Its first result callback hears
// when the overlay opens (code 331); nothing is reported when it closes.
class SteamSocialOverlaysModule final : public ISocialOverlaysModule, private Platform::SteamCallbackListener {
public:
    explicit SteamSocialOverlaysModule(Platform::SteamPort& port);
    ~SteamSocialOverlaysModule() override;

    // Pages 0 to 7; 8 (more applications) and above have no Steam dialog.
    bool IsOverlayDialogSupported(int32_t page) override;
    bool ShowOverlayDialog(int32_t page) override;
    bool IsWebPageSupported() override { return true; }
    bool ShowWebPage(const char* url) override;
    bool IsStorePageSupported() override { return true; }
    // Steam application ids are 32-bit; a wider id names no store page.
    bool ShowStorePage(uint64_t appId, bool addToCart) override;

    void OnGameOverlayActivated(const Platform::SteamGameOverlayActivated& event);

private:
    void OnSteamCallback(int number, const void* data) override;

    Platform::SteamPort& port_;
};

} // namespace QOR::Social
