/*
 * Drives a sequence through its points and reads and writes its saved form. Start resets the times
 * and raises "SequencePoint" for the first point; each frame Update adds the step and calls
 * Advance once the awaited point's condition holds. Advance runs the point's code and then awaits
 * the next point, or calls Finish after the last one. Scripts run in between can delete or replace
 * the sequence, so each one is bracketed by a Place taken beforehand and checked afterwards, and
 * the run number is bumped whenever a script or a reader restarts the sequence.
 */
#include "Objects/Sequence.h"

#include "Foundation/Lua/LuaHost.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Serialization/Serializer.h"
#include "Objects/GameHost.h"
#include "Objects/Object.h"
#include "Objects/Scene.h"
#include "Records/CompiledCode.h"
#include "Records/SavedFields.h"

#include <cmath>

namespace QOR {
namespace {

// Runs are numbered for the whole program, so a sequence read anew never takes over the number
// of the one it replaced. Main thread only.
uint64_t NewRun()
{
    // Counts up from 1 and never gives a number twice, so a Place matches only the run it was
    // taken in.
    static uint64_t last = 0;
    return ++last;
}

void BlockInput()
{
    if (GameHost* game = CurrentGameHost())
        game->BlockInput();
}

void UnblockInput()
{
    if (GameHost* game = CurrentGameHost())
        game->UnblockInput();
}

bool GameIsRunning(const GameHost& game)
{
    // Only the root scene's pause state decides this; waits that use it hold while the Game is
    // paused.
    return game.GetRootScene().GetPaused() == PauseType::NoPause;
}

// A timer number from a point's argument: a number rounded to the nearest whole, 0 to 7.
bool TimerIndex(const Property& argument, int& index)
{
    if (argument.GetKind() != Property::kNumber)
        return false;
    const double rounded = std::nearbyint(argument.GetNumber());
    // Written negated so that NaN fails as well; 7.4 rounds to 7, while 7.6 rounds to 8, past the
    // last timer, and is refused.
    if (!(rounded >= 0.0 && rounded < Scriptable::kTimerCount))
        return false;
    index = int(rounded);
    return true;
}

} // namespace

// Each sequence, including a copy, starts with a run of its own.
Sequence::Sequence() : run_(NewRun()) {}

Sequence::Place Sequence::Here() const
{
    Place place;
    place.run = run_;
    // Without an owner no script can reach the sequence, so the Place keeps the pointer itself.
    if (!Owner) {
        place.sequence = const_cast<Sequence*>(this);
        return place;
    }
    place.owner = Owner;
    const std::vector<Sequence>& list = Owner->GetSequences();
    // A sequence outside its owner's list (a copy) cannot be found again once a script has run.
    place.index = this >= list.data() && this < list.data() + list.size() ? size_t(this - list.data()) : list.size();
    return place;
}

Sequence* Sequence::Place::Get() const
{
    Sequence* found = sequence;
    if (!found) {
        Object* object = owner.Get();
        if (!object || index >= object->GetSequences().size())
            return nullptr;
        found = &object->MutableSequences()[index];
    }
    // The slot may now hold another sequence, or this one restarted, stopped or advanced from
    // outside; either way the run differs.
    return found->run_ == run ? found : nullptr;
}

// --- running -----------------------------------------------------------------------------------------

void Sequence::Start()
{
    if (BlockInputDuring) {
        // Gives back a running blocking sequence's own block first, so a restart leaves exactly
        // one block held.
        if (IsRunning())
            UnblockInput();
        BlockInput();
    }
    NextPoint = 0;
    SequenceTime = 0.0;
    PointTime = 0.0;
    // A new run makes any Advance still on the stack for the old run stop once its script returns.
    run_ = NewRun();
    takingPoint_ = false;
    advancesAsked_ = 0;
    if (Points.empty()) {
        // NextPoint is already 0, so Finish counts the sequence as running and gives back the
        // block just taken.
        Finish();
        return;
    }
    // Taken before the event runs, because its handler may delete or replace this sequence.
    const Place here = Here();
    RaisePointEvent(Points[0].Type);
    Sequence* self = here.Get();
    if (self && self->Points[0].Type == TimeEvents::Immediate)
        self->Advance();
}

void Sequence::Stop()
{
    if (BlockInputDuring && IsRunning())
        UnblockInput();
    NextPoint = -1;
    // An Advance still in progress finds a different run and stops, so the stop is not undone.
    run_ = NewRun();
    takingPoint_ = false;
    advancesAsked_ = 0;
}

void Sequence::AdvanceOnRequest()
{
    if (!IsRunning())
        return;
    if (takingPoint_) {
        // The point's own code is running; the Advance loop takes this step after that code
        // returns.
        ++advancesAsked_;
        return;
    }
    // An advance asked from outside the point's code, such as from a "SequencePoint" handler, also
    // ends any Advance still in progress.
    run_ = NewRun();
    Advance();
}

void Sequence::Advance()
{
    // Advances asked during a point's code are taken by looping rather than by recursion; `self`
    // is re-found after each script.
    for (Sequence* self = this;;) {
        if (size_t(self->NextPoint) >= self->Points.size()) {
            // Nothing to take: a damaged record, or a list emptied under a running sequence.
            if (self->IsRunning())
                self->Finish();
            return;
        }
        self->PointTime = 0.0;
        const Place here = self->Here();
        self->takingPoint_ = true;
        self->RunPointCode(self->Points[size_t(self->NextPoint)].Code);
        // The code may have deleted or restarted the sequence; in that case nothing here touches
        // it again.
        if (!(self = here.Get()))
            return;
        self->takingPoint_ = false;
        ++self->NextPoint;
        if (size_t(self->NextPoint) >= self->Points.size()) {
            self->Finish();
            return;
        }
        self->RaisePointEvent(self->Points[size_t(self->NextPoint)].Type);
        // Each pass takes one asked advance: with two asked, the point's code and the next two
        // points follow.
        if (!(self = here.Get()) || self->advancesAsked_ == 0)
            return;
        --self->advancesAsked_;
    }
}

void Sequence::Finish()
{
    if (BlockInputDuring && IsRunning())
        UnblockInput();
    NextPoint = -1;
    takingPoint_ = false;
    advancesAsked_ = 0;
    if (Owner)
        Owner->CallEvent("SequenceEnd", Property(Name.c_str()));
}

void Sequence::Update(double step)
{
    if (!IsRunning())
        return;
    // Growing times change what is saved, so the owner is marked as changed every frame.
    SequenceTime += step;
    PointTime += step;
    if (Owner)
        Owner->SetDirty();
    // A running sequence without the awaited point has nothing to wait for: it ends as after its
    // last point.
    if (size_t(NextPoint) >= Points.size()) {
        Finish();
        return;
    }
    if (ConditionHolds(Points[size_t(NextPoint)]))
        Advance();
}

bool Sequence::ConditionHolds(const SequencePoint& point) const
{
    // The object a point waits on is held by the argument as a weak reference: one that has died,
    // or an argument that names none, has nothing left to wait for.
    const auto waitedOn = [&]() -> Scriptable* {
        Scriptable* object = point.Arg0.GetObject();
        if (!object)
            ReportWarning("Sequence `%s` of [%s] waits on an object that does not exist; the wait ends",
                Name.c_str(), Owner ? Owner->GetPath().c_str() : "");
        return object;
    };
    switch (point.Type) {
    case TimeEvents::Immediate:
        return true;
    case TimeEvents::Time:
        // With Arg0 at 2.5 and steps of 1, the third frame brings PointTime to 3 and the point is
        // taken.
        return PointTime >= point.Arg0.GetNumber();
    case TimeEvents::AnimationEnd: {
        const auto* object = dynamic_cast<const Object*>(waitedOn());
        const Graphic* animations = object ? object->GetGraphic(GraphicTypes::AnimationList) : nullptr;
        // An object without an animation list counts as having ended its animation.
        return !animations || animations->IsCurrentAnimationOver();
    }
    case TimeEvents::EffectEnd: {
        const auto* object = dynamic_cast<const Object*>(waitedOn());
        const Effect* effect = object ? object->FindEffect(point.Arg1.GetText().c_str()) : nullptr;
        return !effect || !effect->Started;
    }
    case TimeEvents::FadeEnd: {
        const auto* object = dynamic_cast<const Object*>(waitedOn());
        return !object || !object->IsFading();
    }
    case TimeEvents::SoundEnd: {
        GameHost* game = CurrentGameHost();
        // With no Game the wait ends, while a paused Game keeps it waiting.
        return !game || (GameIsRunning(*game) && !game->IsSoundPlaying(point.Arg0.GetText().c_str()));
    }
    case TimeEvents::UserInput: {
        GameHost* game = CurrentGameHost();
        return game && GameIsRunning(*game) && game->ButtonWentDown();
    }
    case TimeEvents::TimerEnd: {
        const Scriptable* object = waitedOn();
        if (!object)
            return true;
        int index = 0;
        if (!TimerIndex(point.Arg1, index)) {
            ReportWarning("Sequence `%s` of [%s] waits for timer %s, which does not exist (timers are 0 to 7); "
                          "the wait ends",
                Name.c_str(), Owner ? Owner->GetPath().c_str() : "", point.Arg1.ToString().c_str());
            return true;
        }
        // Negated so that a NaN timer also ends the wait; any value of 0 or less counts as run
        // out.
        return !(object->GetTimer(index) > 0.0);
    }
    default:
        // Pause, and any kind no table names: only an advance moves on.
        return false;
    }
}

void Sequence::RunPointCode(const ScriptCode& code) const
{
    LuaHost& host = MainLuaHost();
    lua_State* state = host.State();
    if (!state)
        return;
    // The chunk is copied into Lua before the call, so the point may go away while its code runs.
    const int top = lua_gettop(state);
    host.RunScriptCode(static_cast<Scriptable*>(Owner), code);
    lua_settop(state, top);
}

void Sequence::RaisePointEvent(int type) const
{
    if (Owner)
        Owner->ExecuteEvent("SequencePoint", Property(double(type)));
}

// --- saved forms ------------------------------------------------------------------------------------

void WriteSequencePoint(Serializer& out, const SequencePoint& point)
{
    out.WriteRaw("<Point>");
    out.WriteField("Type", point.Type);
    out.BeginFieldWrite("Arg0");
    out.WriteProperty(point.Arg0);
    out.EndFieldWrite();
    out.BeginFieldWrite("Arg1");
    out.WriteProperty(point.Arg1);
    out.EndFieldWrite();
    WriteScriptCode(out, point.Code);
    out.WriteRaw("</>");
}

bool ReadSequencePoint(Deserializer& in, SequencePoint& point)
{
    // A missing field keeps the value the point already had.
    ReadSavedField(in, "Type", "int", point.Type);
    if (in.BeginField("Arg0", "Property")) {
        in.ReadProperty(point.Arg0);
        in.EndField();
    }
    if (in.BeginField("Arg1", "Property")) {
        in.ReadProperty(point.Arg1);
        in.EndField();
    }
    // The arguments are read before the code, so a point whose code is refused keeps its
    // condition.
    return ReadScriptCode(in, point.Code);
}

void WriteSequence(Serializer& out, const Sequence& sequence)
{
    out.WriteRaw("<Sequence>");
    out.WriteField("Name", sequence.Name.c_str());
    out.BeginFieldWrite("Points");
    out.WriteList(sequence.Points, WriteSequencePoint);
    out.EndFieldWrite();
    out.WriteField("NextPoint", sequence.NextPoint);
    out.WriteField("PointTime", sequence.PointTime);
    out.WriteField("SequenceTime", sequence.SequenceTime);
    out.WriteField("BlockInputDuring", sequence.BlockInputDuring);
    out.WriteRaw("</>");
}

unsigned ReadSequence(Deserializer& in, Sequence& sequence)
{
    unsigned refused = 0;
    static constexpr const char* kPointsType = "eastl::vector<SequencePoint>";
    // Whatever was running is replaced by what the record says.
    sequence.run_ = NewRun();
    sequence.takingPoint_ = false;
    sequence.advancesAsked_ = 0;
    std::string name;
    if (ReadSavedField(in, "Name", "Symbol", name))
        sequence.Name = Symbol::Intern(name);
    if (in.BeginField("Points", kPointsType)) {
        in.ReadList(sequence.Points, [&refused](Deserializer& s, SequencePoint& point) {
            refused += ReadSequencePoint(s, point) ? 0 : 1;
        });
        in.EndField();
    } else if (in.BeginElement("Points", kPointsType)) {
        // Written empty: the record has no points, whatever the sequence held before.
        sequence.Points.clear();
        in.EndElement();
    }
    ReadSavedField(in, "NextPoint", "int", sequence.NextPoint);
    ReadSavedField(in, "PointTime", "Number", sequence.PointTime);
    ReadSavedField(in, "SequenceTime", "Number", sequence.SequenceTime);
    ReadSavedField(in, "BlockInputDuring", "bool", sequence.BlockInputDuring);
    // With 3 points, a NextPoint of 3 or of -2 is stopped, while -1 (not running) and 0 to 2 are
    // kept.
    if (sequence.NextPoint < -1 || (sequence.NextPoint >= 0 && size_t(sequence.NextPoint) >= sequence.Points.size())) {
        ReportWarning("Sequence `%s` awaits point %i but has %u points; it is stopped", sequence.Name.c_str(),
            sequence.NextPoint, unsigned(sequence.Points.size()));
        sequence.NextPoint = -1;
    }
    return refused;
}

} // namespace QOR
