#pragma once

#include "Foundation/Lua/Property.h"
#include "Foundation/Lua/ScriptCode.h"
#include "Foundation/Text/Symbol.h"

#include <vector>

namespace QOR {

class Object;

// One step of a sequence: a condition to wait for (a `TimeEvents` kind and its two arguments),
// then the code that runs when it holds.
struct SequencePoint {
    int Type = 0;
    Property Arg0;
    Property Arg1;
    ScriptCode Code;
};

// A scripted chain of steps an object owns. At most one sequence of an object runs (the object's
// current sequence), driven by the object's per-frame update.
struct Sequence {
    Symbol Name;
    std::vector<SequencePoint> Points;
    int NextPoint = -1;       // the awaited point; -1 while not running
    Object* Owner = nullptr;  // not owned: the object that holds this sequence
    bool BlockInputDuring = false;
    double SequenceTime = 0.0;
    double PointTime = 0.0;

    bool IsRunning() const { return NextPoint != -1; }

    // The per-frame step of a running sequence: its times grow by `step` and the awaited point is
    // taken when its condition holds. Point code runs scripts, which may destroy the owner: the
    // caller holds a WeakRef across the call. The sequences' own code fills this in; until then a
    // sequence waits where it stands.
    void Update(double step);
};

} // namespace QOR
