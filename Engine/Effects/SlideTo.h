#pragma once

#include "Effects/Effect.h"
#include "Effects/Interpolation.h"
#include "Foundation/Math/Geometry.h"

namespace QOR {

// Moves its owner from where it stands at the start to a destination along an interpolation
// curve over In time, and ends there.
class SlideTo : public Effect {
public:
    void SetParameter(const char* displayName, const Property& value) override;
    Property GetParameter(const char* displayName) override;
    const char* GetTypeName() const override { return "SlideTo"; }
    void Save(Serializer& out) const override;
    void Load(Deserializer& in) override;
    void OnStart() override;
    bool Update(double step) override;

    // Parameters: "Destination", "In time", "Interpolation".
    Point Destination;
    double InTime = 0.0;
    int InterpolationFunction = InterpolationKind::Linear;
    // Run-time: the owner's translation at the start.
    Point StartPos;
};

} // namespace QOR
