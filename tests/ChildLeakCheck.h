#pragma once

// For tests that run the game executable as a child process: its run ends with the leak check.
// The build gives the paths: QOR_LSAN_SUPPRESSIONS (the test command's suppressions file) and
// QOR_SOFTWARE_GL_DRIVER (the GL driver of the private X servers, or "" when none was found).

#include <cstdlib>
#include <string>

namespace QOR::TestSupport {

// Called in the child between fork and exec. The check runs under the test command's suppressions
// (the GL and X libraries' own caches). The game's end closes the display, and with it the GL driver
// is unloaded before the check: its caches could no longer be named, so the driver is kept loaded
// from the start (placed ahead of the sanitizer's runtime, which is then told not to insist on
// coming first).
inline void CheckLeaksAtTheEnd()
{
    std::string sanitizer = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    sanitizer += sanitizer.empty() ? "" : ":";
    sanitizer += "detect_leaks=1:intercept_tls_get_addr=0";
    if (*QOR_SOFTWARE_GL_DRIVER != '\0') {
        setenv("LD_PRELOAD", QOR_SOFTWARE_GL_DRIVER, 1);
        sanitizer += ":verify_asan_link_order=0";
    }
    setenv("ASAN_OPTIONS", sanitizer.c_str(), 1);
    setenv("LSAN_OPTIONS", "suppressions=" QOR_LSAN_SUPPRESSIONS ":print_suppressions=0", 1);
}

} // namespace QOR::TestSupport
