#pragma once

#include "Resources/Resource.h"

#include <utility>

namespace QOR {

// A counted reference to a resource: the way frames hold their image, labels their font, the Game
// its translation table and the named-sound table its sounds. Taking one adds 1 to the resource's
// reference count; dropping one subtracts 1, and the last one unloads the resource (its record stays
// in the manager). References are taken and dropped on the main thread.
class ResourceRef {
public:
    ResourceRef() = default;
    // Takes a new reference to the resource (none for null).
    explicit ResourceRef(Resource::Resource* resource);
    ResourceRef(const ResourceRef& other) : ResourceRef(other.resource_) {}
    ResourceRef(ResourceRef&& other) noexcept : resource_(std::exchange(other.resource_, nullptr)) {}
    // Assigning the resource already held changes nothing: the new reference is taken before the old
    // one is dropped, so the count never touches 0 on the way.
    ResourceRef& operator=(ResourceRef other) noexcept
    {
        std::swap(resource_, other.resource_);
        return *this;
    }
    ~ResourceRef() { Reset(); }

    // Drops the reference.
    void Reset();

    Resource::Resource* Get() const { return resource_; }
    Resource::Resource* operator->() const { return resource_; }
    explicit operator bool() const { return resource_ != nullptr; }
    friend bool operator==(const ResourceRef& a, const ResourceRef& b) { return a.resource_ == b.resource_; }

    // The resource as the given kind, or null when there is none or it is of another kind: one path
    // names one resource of whatever kind was asked for first, so a caller must not assume its kind.
    template <class Kind> Kind* As() const
    {
        return resource_ != nullptr && resource_->GetType() == Kind::kType ? static_cast<Kind*>(resource_) : nullptr;
    }

private:
    Resource::Resource* resource_ = nullptr;
};

} // namespace QOR
