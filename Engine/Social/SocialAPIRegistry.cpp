/*
 * Keeps a process-wide map from names to back-end factories, which the manager consults to create
 * back ends by name. The built-in names are found only after RegisterBuiltInSocialAPIs has run.
 */
#include "Social/SocialAPIRegistry.h"

#include "Platform/SteamPort.h"
#include "Social/Steam/SteamAPI.h"
#include "Social/Test/TestSocialAPI.h"

#include <map>

namespace QOR::Social {

namespace {

// Created on first use and never destroyed, so a late caller never meets a destroyed map.
std::map<std::string, SocialAPIFactory>& Registry()
{
    static auto* registry = new std::map<std::string, SocialAPIFactory>;
    return *registry;
}

} // namespace

void RegisterSocialAPIFactory(const std::string& name, SocialAPIFactory factory)
{
    // operator[] inserts or overwrites, so registering a name again replaces its factory.
    Registry()[name] = std::move(factory);
}

const SocialAPIFactory* FindSocialAPIFactory(const std::string& name)
{
    auto found = Registry().find(name);
    // An empty std::function counts as absent, so registering an empty factory hides the name.
    return found != Registry().end() && found->second ? &found->second : nullptr;
}

void RegisterBuiltInSocialAPIs()
{
    RegisterSocialAPIFactory("Test", [] { return std::unique_ptr<ISocialAPI>(std::make_unique<TestSocialAPI>()); });
    RegisterSocialAPIFactory("Steam", [] {
        return std::unique_ptr<ISocialAPI>(std::make_unique<SteamAPI>(Platform::DefaultSteamPort()));
    });
}

} // namespace QOR::Social
