#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace QOR {

// A copy of cvDefaultLanguage ("en" unless configured).
std::string GetDefaultLanguage();

// A language code names a file under the data root, so only letters, digits, "-" and "_" may make
// it up: a code from a save, a script or the platform can never reach outside "translations/".
bool IsValidLanguageCode(std::string_view code);

// "Translations/" + code + ".csv": the resource name of a language's table.
std::string TranslationFileName(std::string_view code);

// The first of the preferred codes for which a table exists, trying each code as it is and then
// its base code ("pt" for "pt-BR") before going on to the next; the default when none has one.
// Codes that are not valid language codes are passed over.
std::string ChooseLanguageCode(const std::vector<std::string>& preferred, const std::string& defaultCode,
    const std::function<bool(const std::string& code)>& hasTable);

} // namespace QOR
