#pragma once

namespace QOR {

// How urgently a resource is wanted: at the tail of the loader's queue, at its head, or loaded at
// once on the calling thread. The numbers are also the script enumeration's.
enum class ResourceLoadRequestType : int {
    Normal = 0,
    Prioritized = 1,
    Synchronous = 2,
};

// A script's number as a request type. The loader knows these three; any other value would be
// recorded as requested while no queue took it, and the resource would never load, so numbers
// below or above are taken as the nearest.
constexpr ResourceLoadRequestType NearestRequestType(int value)
{
    if (value <= int(ResourceLoadRequestType::Normal))
        return ResourceLoadRequestType::Normal;
    if (value >= int(ResourceLoadRequestType::Synchronous))
        return ResourceLoadRequestType::Synchronous;
    return ResourceLoadRequestType(value);
}

} // namespace QOR
