#pragma once

#include "Foundation/Lua/Property.h"
#include "Foundation/Math/Geometry.h"
#include "Resources/DrawingModifications.h"
#include "Resources/Transformation.h"

#include <string>

namespace QOR {

// What a timed effect reads and writes of the object that runs it: its placement and drawing group,
// its size and opacity, the size of the scene it stands in, the mark that it changed, its events and
// its path for reports. Object implements it. Main thread only.
class EffectOwner {
public:
    // Written directly; marks nothing dirty.
    virtual Transformation& OwnerTransformation() = 0;
    virtual DrawingModifications& OwnerDrawingGroup() = 0;
    virtual Point OwnerSize() const = 0;
    virtual void SetOwnerSize(Point size) = 0;
    virtual void SetOwnerAlpha(float alpha) = 0;
    virtual void SetOwnerPosition(Point position) = 0;
    // False outside any scene.
    virtual bool GetOwnerSceneSize(Point& size) const = 0;
    // The owner's record changed (it is saved again).
    virtual void MarkOwnerChanged() = 0;
    // Queues the event for the owner's next update.
    virtual void QueueOwnerEvent(const char* name, const Property& argument) = 0;
    virtual std::string OwnerPath() const = 0;

protected:
    ~EffectOwner() = default;
};

} // namespace QOR
