#include "Platform/WebPage.h"

#include "Platform/ChildProcess.h"
#include "Platform/MessageBox.h"

#include <atomic>
#include <cstring>

namespace QOR::Platform {
namespace {

constexpr size_t kMaxWebAddressLength = 8192;

bool StartOpener(const std::string& address)
{
    return SpawnProgram("xdg-open", {address}) > 0;
}

std::atomic<WebPageLauncher> launcher{nullptr};

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsAddressCharacter(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return c != '\0' && std::strchr("-._~:/?#[]@!$&'()*+,;=", c) != nullptr;
}

bool StartsWithIgnoringCase(const std::string& text, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    if (text.size() < length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

} // namespace

bool IsOpenableWebAddress(const std::string& address)
{
    if (address.size() > kMaxWebAddressLength)
        return false;
    size_t hostStart;
    if (StartsWithIgnoringCase(address, "http://"))
        hostStart = 7;
    else if (StartsWithIgnoringCase(address, "https://"))
        hostStart = 8;
    else
        return false;
    for (size_t i = 0; i < address.size(); ++i) {
        if (address[i] == '%') {
            if (i + 2 >= address.size() || !IsHexDigit(address[i + 1]) || !IsHexDigit(address[i + 2]))
                return false;
            i += 2;
        } else if (!IsAddressCharacter(address[i])) {
            return false;
        }
    }
    // The authority ends at the path, query or fragment; without a host there is no page.
    const size_t hostEnd = address.find_first_of("/?#", hostStart);
    const std::string authority = address.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
    const size_t at = authority.rfind('@');
    const std::string host = at == std::string::npos ? authority : authority.substr(at + 1);
    return !host.empty() && host[0] != ':';
}

void SetWebPageLauncher(WebPageLauncher replacement)
{
    launcher.store(replacement);
}

WebPageResult OpenWebPage(const std::string& address)
{
    if (!IsOpenableWebAddress(address))
        return WebPageResult::Refused;
    const WebPageLauncher replacement = launcher.load();
    if (replacement == nullptr && IsUnattendedRun())
        return WebPageResult::Skipped;
    const bool started = replacement != nullptr ? replacement(address) : StartOpener(address);
    return started ? WebPageResult::Opened : WebPageResult::Failed;
}

} // namespace QOR::Platform
