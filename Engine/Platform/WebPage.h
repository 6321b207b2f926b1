#pragma once

#include <string>

namespace QOR::Platform {

enum class WebPageResult {
    Opened,  // the desktop's opener was started with the address
    Refused, // not an http or https address: nothing was started
    Skipped, // an unattended run (QOR_UNATTENDED=1) starts no browser
    Failed,  // the opener could not be started
};

// Shows the page in the user's browser through the desktop's opener ("xdg-open"), started without
// a shell with the address as its one argument. Content and scripts supply the address, so only
// well-formed http and https addresses go out: any other scheme could start a program or open a
// local file.
WebPageResult OpenWebPage(const std::string& address);

// An "http://" or "https://" address (scheme in any case) with a host, made only of the characters
// an address may hold (letters, digits, "-._~:/?#[]@!$&'()*+,;=" and "%" followed by two hex digits),
// at most 8192 bytes.
bool IsOpenableWebAddress(const std::string& address);

// Starts the opener with the address; true when it started. Tests put their own in place of the
// process start; null restores it. Process-wide.
using WebPageLauncher = bool (*)(const std::string& address);
void SetWebPageLauncher(WebPageLauncher launcher);

} // namespace QOR::Platform
