#include "Effects/Waver.h"

#include "Effects/EffectParameters.h"
#include "Foundation/Serialization/Serializer.h"
#include "Records/SavedFields.h"

#include <cmath>

namespace QOR {
namespace {

constexpr double kTwoPi = 6.283185307179586;
const char* const kFunctionNames[] = {"Sin", "Cos"};

} // namespace

void Waver::SetParameter(const char* displayName, const Property& value)
{
    const EffectParameterWrite set(*this, displayName, value);
    set.Number("Start value", StartValue) || set.Number("End value", EndValue) || set.Number("In time", InTime) ||
        set.Number("Slowdown speed", SlowdownSpeed) ||
        set.Choice("Property", WavableProperty, std::span(kOwnerValueNames, OwnerValue::WavableCount)) ||
        set.Choice("Function", Function, kFunctionNames) || set.Unknown();
}

Property Waver::GetParameter(const char* displayName)
{
    const EffectParameterRead get(*this, displayName);
    if (get.Is("Start value"))
        return Property(StartValue);
    if (get.Is("End value"))
        return Property(EndValue);
    if (get.Is("In time"))
        return Property(InTime);
    if (get.Is("Slowdown speed"))
        return Property(SlowdownSpeed);
    if (get.Is("Property"))
        return Property(WavableProperty);
    if (get.Is("Function"))
        return Property(Function);
    return get.Unknown();
}

void Waver::Save(Serializer& out) const
{
    Effect::Save(out);
    out.WriteField("StartValue", StartValue);
    out.WriteField("EndValue", EndValue);
    out.WriteField("InTime", InTime);
    out.WriteField("SlowdownSpeed", SlowdownSpeed);
    out.WriteField("WavableProperty", WavableProperty);
    out.WriteField("WaveFunction", Function);
    out.WriteField("Speed", Speed);
}

void Waver::Load(Deserializer& in)
{
    Effect::Load(in);
    ReadSavedField(in, "StartValue", "Number", StartValue);
    ReadSavedField(in, "EndValue", "Number", EndValue);
    ReadSavedField(in, "InTime", "Number", InTime);
    ReadSavedField(in, "SlowdownSpeed", "Number", SlowdownSpeed);
    ReadSavedField(in, "WavableProperty", "int", WavableProperty);
    ReadSavedField(in, "WaveFunction", "int", Function);
    ReadSavedField(in, "Speed", "double", Speed);
}

void Waver::OnStart()
{
    Time = 0.0;
    Speed = 1.0;
    CheckInTime(InTime);
}

bool Waver::Update(double step)
{
    Speed -= SlowdownSpeed * step;
    if (Speed < 0.0)
        Speed = 0.0;
    // Without a period there is no wave to follow (the remainder by 0 has no value): the value
    // rests where the wave starts.
    const double phase = InTime > 0.0 ? std::fmod(Time, InTime) / InTime * kTwoPi : 0.0;
    const double half = (EndValue - StartValue) * 0.5;
    const double wave = Function == WaveFunction::Cos ? std::cos(phase) : std::sin(phase);
    SetOwnerValue(*Owner, WavableProperty, OwnerValue::WavableCount, StartValue + half + half * Speed * wave);
    if (Speed == 0.0)
        End();
    return true;
}

} // namespace QOR
