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
    // Written directly; marks nothing dirty. Held here rather than asked for through a virtual
    // call: every running effect writes one of them every frame. While the owner's `watched` flag
    // is set, someone keeps what it derives from them (a scene's pick entry, say) and is told before
    // either is handed out; the owner clears the flag when it tells, so an effect pays one byte's
    // test per write.
    Transformation& OwnerTransformation()
    {
        if (*watched_)
            OwnerPartsWillChange();
        return *transformation_;
    }
    DrawingModifications& OwnerDrawingGroup()
    {
        if (*watched_)
            OwnerPartsWillChange();
        return *drawingGroup_;
    }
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
    // The two parts and the flag live as long as the owner (they are normally its own members).
    EffectOwner(Transformation& transformation, DrawingModifications& drawingGroup, const bool& watched)
        : transformation_(&transformation), drawingGroup_(&drawingGroup), watched_(&watched)
    {
    }
    // Called while the flag is set, before a part is handed out to be written; clears the flag.
    virtual void OwnerPartsWillChange() = 0;
    EffectOwner(const EffectOwner&) = delete;
    EffectOwner& operator=(const EffectOwner&) = delete;
    ~EffectOwner() = default;

private:
    Transformation* transformation_;
    DrawingModifications* drawingGroup_;
    const bool* watched_;
};

} // namespace QOR
