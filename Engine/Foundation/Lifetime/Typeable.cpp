#include "Foundation/Lifetime/Typeable.h"

#include <unordered_map>

namespace QOR {
namespace {

// Address -> serial of every instance that exists now. Lives for the process: instances may be
// destroyed during static teardown.
std::unordered_map<const void*, uint64_t>& LiveTable()
{
    static auto* live = new std::unordered_map<const void*, uint64_t>;
    return *live;
}

} // namespace

Typeable::Typeable() : serial_(++serials_)
{
    LiveTable()[this] = serial_;
}

Typeable::Typeable(const Typeable&) : serial_(++serials_)
{
    LiveTable()[this] = serial_;
}

Typeable::~Typeable()
{
    LiveTable().erase(this);
    ++deaths_;
}

bool Typeable::IsLive(const void* address)
{
    return address && LiveTable().count(address) != 0;
}

bool Typeable::IsLive(const void* address, uint64_t serial)
{
    if (!address)
        return false;
    const auto& live = LiveTable();
    auto found = live.find(address);
    return found != live.end() && found->second == serial;
}

bool Typeable::IsLiveSince(const void* address, uint64_t given)
{
    if (!address)
        return false;
    const auto& live = LiveTable();
    auto found = live.find(address);
    return found != live.end() && found->second <= given;
}

Typeable* Typeable::FromAddress(void* address)
{
    return IsLive(address) ? static_cast<Typeable*>(address) : nullptr;
}

} // namespace QOR
