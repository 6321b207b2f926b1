#include "Platform/DebugOutput.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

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
    // Read with plain system calls into a buffer on the stack: the log asks once per frame, and a
    // frame allocates nothing.
    const int status = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (status < 0)
        return false;
    char text[4096];
    size_t used = 0;
    for (ssize_t got; used < sizeof text - 1 && (got = ::read(status, text + used, sizeof text - 1 - used)) > 0;)
        used += size_t(got);
    ::close(status);
    text[used] = '\0';
    const char* line = std::strstr(text, "\nTracerPid:");
    return line != nullptr && std::strtol(line + 11, nullptr, 10) != 0;
}

void BreakIntoDebugger()
{
    // An untraced SIGTRAP would kill the process with a core dump instead of pausing it.
    if (IsDebuggerAttached())
        std::raise(SIGTRAP);
}

} // namespace QOR::Platform
