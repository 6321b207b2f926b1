#pragma once

#include <string>
#include <vector>

namespace QOR::Platform {

// Where the user's language preferences come from on this system, as raw text.
struct LocaleSettings {
    // The desktop's preferred locales in order, "language" or "language_REGION" ("pt_BR").
    std::vector<std::string> systemLocales;
    // The environment: LANGUAGE is a colon-separated list; the others hold one locale name each
    // ("de_DE.UTF-8@euro"). Empty when unset.
    std::string language;
    std::string lcAll;
    std::string lcMessages;
    std::string lang;
};

LocaleSettings ReadLocaleSettings();

} // namespace QOR::Platform
