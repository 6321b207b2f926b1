#include "Objects/Typeable.h"

#include <unordered_set>

namespace QOR {
namespace {

// Lives for the process: instances may be destroyed during static teardown.
std::unordered_set<const void*>& LiveSet()
{
    static auto* live = new std::unordered_set<const void*>;
    return *live;
}

} // namespace

Typeable::Typeable()
{
    LiveSet().insert(this);
}

Typeable::Typeable(const Typeable&)
{
    LiveSet().insert(this);
}

Typeable::~Typeable()
{
    LiveSet().erase(this);
}

bool Typeable::IsLive(const void* address)
{
    return address && LiveSet().count(address) != 0;
}

Typeable* Typeable::FromAddress(void* address)
{
    return IsLive(address) ? static_cast<Typeable*>(address) : nullptr;
}

} // namespace QOR
