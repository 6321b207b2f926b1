#include "Platform/ProcessKill.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace QOR::Platform {

void KillThisProcess()
{
    ::kill(::getpid(), SIGKILL);
    // Not reached: SIGKILL cannot be caught, blocked or ignored.
    std::_Exit(137);
}

} // namespace QOR::Platform
