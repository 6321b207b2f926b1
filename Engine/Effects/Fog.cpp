#include "Effects/Fog.h"

#include "Effects/EffectParameters.h"
#include "Foundation/Serialization/Serializer.h"
#include "Records/SavedFields.h"

#include <cmath>

namespace QOR {

void Fog::SetParameter(const char* displayName, const Property& value)
{
    const EffectParameterWrite set(*this, displayName, value);
    set.Number("Speed", Speed) || set.Flag("Vertical", Vertical) || set.Number("Start offset", StartOffset) ||
        set.Unknown();
}

Property Fog::GetParameter(const char* displayName)
{
    const EffectParameterRead get(*this, displayName);
    if (get.Is("Speed"))
        return Property(Speed);
    if (get.Is("Vertical"))
        return Property(Vertical);
    if (get.Is("Start offset"))
        return Property(StartOffset);
    return get.Unknown();
}

void Fog::Save(Serializer& out) const
{
    Effect::Save(out);
    out.WriteField("Speed", Speed);
    out.WriteField("Vertical", Vertical);
    out.WriteField("StartOffset", StartOffset);
    out.WriteField("Offset", Offset);
}

void Fog::Load(Deserializer& in)
{
    Effect::Load(in);
    ReadSavedField(in, "Speed", "Number", Speed);
    ReadSavedField(in, "Vertical", "Bool", Vertical);
    ReadSavedField(in, "StartOffset", "Number", StartOffset);
    ReadSavedField(in, "Offset", "double", Offset);
}

void Fog::OnStart()
{
    Offset = StartOffset;
}

bool Fog::Update(double step)
{
    Offset = Offset + Speed * step;
    const Point size = Owner->OwnerSize();
    const double wrap = Vertical ? size.y : size.x;
    // An owner without that extent has nothing to wrap by (the remainder by 0 has no value): the
    // offset runs on unwrapped.
    if (wrap != 0.0)
        Offset = std::fmod(Offset, wrap);
    Point& uv = Owner->OwnerDrawingGroup().UVOffset;
    (Vertical ? uv.y : uv.x) = float(Offset);
    return true;
}

} // namespace QOR
