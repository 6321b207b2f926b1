#include "Effects/SoundFade.h"

#include "Effects/EffectParameters.h"
#include "Effects/NamedSounds.h"
#include "Foundation/Serialization/Serializer.h"
#include "Records/SavedFields.h"

namespace QOR {

void SoundFade::SetParameter(const char* displayName, const Property& value)
{
    const EffectParameterWrite set(*this, displayName, value);
    set.Number("Start volume", StartValue) || set.Number("End volume", EndValue) || set.Number("In time", InTime) ||
        set.Text("Sound name", SoundName) || set.Choice("At end", AtEnd, kAtEndNames) ||
        set.Choice("Interpolation", InterpolationFunction, kInterpolationDisplayNames) || set.Unknown();
}

Property SoundFade::GetParameter(const char* displayName)
{
    const EffectParameterRead get(*this, displayName);
    if (get.Is("Start volume"))
        return Property(StartValue);
    if (get.Is("End volume"))
        return Property(EndValue);
    if (get.Is("In time"))
        return Property(InTime);
    if (get.Is("Sound name"))
        return Property(SoundName);
    if (get.Is("At end"))
        return Property(AtEnd);
    if (get.Is("Interpolation"))
        return Property(InterpolationFunction);
    return get.Unknown();
}

void SoundFade::Save(Serializer& out) const
{
    Effect::Save(out);
    out.WriteField("StartValue", StartValue);
    out.WriteField("EndValue", EndValue);
    out.WriteField("InTime", InTime);
    out.WriteField("SoundName", SoundName);
    out.WriteField("AtEnd", AtEnd);
    out.WriteField("InterpolationFunction", InterpolationFunction);
}

void SoundFade::Load(Deserializer& in)
{
    Effect::Load(in);
    ReadSavedField(in, "StartValue", "Number", StartValue);
    ReadSavedField(in, "EndValue", "Number", EndValue);
    ReadSavedField(in, "InTime", "Number", InTime);
    ReadSavedField(in, "SoundName", "String", SoundName);
    ReadSavedField(in, "AtEnd", "int", AtEnd);
    ReadSavedField(in, "InterpolationFunction", "int", InterpolationFunction);
}

void SoundFade::OnStart()
{
    CheckInTime(InTime);
}

bool SoundFade::Update(double)
{
    const InterpolatedRunStep step = StepInterpolatedRun(StartValue, EndValue, InTime, AtEnd, InterpolationFunction, Time);
    SetVolume(step.value);
    if (step.ends)
        End();
    // Also when it stops: the effect's own state changed, and the owner's save must keep it.
    return true;
}

void SoundFade::SetVolume(double volume) const
{
    // A volume below 0 tells the sound to take its default volume: a curve that overshoots past a
    // silent end would make the sound jump back up. The fade stops at silence instead.
    const float clamped = volume > 0.0 ? float(volume) : 0.0f;
    if (NamedSounds* sounds = CurrentNamedSounds())
        sounds->SetSoundVolume(SoundName.c_str(), clamped);
}

} // namespace QOR
