#include "Effects/Interpolator.h"

#include "Effects/EffectParameters.h"
#include "Foundation/Serialization/Serializer.h"
#include "Records/SavedFields.h"

#include <cmath>
#include <utility>

namespace QOR {

const char* const kAtEndNames[AtEndRule::Count] = {"Stop", "Reverse", "Restart", "Reset"};

// The most common effect: thousands of them are streamed through every frame, side by side in their
// pool, so every byte counts (see the order of the fields).
static_assert(sizeof(void*) != 8 || sizeof(Interpolator) <= 72, "the Interpolator grew past 72 bytes");

InterpolatedRunStep StepInterpolatedRun(double& startValue, double& endValue, double inTime, int atEnd, int kind,
    double& time)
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

void Interpolator::SetParameter(const char* displayName, const Property& value)
{
    const EffectParameterWrite set(*this, displayName, value);
    set.Number("Start value", StartValue) || set.Number("End value", EndValue) || set.Number("In time", InTime) ||
        set.Choice("At end", AtEnd, kAtEndNames) || set.Choice("Property", WavableProperty, kOwnerValueNames) ||
        set.Choice("Interpolation", InterpolationFunction, kInterpolationDisplayNames) || set.Unknown();
}

Property Interpolator::GetParameter(const char* displayName)
{
    const EffectParameterRead get(*this, displayName);
    if (get.Is("Start value"))
        return Property(StartValue);
    if (get.Is("End value"))
        return Property(EndValue);
    if (get.Is("In time"))
        return Property(InTime);
    if (get.Is("At end"))
        return Property(AtEnd);
    if (get.Is("Property"))
        return Property(WavableProperty);
    if (get.Is("Interpolation"))
        return Property(InterpolationFunction);
    return get.Unknown();
}

void Interpolator::Save(Serializer& out) const
{
    Effect::Save(out);
    out.WriteField("StartValue", StartValue);
    out.WriteField("EndValue", EndValue);
    out.WriteField("InTime", InTime);
    out.WriteField("AtEnd", AtEnd);
    out.WriteField("WavableProperty", WavableProperty);
    out.WriteField("InterpolationFunction", InterpolationFunction);
}

void Interpolator::Load(Deserializer& in)
{
    Effect::Load(in);
    ReadSavedField(in, "StartValue", "Number", StartValue);
    ReadSavedField(in, "EndValue", "Number", EndValue);
    ReadSavedField(in, "InTime", "Number", InTime);
    ReadSavedField(in, "AtEnd", "int", AtEnd);
    ReadSavedField(in, "WavableProperty", "int", WavableProperty);
    ReadSavedField(in, "InterpolationFunction", "int", InterpolationFunction);
}

void Interpolator::OnStart()
{
    CheckInTime(InTime);
}

bool Interpolator::Update(double)
{
    const InterpolatedRunStep step = StepInterpolatedRun(StartValue, EndValue, InTime, AtEnd, InterpolationFunction, Time);
    SetOwnerValue(*Owner, WavableProperty, OwnerValue::Count, step.value);
    if (step.ends)
        End();
    // Also when it stops: the value written last is saved state, so the owner must be saved.
    return true;
}

} // namespace QOR
