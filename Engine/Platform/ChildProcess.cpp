/*
 * Starts programs through posix_spawn and keeps their ids in a mutex-guarded list so that ended
 * children can be collected without blocking. SpawnProgram builds a null-terminated argv, sets
 * signal and process-group attributes, then reaps and spawns under the lock and records the new
 * id. ReapEndedPrograms only reaps.
 */
#include "Platform/ChildProcess.h"

#include <algorithm>
#include <csignal>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace QOR::Platform {
namespace {

std::mutex childrenLock;
std::vector<pid_t> children; // guarded by childrenLock

// The caller must hold childrenLock. waitpid with WNOHANG returns 0 for a child still running, so
// only running children stay in the list.
void ReapLocked()
{
    children.erase(std::remove_if(children.begin(), children.end(),
                                  [](pid_t child) {
                                      // Someone else may have collected it already (ECHILD): forget it too.
                                      return ::waitpid(child, nullptr, WNOHANG) != 0;
                                  }),
                   children.end());
}

} // namespace

int SpawnProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    if (program.empty())
        return -1;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0)
        return -1;
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::lock_guard<std::mutex> guard(childrenLock);
    ReapLocked();
    pid_t child = -1;
    // A name without '/' goes through posix_spawnp, which searches PATH. Any '/' makes it a path
    // used as given, relative to the working folder.
    const int failed = program.find('/') == std::string::npos
        ? posix_spawnp(&child, program.c_str(), nullptr, &attributes, argv.data(), environ)
        : posix_spawn(&child, program.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0)
        return -1;
    children.push_back(child);
    return child;
}

void ReapEndedPrograms()
{
    std::lock_guard<std::mutex> guard(childrenLock);
    ReapLocked();
}

} // namespace QOR::Platform
