#include "GameText/LanguageChoice.h"

#include "Foundation/Config/CVars.h"
#include "Foundation/Text/Strings.h"

namespace QOR {

std::string GetDefaultLanguage()
{
    return cvDefaultLanguage.Get();
}

bool IsValidLanguageCode(std::string_view code)
{
    if (code.empty())
        return false;
    for (char c : code) {
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && c != '-' && c != '_')
            return false;
    }
    return true;
}

std::string TranslationFileName(std::string_view code)
{
    std::string name = "Translations/";
    name.append(code);
    name += ".csv";
    return name;
}

std::string ChooseLanguageCode(const std::vector<std::string>& preferred, const std::string& defaultCode,
    const std::function<bool(const std::string& code)>& hasTable)
{
    for (const std::string& code : preferred) {
        if (!IsValidLanguageCode(code))
            continue;
        if (hasTable(code))
            return code;
        const std::string base = BaseLanguageCode(code);
        if (!base.empty() && base != code && hasTable(base))
            return base;
    }
    return defaultCode;
}

} // namespace QOR
