#pragma once

#include "Foundation/Lifetime/Typeable.h"
#include "Foundation/Lua/Property.h"
#include "Foundation/Lua/ScriptCode.h"
#include "Foundation/Text/Symbol.h"

#include <cstdint>
#include <vector>

namespace QOR {

class Object;
class Serializer;
using Deserializer = Serializer;

// What a sequence point waits for; the numbers are saved and are the script enumeration TimeEvents.
struct TimeEvents {
    enum : int {
        Immediate = 0,    // nothing
        Time = 1,         // PointTime reaches Arg0 seconds
        AnimationEnd = 2, // the current animation of the object Arg0 has ended (or it has none)
        EffectEnd = 3,    // the effect named Arg1 of the object Arg0 is not started (or missing)
        FadeEnd = 4,      // the object Arg0 is not fading
        SoundEnd = 5,     // the Game is not paused and its sound named Arg0 does not play
        UserInput = 6,    // the Game is not paused and a mouse button went down this frame
        TimerEnd = 7,     // timer Arg1 (0 to 7) of the object Arg0 has run out
        Pause = 8,        // only AdvanceSequence moves on
    };
};

// One step of a sequence: a condition to wait for (a TimeEvents kind and its two arguments), then
// the code that runs when it holds. The code is called with the owner and nil.
struct SequencePoint {
    int Type = TimeEvents::Immediate;
    Property Arg0;
    Property Arg1;
    ScriptCode Code;
};

// A scripted chain of steps an object owns. At most one sequence of an object runs (the object's
// current sequence), driven by the object's per-frame update; a blocking one holds the Game's
// mouse input while it runs. The owner raises "SequencePoint" (at once, with the awaited point's
// type) each time a point becomes the awaited one, and "SequenceEnd" (queued, with the name) when
// the last point's code has run.
//
// Scripts run inside Start, Advance and Update (the points' code and "SequencePoint"), and may
// destroy the owner, replace its sequences, or start, stop, restart or advance this sequence from
// there. Each start, stop or outside advance begins a new run; after a script returns, the
// sequence finds itself again through its owner and goes on only when it is still the same run,
// so it never touches a step that was freed or replaced, nor undoes what the script did.
class Sequence {
public:
    Sequence();

    Symbol Name;
    std::vector<SequencePoint> Points;
    int NextPoint = -1;      // the awaited point; -1 while not running
    Object* Owner = nullptr; // not owned: the object whose list holds this sequence
    bool BlockInputDuring = false;
    double SequenceTime = 0.0;
    double PointTime = 0.0;

    bool IsRunning() const { return NextPoint != -1; }

    // From the first point: a blocking sequence blocks input (once: a running one gives back its
    // block first), "SequencePoint" runs, and an Immediate first point is taken at once. A
    // sequence without points has nothing to wait for and ends at once.
    void Start();
    // Leaves the run without "SequenceEnd", giving back the input block a running blocking
    // sequence holds.
    void Stop();
    // The owner's AdvanceSequence: the awaited point is taken as if its condition held. Asked by
    // that point's own code while it runs, the advance waits until the code is done and then takes
    // the next point.
    void AdvanceOnRequest();
    // The per-frame step: the times grow by `step` and the awaited point is taken when its
    // condition holds.
    void Update(double step);

private:
    // Where this sequence stands while a script runs: its owner, its place in the owner's list and
    // its run. Get() gives the sequence only while all three still hold.
    struct Place {
        Sequence* sequence = nullptr; // for a sequence without owner, which no script can reach
        WeakRef<Object> owner;
        size_t index = 0;
        uint64_t run = 0;
        Sequence* Get() const;
    };
    Place Here() const;

    // Takes the awaited point: PointTime 0, its code, then the next point is awaited or the
    // sequence ends; once more for each advance its code asked for.
    void Advance();
    // After the last point: input given back, not running, "SequenceEnd" queued.
    void Finish();
    bool ConditionHolds(const SequencePoint& point) const;
    void RunPointCode(const ScriptCode& code) const;
    void RaisePointEvent(int type) const;

    friend unsigned ReadSequence(Deserializer& in, Sequence& sequence);

    uint64_t run_;           // not saved: which run this is
    bool takingPoint_ = false; // the awaited point's code is running
    int advancesAsked_ = 0;  // advances its code asked for, taken after it
};

// Saved forms: the element "Sequence" with "Name", "Points", "NextPoint", "PointTime",
// "SequenceTime" and "BlockInputDuring"; a point is the element "Point" with "Type", "Arg0",
// "Arg1" and "Code". Readers start with the cursor on the element; a missing field keeps its
// value, and an awaited point the sequence does not have stops it (with a warning).
void WriteSequence(Serializer& out, const Sequence& sequence);
// Returns how many points' code was refused as another installation's (see ReadScriptCode); those
// points run no code.
unsigned ReadSequence(Deserializer& in, Sequence& sequence);
void WriteSequencePoint(Serializer& out, const SequencePoint& point);
// False when the point's code was refused as another installation's.
bool ReadSequencePoint(Deserializer& in, SequencePoint& point);

} // namespace QOR
