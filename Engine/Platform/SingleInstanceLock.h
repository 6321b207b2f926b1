#pragma once

#include <string>

namespace QOR::Platform {

// Keeps a second copy of the game from running for the same user: an exclusive lock on a per-user
// lock file. The kernel drops the lock when the holder ends, however it ends, so a crashed game never
// blocks the next start.
class SingleInstanceLock {
public:
    enum class Result {
        Acquired,       // this process is the one instance
        AlreadyRunning, // another process holds the lock
        Unavailable,    // the lock file cannot be made or trusted; nothing can be said
    };

    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // Takes the lock of that name without waiting. The name becomes one file-name component (any
    // character that is not a letter, digit, '.', '-' or '_' turns into '_'), so tests and tools can
    // pick their own lock.
    Result Acquire(const std::string& name);
    void Release();
    bool IsHeld() const { return descriptor_ >= 0; }

    // $XDG_RUNTIME_DIR/<name>.lock when that folder is set and absolute, else
    // <temp folder>/<name>-<user id>.lock, since the temp folder is shared between users.
    static std::string LockFilePath(const std::string& name);

private:
    int descriptor_ = -1;
};

} // namespace QOR::Platform
