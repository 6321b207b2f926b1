#pragma once

#include "Effects/Effect.h"
#include "Effects/Interpolation.h"
#include "Effects/OwnerValues.h"

#include <cmath>
#include <utility>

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
// Inline: the owners' frame loop runs it for thousands of interpolators.
inline InterpolatedRunStep StepInterpolatedRun(double& startValue, double& endValue, double inTime, int atEnd,
    int kind, double& time)
{
    if (time >= inTime) {
        switch (atEnd) {
        case AtEndRule::Reverse:
            std::swap(startValue, endValue);
            break;
        case AtEndRule::Restart:
            break;
        case AtEndRule::Reset:
            return {startValue, true};
        default:
            // Stop, and any number a damaged record may hold.
            return {endValue, true};
        }
    }
    if (!(inTime > 0.0)) {
        time = 0.0;
        return {endValue, false};
    }
    // Inside the run already, which is where nearly every step finds it: fmod would give the time
    // back unchanged, bit for bit, at many times the cost of the compare.
    if (!(time >= 0.0 && time < inTime))
        time = std::fmod(time, inTime);
    return {Interpolate(kind, startValue, endValue - startValue, time / inTime), false};
}

// Moves one value of its owner from a start to an end value along an interpolation curve.
class Interpolator final : public Effect {
public:
    Interpolator() : Effect(DirectKind::Interpolator) {}
    void SetParameter(const char* displayName, const Property& value) override;
    Property GetParameter(const char* displayName) override;
    const char* GetTypeName() const override { return "Interpolator"; }
    void Save(Serializer& out) const override;
    void Load(Deserializer& in) override;
    void OnStart() override;
    // Inline: the owners' frame loop calls it directly (see AdvanceEffects).
    bool Update(double) override
    {
        const InterpolatedRunStep step =
            StepInterpolatedRun(StartValue, EndValue, InTime, AtEnd, InterpolationFunction, Time);
        SetOwnerValue(*Owner, WavableProperty, OwnerValue::Count, step.value);
        if (step.ends)
            End();
        // Also when it stops: the value written last is saved state, so the owner must be saved.
        return true;
    }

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
