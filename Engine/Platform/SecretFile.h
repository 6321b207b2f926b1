#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Secrets of this installation: random bytes from the operating system and files that only the
// user may read.
namespace QOR::Platform {

// Fills the buffer from the system's random source (getrandom). False when the source cannot give
// them; the buffer is then not to be used.
bool RandomBytes(void* buffer, size_t size);

// Makes the file with owner-only access (0600, whatever the umask) holding exactly the bytes: written
// and flushed under a temporary name first, then linked to its name, so that the name never shows a
// part of them, not even after a power cut; the folder is flushed too. Returns 0, EEXIST when the name
// is taken already (the file there is kept), or the system's error number.
int CreateOwnerOnlyFile(const std::string& path, std::string_view bytes);

} // namespace QOR::Platform
