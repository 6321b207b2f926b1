/*
 * Answers identity queries through the Steam port's friends, user and apps interfaces, any of
 * which may be null when the client is absent. A null interface gives an empty name, id 0, logged
 * out, or the base module's language list. The language query turns Steam's language name into a
 * code through a fixed table.
 */
#include "Social/Steam/SteamIdentityModule.h"

#include <cstring>

namespace QOR::Social {

namespace {

// Pairs a Steam language name with its code; "tchinese" and "schinese" both give "zh", and
// "brazilian" and "portuguese" both give "pt".
struct SteamLanguage {
    const char* steamName;
    const char* code;
};

// Searched in this order; the first exact match wins.
constexpr SteamLanguage kSteamLanguages[] = {
    {"brazilian", "pt"}, {"bulgarian", "bg"}, {"czech", "cs"}, {"danish", "da"}, {"dutch", "nl"},
    {"english", "en"}, {"finnish", "fi"}, {"french", "fr"}, {"german", "de"}, {"greek", "el"},
    {"hungarian", "hu"}, {"italian", "it"}, {"japanese", "ja"}, {"koreana", "ko"}, {"norwegian", "no"},
    {"polish", "pl"}, {"portuguese", "pt"}, {"romanian", "ro"}, {"russian", "ru"}, {"spanish", "es"},
    {"swedish", "sv"}, {"tchinese", "zh"}, {"thai", "th"}, {"turkish", "tr"}, {"ukrainian", "uk"},
    {"schinese", "zh"},
};

} // namespace

const char* SteamLanguageCode(const char* steamLanguage)
{
    if (steamLanguage == nullptr)
        return nullptr;
    // Linear search with strcmp, so matching is exact and case-sensitive: "English" gives null.
    for (const SteamLanguage& language : kSteamLanguages)
        if (std::strcmp(language.steamName, steamLanguage) == 0)
            return language.code;
    return nullptr;
}

std::string SteamIdentityModule::GetUserName()
{
    Platform::SteamFriendsPort* friends = port_.Friends();
    return friends != nullptr ? std::string(NameOrEmpty(friends->GetPersonaName())) : std::string();
}

uint64_t SteamIdentityModule::GetUserID()
{
    Platform::SteamUserPort* user = port_.User();
    return user != nullptr ? user->GetSteamID() : 0;
}

bool SteamIdentityModule::IsLoggedIn()
{
    Platform::SteamUserPort* user = port_.User();
    return user != nullptr && user->BLoggedOn();
}

std::vector<std::string> SteamIdentityModule::GetPreferredLanguages()
{
    Platform::SteamAppsPort* apps = port_.Apps();
    if (apps == nullptr)
        return IIdentityModule::GetPreferredLanguages();
    std::vector<std::string> codes;
    // A language with no table entry leaves the list empty; it does not fall back to the system
    // languages as the no-client case does.
    if (const char* code = SteamLanguageCode(apps->GetCurrentGameLanguage()))
        codes.emplace_back(code);
    return codes;
}

} // namespace QOR::Social
