#pragma once

#include "Platform/SteamPort.h"
#include "Social/SocialModules.h"

namespace QOR::Social {

// The Steam user: persona name, Steam id, log-on state and the game language chosen in Steam.
// Steam keeps one profile per user, whether or not the client is running.
class SteamIdentityModule final : public IIdentityModule {
public:
    explicit SteamIdentityModule(Platform::SteamPort& port) : port_(port) {}

    bool IsSingleProfileMode() override { return true; }
    std::string GetUserName() override;
    uint64_t GetUserID() override;
    bool IsLoggedIn() override;
    // The one code of the game language chosen in Steam, or none when the language has no code;
    // without the client, the system's preferred languages.
    std::vector<std::string> GetPreferredLanguages() override;

private:
    Platform::SteamPort& port_;
};

// The language code of a Steam language name ("koreana" gives "ko"); null for a name not known.
const char* SteamLanguageCode(const char* steamLanguage);

} // namespace QOR::Social
