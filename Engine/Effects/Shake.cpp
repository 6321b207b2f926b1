#include "Effects/Shake.h"

#include "Effects/EffectParameters.h"
#include "Foundation/Serialization/Serializer.h"
#include "Records/SavedFields.h"

#include <cmath>

namespace QOR {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// The displacement along one axis at `time`: a sine of the axis's period, none without a period.
double Swing(double time, double period, double amplitude, double factor)
{
    if (period == 0.0)
        return 0.0;
    return std::sin(std::fmod(time, period) / period * kTwoPi) * amplitude * factor;
}

} // namespace

void Shake::SetParameter(const char* displayName, const Property& value)
{
    const EffectParameterWrite set(*this, displayName, value);
    set.Number("Horizontal offset", HorizontalOffset) || set.Number("Horizontal time", HorizontalTime) ||
        set.Number("Vertical offset", VerticalOffset) || set.Number("Vertical time", VerticalTime) ||
        set.Number("Slowdown speed", SlowdownSpeed) || set.Flag("Restore on end", RestoreOld) || set.Unknown();
}

Property Shake::GetParameter(const char* displayName)
{
    const EffectParameterRead get(*this, displayName);
    if (get.Is("Horizontal offset"))
        return Property(HorizontalOffset);
    if (get.Is("Horizontal time"))
        return Property(HorizontalTime);
    if (get.Is("Vertical offset"))
        return Property(VerticalOffset);
    if (get.Is("Vertical time"))
        return Property(VerticalTime);
    if (get.Is("Slowdown speed"))
        return Property(SlowdownSpeed);
    if (get.Is("Restore on end"))
        return Property(RestoreOld);
    return get.Unknown();
}

void Shake::Save(Serializer& out) const
{
    Effect::Save(out);
    out.WriteField("HorizontalOffset", HorizontalOffset);
    out.WriteField("HorizontalTime", HorizontalTime);
    out.WriteField("VerticalOffset", VerticalOffset);
    out.WriteField("VerticalTime", VerticalTime);
    out.WriteField("SlowdownSpeed", SlowdownSpeed);
    out.WriteField("RestoreOld", RestoreOld);
    out.WriteField("Speed", Speed);
    out.WriteField("OriginalPosition", OriginalPosition);
}

void Shake::Load(Deserializer& in)
{
    Effect::Load(in);
    ReadSavedField(in, "HorizontalOffset", "Number", HorizontalOffset);
    ReadSavedField(in, "HorizontalTime", "Number", HorizontalTime);
    ReadSavedField(in, "VerticalOffset", "Number", VerticalOffset);
    ReadSavedField(in, "VerticalTime", "Number", VerticalTime);
    ReadSavedField(in, "SlowdownSpeed", "Number", SlowdownSpeed);
    ReadSavedField(in, "RestoreOld", "Bool", RestoreOld);
    ReadSavedField(in, "Speed", "double", Speed);
    ReadSavedField(in, "OriginalPosition", "Point", OriginalPosition);
}

void Shake::OnStart()
{
    Speed = 1.0;
    OriginalPosition = Owner ? Owner->OwnerTransformation().Translation : Point{};
}

bool Shake::Update(double step)
{
    Speed -= SlowdownSpeed * step;
    if (Speed < 0.0)
        Speed = 0.0;
    const double dy = Swing(Time, VerticalTime, VerticalOffset, Speed);
    const double dx = Swing(Time, HorizontalTime, HorizontalOffset, Speed);
    Owner->OwnerTransformation().Translation = {float(OriginalPosition.x + dx), float(OriginalPosition.y + dy)};
    Owner->MarkOwnerChanged();
    if (Speed == 0.0)
        End();
    return true;
}

void Shake::OnEnd()
{
    if (RestoreOld && Owner)
        Owner->SetOwnerPosition(OriginalPosition);
}

} // namespace QOR
