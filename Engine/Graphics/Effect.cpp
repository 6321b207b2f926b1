#include "Graphics/Effect.h"

#include "Foundation/Report/Report.h"
#include "Foundation/Serialization/Serializer.h"
#include "Objects/Object.h"

namespace QOR {

Effect::~Effect() = default;

void Effect::Save(Serializer& out) const
{
    out.WriteField("Name", Name.c_str());
    out.WriteField("Started", Started);
    out.WriteField("Paused", Paused);
    out.WriteField("Time", Time);
}

void Effect::Load(Deserializer& in)
{
    if (in.BeginField("Name", "Symbol")) {
        Name = Symbol::Intern(in.ReadText());
        in.EndField();
    }
    if (in.BeginField("Started", "bool")) {
        Started = in.ReadBool();
        in.EndField();
    }
    if (in.BeginField("Paused", "bool")) {
        Paused = in.ReadBool();
        in.EndField();
    }
    if (in.BeginField("Time", "double")) {
        Time = in.ReadDouble();
        in.EndField();
    }
}

std::unique_ptr<Effect> Effect::Create(const char* typeName)
{
    // The nine kinds join here, each by its exact saved name, when their classes land: "Waver",
    // "Interpolator", "SoundFade", "Fog", "Shake", "SlideTo", "ZoomTo", "RotatedAround", "Flicker".
    ReportWarning("Unrecognized effect type: `%s`", typeName ? typeName : "");
    return nullptr;
}

void Effect::Start()
{
    if (Started && Time >= 0.0)
        return;
    Started = true;
    Time = 0.0;
    OnStart();
    if (Started && !Paused && Owner && Update(0.0))
        Owner->SetDirty();
}

void Effect::End()
{
    if (!Started)
        return;
    Started = false;
    Time = -1.0;
    if (Owner)
        Owner->CallEvent("EffectEnd", Property(Name.c_str()));
    OnEnd();
}

} // namespace QOR
