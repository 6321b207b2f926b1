#pragma once

#include "Foundation/Math/Geometry.h"

namespace QOR {

class Graphic;
class Typeable;

// What a graphic needs of the object that owns it: its size (labels and videos that keep it), its
// other slots, its events, and its lifetime for a WeakInterface across such an event. Object
// implements it. Main thread only.
class GraphicOwner {
public:
    virtual Point OwnerSize() const = 0;
    // The graphic in the slot (GraphicTypes); null for an empty slot.
    virtual Graphic* GraphicInSlot(int slot) const = 0;
    // Runs the owner's handler at once; it may destroy the owner.
    virtual void RunOwnerEvent(const char* name) = 0;
    virtual Typeable& Lifetime() = 0;

protected:
    ~GraphicOwner() = default;
};

} // namespace QOR
