#pragma once

#include "Effects/Effect.h"
#include "Effects/OwnerValues.h"

namespace QOR {

// Drives one value of its owner by smooth one-dimensional noise between two values; the noise
// frequency may die away, and the effect ends when it reaches 0.
class Flicker : public Effect {
public:
    void SetParameter(const char* displayName, const Property& value) override;
    Property GetParameter(const char* displayName) override;
    const char* GetTypeName() const override { return "Flicker"; }
    void Save(Serializer& out) const override;
    void Load(Deserializer& in) override;
    void OnStart() override;
    bool Update(double step) override;

    // Parameters: "Start value" (at noise -1), "End value" (at noise +1), "Speed" (the noise
    // frequency, which decays as the effect runs and is saved so), "Slowdown speed", "Property".
    int FlickeredProperty = OwnerValue::Alpha; // first: it fills the base's padding
    double StartValue = 0.0;
    double EndValue = 0.0;
    double Speed = 1.0;
    double SlowdownSpeed = 0.0;
};

} // namespace QOR
