#include "Effects/Interpolator.h"

#include "Effects/EffectParameters.h"
#include "Foundation/Serialization/Serializer.h"
#include "Records/SavedFields.h"

namespace QOR {

const char* const kAtEndNames[AtEndRule::Count] = {"Stop", "Reverse", "Restart", "Reset"};

// The most common effect: thousands of them are streamed through every frame, side by side in their
// pool, so every byte counts (see the order of the fields).
static_assert(sizeof(void*) != 8 || sizeof(Interpolator) <= 72, "the Interpolator grew past 72 bytes");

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

} // namespace QOR
