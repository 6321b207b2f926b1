#pragma once

namespace QOR {

// How urgently a resource is wanted: at the tail of the loader's queue, at its head, or loaded at
// once on the calling thread. The numbers are also the script enumeration's.
enum class ResourceLoadRequestType : int {
    Normal = 0,
    Prioritized = 1,
    Synchronous = 2,
};

} // namespace QOR
