#include "Effects/Effect.h"

#include "Effects/Flicker.h"
#include "Effects/Fog.h"
#include "Effects/Interpolator.h"
#include "Effects/RotatedAround.h"
#include "Effects/Shake.h"
#include "Effects/SlideTo.h"
#include "Effects/SoundFade.h"
#include "Effects/Waver.h"
#include "Effects/ZoomTo.h"
#include "Foundation/Memory/SlotPool.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Serialization/Serializer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace QOR {

namespace {

// Effects are made and freed on the main thread only (scripts, loading), as the pool requires.
constinit ClassSlots effectSlots(alignof(Effect));

static_assert(std::max({alignof(Waver), alignof(Interpolator), alignof(SoundFade), alignof(Fog), alignof(Shake),
                  alignof(SlideTo), alignof(ZoomTo), alignof(RotatedAround), alignof(Flicker)}) <= alignof(Effect),
    "the effects' pool aligns its blocks as the base class");

} // namespace

void* Effect::operator new(size_t size)
{
    return effectSlots.Allocate(size);
}

void Effect::operator delete(void* block, size_t size)
{
    effectSlots.Free(block, size);
}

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
    if (!typeName)
        typeName = "";
    const auto is = [typeName](const char* name) { return std::strcmp(typeName, name) == 0; };
    if (is("Waver"))
        return std::make_unique<Waver>();
    if (is("Interpolator"))
        return std::make_unique<Interpolator>();
    if (is("SoundFade"))
        return std::make_unique<SoundFade>();
    if (is("Fog"))
        return std::make_unique<Fog>();
    if (is("Shake"))
        return std::make_unique<Shake>();
    if (is("SlideTo"))
        return std::make_unique<SlideTo>();
    if (is("ZoomTo"))
        return std::make_unique<ZoomTo>();
    if (is("RotatedAround"))
        return std::make_unique<RotatedAround>();
    if (is("Flicker"))
        return std::make_unique<Flicker>();
    ReportWarning("Unrecognized effect type: `%s`", typeName);
    return nullptr;
}

bool Effect::CheckParameterType(const char* givenName, const Property& value, const char* displayName,
    int wantedKind)
{
    if (!givenName || !displayName || std::strcmp(givenName, displayName) != 0)
        return false;
    if (value.GetKind() == wantedKind)
        return true;
    ReportWarning("Effect parameter `%s` expected to have type %s, got type %s", displayName,
        Property::GetKindName(wantedKind), Property::GetKindName(value.GetKind()));
    return false;
}

void Effect::CheckInTime(double inTime) const
{
    if (inTime <= 0.0) {
        const std::string path = Owner ? Owner->OwnerPath() : std::string();
        ReportWarning("`In Time` value of effect `%s` is %g (in obj [%s])!", Name.c_str(), inTime, path.c_str());
    }
}

void Effect::Start()
{
    if (Started && Time >= 0.0)
        return;
    Started = true;
    Time = 0.0;
    OnStart();
    if (Started && !Paused && Owner && Update(0.0))
        Owner->MarkOwnerChanged();
}

void Effect::End()
{
    if (!Started)
        return;
    Started = false;
    Time = -1.0;
    if (Owner)
        Owner->QueueOwnerEvent("EffectEnd", Property(Name.c_str()));
    OnEnd();
}

} // namespace QOR
