#include "Foundation/Config/CVars.h"
#include "GameText/LanguageChoice.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace QOR {
namespace {

TEST(LanguageChoice, FirstPreferredCodeOrItsBaseWithATable)
{
    struct Case {
        std::vector<std::string> preferred;
        std::set<std::string> tables;
        std::string chosen;
    };
    const Case cases[] = {
        {{"pt-BR", "en-US"}, {"pt", "en"}, "pt"},
        {{"pt-BR", "en-US"}, {"pt-BR", "pt"}, "pt-BR"},     // the full code first
        {{"de", "fr-CA", "en"}, {"fr", "en"}, "fr"},         // a base code before a later full match
        {{"de-AT", "it"}, {"en"}, "xx"},                     // nothing: the default
        {{}, {"en"}, "xx"},
        {{"../../secret", "en"}, {"../../secret", "en"}, "en"}, // never a path
        {{"", "a/b", "en"}, {"", "a/b", "en"}, "en"},
        {{"zh-Hant-TW"}, {"zh"}, "zh"},                     // the base ends at the first "-"
    };
    for (const Case& c : cases) {
        std::vector<std::string> asked;
        const std::string chosen = ChooseLanguageCode(c.preferred, "xx", [&](const std::string& code) {
            asked.push_back(code);
            return c.tables.count(code) != 0;
        });
        EXPECT_EQ(chosen, c.chosen) << (c.preferred.empty() ? "none" : c.preferred.front());
        for (const std::string& code : asked)
            EXPECT_TRUE(IsValidLanguageCode(code)) << code;
    }
}

TEST(LanguageChoice, CodesAndFileNames)
{
    for (const char* code : {"en", "pt-BR", "zh_TW", "x1"})
        EXPECT_TRUE(IsValidLanguageCode(code)) << code;
    for (const char* code : {"", ".", "..", "en/..", "en\\x", "en.csv", "e n", "\xC3\xA9"})
        EXPECT_FALSE(IsValidLanguageCode(code)) << code;
    EXPECT_EQ(TranslationFileName("pt-BR"), "Translations/pt-BR.csv");
    EXPECT_EQ(GetDefaultLanguage(), cvDefaultLanguage.Get());
}

} // namespace
} // namespace QOR
