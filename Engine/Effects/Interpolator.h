#pragma once

#include "Effects/Effect.h"
#include "Effects/Interpolation.h"
#include "Effects/OwnerValues.h"

namespace QOR {

// What a run from a start to an end value does when its In time is reached.
struct AtEndRule {
    enum : int {
        Stop = 0,    // the end value stays and the effect ends
        Reverse = 1, // start and end change places and the run goes back
        Restart = 2, // the run begins again from the start value
        Reset = 3,   // the start value comes back and the effect ends
        Count = 4,
    };
};
extern const char* const kAtEndNames[AtEndRule::Count];

// One update of a run from a start to an end value along a curve over In time, shared by the
// Interpolator and the SoundFade: applies the At end rule when `time` (the effect's Time) has
// reached In time (a Reverse exchanges the two values themselves), wraps `time` into the run, and
// gives the value to write and whether the effect ends now. A run without a duration (In time 0 or
// less) is at its end in every update; its time stays 0.
struct InterpolatedRunStep {
    double value;
    bool ends;
};
InterpolatedRunStep StepInterpolatedRun(double& startValue, double& endValue, double inTime, int atEnd, int kind,
    double& time);

// Moves one value of its owner from a start to an end value along an interpolation curve.
class Interpolator : public Effect {
public:
    void SetParameter(const char* displayName, const Property& value) override;
    Property GetParameter(const char* displayName) override;
    const char* GetTypeName() const override { return "Interpolator"; }
    void Save(Serializer& out) const override;
    void Load(Deserializer& in) override;
    void OnStart() override;
    bool Update(double step) override;

    // Parameters: "Start value", "End value", "In time", "At end", "Property", "Interpolation".
    // A Reverse rule exchanges the two values at each turn, and that is what is saved.
    // The numbers first: they fill the base's padding, and the effect fits 72 bytes.
    int AtEnd = AtEndRule::Stop;
    int WavableProperty = OwnerValue::Rotation;
    int InterpolationFunction = InterpolationKind::Linear;
    double StartValue = 0.0;
    double EndValue = 0.0;
    double InTime = 0.0;
};

} // namespace QOR
