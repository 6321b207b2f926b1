#include "Platform/SingleInstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QOR::Platform {
namespace {

std::string SafeComponent(const std::string& name)
{
    std::string component = name.empty() ? std::string("instance") : name;
    for (char& c : component) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
            c == '-' || c == '_';
        if (!kept)
            c = '_';
    }
    // "." and ".." would name folders, not files.
    if (component.find_first_not_of('.') == std::string::npos)
        component = "_" + component;
    return component;
}

std::string TempFolder()
{
    const char* folder = std::getenv("TMPDIR");
    if (folder != nullptr && folder[0] == '/')
        return folder;
    return "/tmp";
}

} // namespace

SingleInstanceLock::~SingleInstanceLock()
{
    Release();
}

std::string SingleInstanceLock::LockFilePath(const std::string& name)
{
    const std::string component = SafeComponent(name);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/')
        return std::string(runtime) + "/" + component + ".lock";
    return TempFolder() + "/" + component + "-" + std::to_string(static_cast<unsigned long>(geteuid())) + ".lock";
}

SingleInstanceLock::Result SingleInstanceLock::Acquire(const std::string& name)
{
    Release();
    // The temp folder is writable by everyone: never follow a planted link, and never trust a file
    // that another user made (they could hold its lock for ever). Close-on-exec keeps the lock out of
    // programs the game starts, such as a browser that outlives it.
    const int descriptor = ::open(LockFilePath(name).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return Result::Unavailable;
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(descriptor);
        return Result::Unavailable;
    }
    int locked;
    do {
        locked = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(descriptor);
        return held ? Result::AlreadyRunning : Result::Unavailable;
    }
    descriptor_ = descriptor;
    return Result::Acquired;
}

void SingleInstanceLock::Release()
{
    if (descriptor_ < 0)
        return;
    // The file stays: removing it would let a third process lock a new file while a second still
    // holds the old one.
    ::close(descriptor_);
    descriptor_ = -1;
}

} // namespace QOR::Platform
