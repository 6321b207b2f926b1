#include "Effects/ZoomTo.h"

#include "Effects/EffectParameters.h"
#include "Foundation/Serialization/Serializer.h"
#include "Records/SavedFields.h"

namespace QOR {

void ZoomTo::SetParameter(const char* displayName, const Property& value)
{
    const EffectParameterWrite set(*this, displayName, value);
    set.Position("To point", Center) || set.Number("In time", InTime) || set.Number("Zoom factor", ZoomFactor) ||
        set.Choice("Interpolation", InterpolationFunction, kInterpolationDisplayNames) || set.Unknown();
}

Property ZoomTo::GetParameter(const char* displayName)
{
    const EffectParameterRead get(*this, displayName);
    if (get.Is("To point"))
        return Property(Center);
    if (get.Is("In time"))
        return Property(InTime);
    if (get.Is("Zoom factor"))
        return Property(ZoomFactor);
    if (get.Is("Interpolation"))
        return Property(InterpolationFunction);
    return get.Unknown();
}

void ZoomTo::Save(Serializer& out) const
{
    Effect::Save(out);
    out.WriteField("Center", Center);
    out.WriteField("InTime", InTime);
    out.WriteField("ZoomFactor", ZoomFactor);
    out.WriteField("InterpolationFunction", InterpolationFunction);
    out.WriteField("StartPos", StartPos);
    out.WriteField("StartScale", StartScale);
}

void ZoomTo::Load(Deserializer& in)
{
    Effect::Load(in);
    ReadSavedField(in, "Center", "Point", Center);
    ReadSavedField(in, "InTime", "Number", InTime);
    ReadSavedField(in, "ZoomFactor", "Number", ZoomFactor);
    ReadSavedField(in, "InterpolationFunction", "int", InterpolationFunction);
    ReadSavedField(in, "StartPos", "Point", StartPos);
    ReadSavedField(in, "StartScale", "Point", StartScale);
}

void ZoomTo::OnStart()
{
    StartPos = Owner ? Owner->OwnerTransformation().Translation : Point{};
    StartScale = Owner ? Owner->OwnerTransformation().Scale : Point{1.0f, 1.0f};
}

bool ZoomTo::Update(double)
{
    const RunProgress progress = ProgressOfRun(Time, InTime);
    // The middle of the scene is the target; an object outside any scene has none, and stays.
    if (Point size; Owner->GetOwnerSceneSize(size)) {
        const double k = Interpolate(InterpolationFunction, 0.0, 1.0, progress.t);
        const double zoom = ZoomFactor;
        const double targetX = size.x * 0.5 - Center.x * zoom;
        const double targetY = size.y * 0.5 - Center.y * zoom;
        Transformation& transformation = Owner->OwnerTransformation();
        transformation.Translation = {float(StartPos.x + (targetX - StartPos.x) * k),
            float(StartPos.y + (targetY - StartPos.y) * k)};
        transformation.Scale = {float(StartScale.x + (zoom - StartScale.x) * k),
            float(StartScale.y + (zoom - StartScale.y) * k)};
        Owner->MarkOwnerChanged();
    }
    if (progress.done)
        End();
    return true;
}

} // namespace QOR
