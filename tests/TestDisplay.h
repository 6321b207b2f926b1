#pragma once

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace QOR::TestSupport {

// Empty when SDL's video reaches a display that windows and GL contexts can be made on (SDL's video
// is then initialised); otherwise why not. Without a display SDL falls back to its offscreen driver,
// whose GL libraries leave allocations that the leak checker reports at exit: tests that need a
// window skip there with this reason rather than fail for something that is not the engine's fault.
inline std::string NoDisplayReason()
{
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if ((chosen == nullptr || *chosen == '\0') && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr)
        return "no display (neither DISPLAY nor WAYLAND_DISPLAY is set); the test command runs a private Xvfb";
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return std::string("SDL's video does not start: ") + SDL_GetError();
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
        const std::string reason = std::string("no display: SDL's video driver is ") + (driver ? driver : "none");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return reason;
    }
    return std::string();
}

} // namespace QOR::TestSupport
