#pragma once

#include "Platform/SteamPort.h"
#include "Social/SocialAPI.h"

#include <cstdint>

namespace QOR::Social {

class SteamAchievementsModule;

// The back end "Steam": initialises the Steam client, checks the application id, runs the
// client's callbacks every frame and supplies the Identity, SocialOverlays and Achievements
// modules. It reaches the client only through its port.
class SteamAPI final : public ISocialAPI {
public:
    explicit SteamAPI(Platform::SteamPort& port);
    ~SteamAPI() override;

    const char* GetName() const override { return "Steam"; }
    // Failures are reported through the result callback; always answers true.
    bool Connect() override;
    bool Disconnect() override;
    // Whether this back end has the client initialised and the client still runs.
    bool IsConnected() override;
    int Update() override;
    void DestroyModule(ISocialModule* module) override;
    // "AppID" and "SocialNotificationCorner".
    void ReadConfig(LuaHost& config) override;
    std::unique_ptr<ISocialModule> CreateModule(LuaHost& config, const char* typeName) override;

    void SetAppID(uint64_t appId) { appId_ = appId; }
    uint64_t AppID() const { return appId_; }
    int32_t NotificationCorner() const { return notificationCorner_; }

private:
    void ReportConnectionFailure();

    Platform::SteamPort& port_;
    uint64_t appId_ = 0;
    int32_t notificationCorner_ = 3; // bottom right
    bool initialised_ = false;
    SteamAchievementsModule* achievements_ = nullptr; // owned by the module map
};

// Handed to the client as its warning hook: severity 0 is a developer trace, anything else a warning.
void SteamWarningHook(int severity, const char* text);

// The number at the start of a text (after blanks, with an optional sign), as the C library reads
// it, saturated to the 64-bit range; 0 when the text starts with none.
int64_t ReadLeadingDecimal(const char* text);

// A configured number as an unsigned 64-bit id: the integer part, or 0 for a value no id can
// have (negative, not a number, 2^64 or more).
uint64_t NumberToAppID(double value);
// The integer part, saturated to the 32-bit range; 0 for not a number.
int32_t NumberToInt32(double value);

} // namespace QOR::Social
