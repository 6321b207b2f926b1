#include "Effects/SlideTo.h"

#include "Effects/EffectParameters.h"
#include "Foundation/Serialization/Serializer.h"
#include "Records/SavedFields.h"

namespace QOR {

void SlideTo::SetParameter(const char* displayName, const Property& value)
{
    const EffectParameterWrite set(*this, displayName, value);
    set.Position("Destination", Destination) || set.Number("In time", InTime) ||
        set.Choice("Interpolation", InterpolationFunction, kInterpolationDisplayNames) || set.Unknown();
}

Property SlideTo::GetParameter(const char* displayName)
{
    const EffectParameterRead get(*this, displayName);
    if (get.Is("Destination"))
        return Property(Destination);
    if (get.Is("In time"))
        return Property(InTime);
    if (get.Is("Interpolation"))
        return Property(InterpolationFunction);
    return get.Unknown();
}

void SlideTo::Save(Serializer& out) const
{
    Effect::Save(out);
    out.WriteField("Destination", Destination);
    out.WriteField("InTime", InTime);
    out.WriteField("InterpolationFunction", InterpolationFunction);
    out.WriteField("StartPos", StartPos);
}

void SlideTo::Load(Deserializer& in)
{
    Effect::Load(in);
    ReadSavedField(in, "Destination", "Point", Destination);
    ReadSavedField(in, "InTime", "Number", InTime);
    ReadSavedField(in, "InterpolationFunction", "int", InterpolationFunction);
    ReadSavedField(in, "StartPos", "Point", StartPos);
}

void SlideTo::OnStart()
{
    StartPos = Owner ? Owner->OwnerTransformation().Translation : Point{};
    CheckInTime(InTime);
}

bool SlideTo::Update(double)
{
    const RunProgress progress = ProgressOfRun(Time, InTime);
    const double k = Interpolate(InterpolationFunction, 0.0, 1.0, progress.t);
    // The way is formed in the owner's float units; its share k is a double.
    const Point way = Destination - StartPos;
    Owner->OwnerTransformation().Translation = {float(StartPos.x + way.x * k), float(StartPos.y + way.y * k)};
    Owner->MarkOwnerChanged();
    if (progress.done)
        End();
    return true;
}

} // namespace QOR
