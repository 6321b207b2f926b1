#pragma once

#include "Foundation/Math/Geometry.h"

namespace QOR {

class ParticlePool;

// What an emitter needs of the scriptable its particles are drawn into. Every scriptable implements
// it; an object also says whether they follow its placement. Main thread only.
class ParticleTarget {
public:
    virtual ParticlePool& TargetParticles() = 0;
    // Whether particles drawn into this target follow its placement (an object's TransformParticles);
    // a scene's do not, and are born where the shape is on its scene.
    virtual bool TargetPlacesParticles() const = 0;

protected:
    ~ParticleTarget() = default;
};

// What an emitter needs of the object whose hit shape its particles are born in. Object implements
// it. Main thread only.
class ParticleShape {
public:
    // In the object's local units.
    virtual Point RandomPointInShape() const = 0;
    // What a scaled rate is divided by.
    virtual double ShapeAreaForRate() const = 0;
    // `local` moved to where the shape is on its scene: plus the object's position, then plus its
    // parent object's, in that order.
    virtual Point PlaceOnScene(Point local) const = 0;

protected:
    ~ParticleShape() = default;
};

} // namespace QOR
