#pragma once

#include "Platform/PreferredLocales.h"

#include <string>
#include <string_view>
#include <vector>

namespace QOR {

// The user's preferred interface languages, best first: the default language's two-letter code,
// then full codes ("pt", "pt-BR", "en-US"). Empty when the system names no language (the "C"
// locale); the game then keeps its own default language.
std::vector<std::string> GetPreferredLanguages();

// The list above from given settings: the system's preferred locales when it names any, else the
// environment's LANGUAGE list followed by the locale in force for messages (LC_ALL, else
// LC_MESSAGES, else LANG).
std::vector<std::string> BuildPreferredLanguages(const Platform::LocaleSettings& settings);

// "pt_BR.UTF-8@euro" gives "pt-BR". "C", "POSIX" and names with characters other than letters,
// digits, "-" and "_" give "": a code ends up in file names, so it never carries a path.
std::string LanguageCodeFromLocaleName(std::string_view name);

// The ISO 639 code of a Windows language id (0x0416 gives "pt"); "" for an id it does not know.
std::string GetLocaleLanguageCode(unsigned languageId);

} // namespace QOR
