#include "Platform/DebugOutput.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace QOR::Platform {

void WriteDebugOutput(const char* text)
{
    if (text == nullptr || *text == '\0')
        return;
    std::fwrite(text, 1, std::strlen(text), stderr);
    std::fflush(stderr);
}

bool IsDebuggerAttached()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return false;
    bool attached = false;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            attached = std::strtol(line + 10, nullptr, 10) != 0;
            break;
        }
    }
    std::fclose(status);
    return attached;
}

void BreakIntoDebugger()
{
    // An untraced SIGTRAP would kill the process with a core dump instead of pausing it.
    if (IsDebuggerAttached())
        std::raise(SIGTRAP);
}

} // namespace QOR::Platform
