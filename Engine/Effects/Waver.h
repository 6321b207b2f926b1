#pragma once

#include "Effects/Effect.h"
#include "Effects/OwnerValues.h"

namespace QOR {

// Makes one value of its owner swing between two values along a sine or cosine wave, with an
// amplitude that may die away; it ends when the amplitude reaches 0, with the value at the middle.
class Waver : public Effect {
public:
    struct WaveFunction {
        enum : int { Sin = 0, Cos = 1 };
    };

    void SetParameter(const char* displayName, const Property& value) override;
    Property GetParameter(const char* displayName) override;
    const char* GetTypeName() const override { return "Waver"; }
    void Save(Serializer& out) const override;
    void Load(Deserializer& in) override;
    void OnStart() override;
    bool Update(double step) override;

    // Parameters: "Start value", "End value", "In time" (one full wave, seconds), "Slowdown speed"
    // (amplitude lost per second), "Property", "Function".
    double StartValue = 0.0;
    double EndValue = 0.0;
    double InTime = 0.0;
    double SlowdownSpeed = 0.0;
    int WavableProperty = OwnerValue::Rotation;
    int Function = WaveFunction::Sin;
    // Run-time: the amplitude factor, 1 at the start.
    double Speed = 1.0;
};

} // namespace QOR
