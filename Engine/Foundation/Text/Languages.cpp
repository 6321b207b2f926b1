#include "Foundation/Text/Languages.h"

#include "Foundation/Text/Strings.h"

#include <algorithm>

namespace QOR {

std::string LanguageCodeFromLocaleName(std::string_view name)
{
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX")
        return std::string();
    std::string code;
    code.reserve(name.size());
    for (char c : name) {
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (c == '_' || c == '-')
            code.push_back('-');
        else if (letterOrDigit)
            code.push_back(c);
        else
            return std::string();
    }
    if (code.front() == '-')
        return std::string();
    return code;
}

std::vector<std::string> BuildPreferredLanguages(const Platform::LocaleSettings& settings)
{
    std::vector<std::string> codes;
    auto add = [&codes](std::string_view name) {
        std::string code = LanguageCodeFromLocaleName(name);
        if (!code.empty() && std::find(codes.begin(), codes.end(), code) == codes.end())
            codes.push_back(std::move(code));
    };
    if (!settings.systemLocales.empty()) {
        for (const std::string& name : settings.systemLocales)
            add(name);
    } else {
        std::string_view list = settings.language;
        while (!list.empty()) {
            const size_t colon = list.find(':');
            add(list.substr(0, colon));
            list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
        }
        // The locale in force for messages, in the order the C library resolves it.
        for (const std::string* name : {&settings.lcAll, &settings.lcMessages, &settings.lang}) {
            if (!name->empty()) {
                add(*name);
                break;
            }
        }
    }
    if (codes.empty())
        return codes;
    // The default language's two-letter code leads, as the language choice expects.
    std::string first = BaseLanguageCode(codes.front());
    if (first != codes.front()) {
        std::erase(codes, first);
        codes.insert(codes.begin(), std::move(first));
    }
    return codes;
}

std::vector<std::string> GetPreferredLanguages()
{
    return BuildPreferredLanguages(Platform::ReadLocaleSettings());
}

namespace {

struct LanguageName {
    unsigned primary;
    const char* code;
};

// Primary language ids (the low ten bits of a language id) and their ISO 639 codes.
constexpr LanguageName kLanguageNames[] = {
    {0x01, "ar"}, {0x02, "bg"}, {0x03, "ca"}, {0x04, "zh"}, {0x05, "cs"}, {0x06, "da"}, {0x07, "de"},
    {0x08, "el"}, {0x09, "en"}, {0x0A, "es"}, {0x0B, "fi"}, {0x0C, "fr"}, {0x0D, "he"}, {0x0E, "hu"},
    {0x0F, "is"}, {0x10, "it"}, {0x11, "ja"}, {0x12, "ko"}, {0x13, "nl"}, {0x14, "nb"}, {0x15, "pl"},
    {0x16, "pt"}, {0x17, "rm"}, {0x18, "ro"}, {0x19, "ru"}, {0x1A, "hr"}, {0x1B, "sk"}, {0x1C, "sq"},
    {0x1D, "sv"}, {0x1E, "th"}, {0x1F, "tr"}, {0x20, "ur"}, {0x21, "id"}, {0x22, "uk"}, {0x23, "be"},
    {0x24, "sl"}, {0x25, "et"}, {0x26, "lv"}, {0x27, "lt"}, {0x29, "fa"}, {0x2A, "vi"}, {0x2B, "hy"},
    {0x2C, "az"}, {0x2D, "eu"}, {0x2F, "mk"}, {0x36, "af"}, {0x37, "ka"}, {0x38, "fo"}, {0x39, "hi"},
    {0x3A, "mt"}, {0x3C, "ga"}, {0x3E, "ms"}, {0x3F, "kk"}, {0x40, "ky"}, {0x41, "sw"}, {0x43, "uz"},
    {0x44, "tt"}, {0x45, "bn"}, {0x46, "pa"}, {0x47, "gu"}, {0x49, "ta"}, {0x4A, "te"}, {0x4B, "kn"},
    {0x4C, "ml"}, {0x4E, "mr"}, {0x50, "mn"}, {0x52, "cy"}, {0x56, "gl"}, {0x61, "ne"}, {0x62, "fy"},
};

} // namespace

std::string GetLocaleLanguageCode(unsigned languageId)
{
    const unsigned primary = languageId & 0x3FF;
    // Languages that share a primary id and differ by their sublanguage.
    if (primary == 0x14 && (languageId >> 10) == 2)
        return "nn";
    if (primary == 0x1A) {
        const unsigned sub = languageId >> 10;
        if (sub == 2 || sub == 3 || sub == 6 || sub == 7)
            return "sr";
        if (sub == 5 || sub == 8)
            return "bs";
    }
    const auto found = std::lower_bound(std::begin(kLanguageNames), std::end(kLanguageNames), primary,
        [](const LanguageName& entry, unsigned id) { return entry.primary < id; });
    if (found == std::end(kLanguageNames) || found->primary != primary)
        return std::string();
    return found->code;
}

} // namespace QOR
