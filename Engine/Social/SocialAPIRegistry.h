#pragma once

#include "Social/SocialAPI.h"

#include <functional>
#include <memory>
#include <string>

namespace QOR::Social {

// Makes a new back end, or null.
using SocialAPIFactory = std::function<std::unique_ptr<ISocialAPI>()>;

// The back ends by name. A second factory under a name replaces the first. Main thread only.
void RegisterSocialAPIFactory(const std::string& name, SocialAPIFactory factory);
// Null when no factory has the name.
const SocialAPIFactory* FindSocialAPIFactory(const std::string& name);
// The engine's own back ends, "Test" and "Steam" (on the default Steam port). Registered here
// rather than by static initialisers, which a static library's link may drop.
void RegisterBuiltInSocialAPIs();

} // namespace QOR::Social
