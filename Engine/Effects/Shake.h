#pragma once

#include "Effects/Effect.h"
#include "Foundation/Math/Geometry.h"

namespace QOR {

// Shakes its owner about the position it had at the start, along sine waves in x and y whose
// amplitude may die away; it ends when the amplitude reaches 0, and may put the owner back.
class Shake : public Effect {
public:
    void SetParameter(const char* displayName, const Property& value) override;
    Property GetParameter(const char* displayName) override;
    const char* GetTypeName() const override { return "Shake"; }
    void Save(Serializer& out) const override;
    void Load(Deserializer& in) override;
    void OnStart() override;
    void OnEnd() override;
    bool Update(double step) override;

    // Parameters: "Horizontal offset", "Horizontal time" (period; 0: no motion in x), "Vertical
    // offset", "Vertical time", "Slowdown speed", "Restore on end".
    double HorizontalOffset = 0.0;
    double HorizontalTime = 0.0;
    double VerticalOffset = 0.0;
    double VerticalTime = 0.0;
    double SlowdownSpeed = 0.0;
    bool RestoreOld = true;
    // Run-time: the amplitude factor, and the owner's translation at the start.
    double Speed = 1.0;
    Point OriginalPosition;
};

} // namespace QOR
