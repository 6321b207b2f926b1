#pragma once

#include "Social/ResultCallback.h"
#include "Social/SocialManager.h"

#include <memory>

namespace QOR {
class LuaHost;
class Renderer;
}

namespace QOR::Social {

// Makes the configuration's "Win32" entry the global `SocialModules` that the manager reads (an
// empty table when there is none). A `SocialModules` that is missing or not a table, or a
// "Win32" entry that is not a table, is warned about and read as empty.
void SelectPlatformConfig(LuaHost& config);

// Runs the configuration file (its errors are fatal reports of the Lua host) in a state without
// libraries, selects its platform entry and builds the manager; the state is closed afterwards.
std::unique_ptr<SocialManager> CreateSocialManagerFromFile(const char* path);

// The social layer's start-up as the application runs it, once, before the window opens: the
// engine's back ends are registered, the manager is built from `path` ("data/socials.lua") and
// published as TheSocialManager, `overlayOpened` (with `context`) hears the platform overlay
// open, the manager's success function becomes one that does nothing, and the back ends are
// connected; the renderer's hooks join it when a renderer exists. The application keeps the
// manager until the process ends.
std::unique_ptr<SocialManager> StartSocialLayer(const char* path, ResultHandler overlayOpened, void* context);

// Points the renderer's hooks at the live manager: its per-frame update during loading waits,
// dropped files, and every application event the pump produces (so the application frame need
// not pass them on again). Without a manager the hooks do nothing.
void ConnectRendererHooks(Renderer& renderer);

} // namespace QOR::Social
