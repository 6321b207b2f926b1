#include "Platform/SecretFile.h"

#include "Platform/FileSystemPlatform.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QOR::Platform {

bool RandomBytes(void* buffer, size_t size)
{
    auto* out = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const ssize_t got = ::getrandom(out, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        size -= size_t(got);
    }
    return true;
}

int CreateOwnerOnlyFile(const std::string& path, std::string_view bytes)
{
    const std::string temporary = path + ".tmp" + std::to_string(CurrentProcessId()) + "-0";
    // The form of the engine's temporary names, so that a start after a crash removes it.
    ::unlink(temporary.c_str());
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return errno;
    int failure = ::fchmod(descriptor, 0600) == 0 ? 0 : errno;
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0 && failure == 0) {
        const ssize_t written = ::write(descriptor, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            failure = written < 0 ? errno : ENOSPC;
            break;
        }
        data += written;
        left -= size_t(written);
    }
    if (failure == 0 && ::fsync(descriptor) != 0)
        failure = errno;
    if (::close(descriptor) != 0 && failure == 0)
        failure = errno;
    // A link, unlike a rename, never replaces a file that took the name meanwhile.
    if (failure == 0 && ::link(temporary.c_str(), path.c_str()) != 0)
        failure = errno;
    ::unlink(temporary.c_str());
    if (failure == 0) {
        const size_t slash = path.rfind('/');
        SyncFolder(slash == std::string::npos ? std::string() : path.substr(0, slash + 1));
    }
    return failure;
}

} // namespace QOR::Platform
