#include "Resources/ResourceRef.h"

namespace QOR {

ResourceRef::ResourceRef(Resource::Resource* resource) : resource_(resource)
{
    if (resource_ != nullptr)
        resource_->references_.fetch_add(1, std::memory_order_acq_rel);
}

void ResourceRef::Reset()
{
    Resource::Resource* resource = std::exchange(resource_, nullptr);
    if (resource == nullptr || resource->references_.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    const bool orphaned = resource->GetManager() == nullptr;
    resource->Unload();
    // A resource whose manager is gone belongs to its references; this was the last one.
    if (orphaned)
        delete resource;
}

} // namespace QOR
