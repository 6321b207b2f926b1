#include "Foundation/Text/Languages.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace QOR {
namespace {

using Codes = std::vector<std::string>;

TEST(Languages, LocaleNamesBecomeLanguageCodes)
{
    const std::pair<const char*, const char*> cases[] = {
        {"pt_BR", "pt-BR"},
        {"de_DE.UTF-8", "de-DE"},
        {"ca_ES@valencia", "ca-ES"},
        {"sr_RS.UTF-8@latin", "sr-RS"},
        {"en-US", "en-US"},
        {"fr", "fr"},
        {"C", ""},
        {"C.UTF-8", ""},
        {"POSIX", ""},
        {"", ""},
        {"../../etc", ""},
        {"en/US", ""},
        {"_US", ""},
    };
    for (const auto& [name, code] : cases)
        EXPECT_EQ(LanguageCodeFromLocaleName(name), code) << name;
}

TEST(Languages, SystemListLeadsWithTheDefaultLanguagesBaseCode)
{
    Platform::LocaleSettings settings;
    settings.systemLocales = {"pt_BR", "en_US", "pt_BR", "en"};
    settings.lang = "de_DE.UTF-8"; // the system's list wins over the environment
    EXPECT_EQ(BuildPreferredLanguages(settings), (Codes{"pt", "pt-BR", "en-US", "en"}));

    settings.systemLocales = {"fr", "C"};
    EXPECT_EQ(BuildPreferredLanguages(settings), (Codes{"fr"}));
}

TEST(Languages, EnvironmentServesWhenTheSystemNamesNone)
{
    struct Case {
        const char* name;
        Platform::LocaleSettings settings;
        Codes expected;
    };
    const Case cases[] = {
        {"LANG alone", {{}, "", "", "", "es_MX.UTF-8"}, {"es", "es-MX"}},
        {"LANGUAGE list then the messages locale", {{}, "fr_CA:fr:en", "", "", "de_DE.UTF-8"},
            {"fr", "fr-CA", "en", "de-DE"}},
        {"LC_ALL overrides LC_MESSAGES and LANG", {{}, "", "it_IT", "nl_NL", "de_DE"}, {"it", "it-IT"}},
        {"LC_MESSAGES overrides LANG", {{}, "", "", "nl_NL.UTF-8", "de_DE"}, {"nl", "nl-NL"}},
        {"C locale names no language", {{}, "", "C", "", "de_DE"}, {}},
        {"nothing set", {}, {}},
        {"empty LANGUAGE entries are skipped", {{}, "::ja_JP:", "", "", ""}, {"ja", "ja-JP"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildPreferredLanguages(c.settings), c.expected) << c.name;
}

TEST(Languages, WindowsLanguageIdsGiveIsoCodes)
{
    const std::pair<unsigned, const char*> cases[] = {
        {0x0409, "en"}, {0x0809, "en"}, {0x0416, "pt"}, {0x0816, "pt"}, {0x0407, "de"}, {0x040C, "fr"},
        {0x0411, "ja"}, {0x0804, "zh"}, {0x0414, "nb"}, {0x0814, "nn"}, {0x041A, "hr"}, {0x0C1A, "sr"},
        {0x141A, "bs"}, {0x0000, ""}, {0x03FF, ""},
    };
    for (const auto& [id, code] : cases)
        EXPECT_EQ(GetLocaleLanguageCode(id), code) << std::hex << id;
}

TEST(Languages, ReadsTheProcessEnvironment)
{
    // Each test runs in its own process, so changing the environment here touches no other test.
    unsetenv("LANGUAGE");
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", "de_AT.UTF-8", 1);
    EXPECT_EQ(GetPreferredLanguages(), (Codes{"de", "de-AT"}));
    setenv("LANG", "C", 1);
    EXPECT_EQ(GetPreferredLanguages(), Codes{});
}

} // namespace
} // namespace QOR
