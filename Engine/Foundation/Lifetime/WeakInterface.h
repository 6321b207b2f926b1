#pragma once

#include "Foundation/Lifetime/Typeable.h"

#include <cstddef>

namespace QOR {

// A pointer to an interface of an engine object that notices the object's death like WeakRef: the
// interface is handed out only while the instance it belongs to lives. Cheap to copy, like WeakRef.
template <class I> class WeakInterface {
public:
    WeakInterface() = default;
    WeakInterface(std::nullptr_t) {}
    // T derives from I and from Typeable (complete where this is made).
    template <class T> WeakInterface(T* object) : face_(object), life_(object) {}
    // The two parts of one instance.
    WeakInterface(I* face, Typeable* entry) : face_(face), life_(face ? entry : nullptr) {}

    I* Get() const { return life_.Get() ? face_ : nullptr; }
    // The instance's Typeable part while it lives.
    Typeable* Entry() const { return life_.Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    // Whether an instance was set, alive or not.
    bool IsSet() const { return life_.IsSet(); }
    void Reset() { *this = WeakInterface(); }

private:
    I* face_ = nullptr;
    WeakRef<Typeable> life_;
};

} // namespace QOR
