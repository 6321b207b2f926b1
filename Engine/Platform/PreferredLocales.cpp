#include "Platform/PreferredLocales.h"

#include <SDL.h>

#include <cstdlib>

namespace QOR::Platform {
namespace {

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace

LocaleSettings ReadLocaleSettings()
{
    LocaleSettings settings;
    // Works before SDL is initialised; the list ends with an entry without a language.
    if (SDL_Locale* locales = SDL_GetPreferredLocales()) {
        for (const SDL_Locale* locale = locales; locale->language; ++locale) {
            std::string name = locale->language;
            if (locale->country && *locale->country)
                name.append("_").append(locale->country);
            settings.systemLocales.push_back(std::move(name));
        }
        SDL_free(locales);
    }
    settings.language = Environment("LANGUAGE");
    settings.lcAll = Environment("LC_ALL");
    settings.lcMessages = Environment("LC_MESSAGES");
    settings.lang = Environment("LANG");
    return settings;
}

} // namespace QOR::Platform
