// Feeds arbitrary bytes to the profile list reader: every name it keeps must be one that can safely be
// a folder inside the saves folder, and it must never crash.
#include "Resources/ProfileList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> profiles;
    std::string current;
    QOR::ProfileList::Parse(std::string_view(reinterpret_cast<const char*>(data), size), profiles, current);
    for (const std::string& name : profiles) {
        if (!QOR::ProfileList::IsValidName(name) || name.find('\n') != std::string::npos)
            std::abort();
    }
    if (!current.empty() && !QOR::ProfileList::IsValidName(current))
        std::abort();
    return 0;
}
