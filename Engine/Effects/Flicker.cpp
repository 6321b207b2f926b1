#include "Effects/Flicker.h"

#include "Effects/EffectParameters.h"
#include "Foundation/Math/SimplexNoise.h"
#include "Foundation/Serialization/Serializer.h"
#include "Records/SavedFields.h"

namespace QOR {

void Flicker::SetParameter(const char* displayName, const Property& value)
{
    const EffectParameterWrite set(*this, displayName, value);
    set.Number("Start value", StartValue) || set.Number("End value", EndValue) || set.Number("Speed", Speed) ||
        set.Number("Slowdown speed", SlowdownSpeed) ||
        set.Choice("Property", FlickeredProperty, std::span(kOwnerValueNames, OwnerValue::WavableCount)) ||
        set.Unknown();
}

Property Flicker::GetParameter(const char* displayName)
{
    const EffectParameterRead get(*this, displayName);
    if (get.Is("Start value"))
        return Property(StartValue);
    if (get.Is("End value"))
        return Property(EndValue);
    if (get.Is("Speed"))
        return Property(Speed);
    if (get.Is("Slowdown speed"))
        return Property(SlowdownSpeed);
    if (get.Is("Property"))
        return Property(FlickeredProperty);
    return get.Unknown();
}

void Flicker::Save(Serializer& out) const
{
    Effect::Save(out);
    out.WriteField("StartValue", StartValue);
    out.WriteField("EndValue", EndValue);
    out.WriteField("Speed", Speed);
    out.WriteField("SlowdownSpeed", SlowdownSpeed);
    out.WriteField("FlickeredProperty", FlickeredProperty);
}

void Flicker::Load(Deserializer& in)
{
    Effect::Load(in);
    ReadSavedField(in, "StartValue", "Number", StartValue);
    ReadSavedField(in, "EndValue", "Number", EndValue);
    ReadSavedField(in, "Speed", "Number", Speed);
    ReadSavedField(in, "SlowdownSpeed", "Number", SlowdownSpeed);
    ReadSavedField(in, "FlickeredProperty", "int", FlickeredProperty);
}

void Flicker::OnStart()
{
    // Speed is not restored: a Flicker that has died away ends at once when started again.
    Time = 0.0;
}

bool Flicker::Update(double step)
{
    Speed -= SlowdownSpeed * step;
    if (Speed < 0.0)
        Speed = 0.0;
    const double noise = SimplexNoise1D(Time * Speed);
    SetOwnerValue(*Owner, FlickeredProperty, OwnerValue::WavableCount,
        StartValue + (EndValue - StartValue) * (noise + 1.0) * 0.5);
    if (Speed == 0.0)
        End();
    return true;
}

} // namespace QOR
