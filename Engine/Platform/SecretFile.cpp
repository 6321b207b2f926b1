#include "Platform/SecretFile.h"

#include "Platform/FileSystemPlatform.h"

#include <cerrno>
#include <sys/random.h>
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
    // The form of the engine's temporary names, so that a start after a crash removes it.
    const std::string temporary = path + ".tmp" + std::to_string(CurrentProcessId()) + "-0";
    ::unlink(temporary.c_str());
    // Owner-only from its creation: the bytes are never readable by others, not even for a moment.
    int failure = WriteNewFileSynced(temporary, bytes, 0600);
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
