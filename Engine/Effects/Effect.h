#pragma once

// The effects module: the nine timed effects an object runs on itself (Waver, Interpolator,
// SoundFade, Fog, Shake, SlideTo, ZoomTo, RotatedAround, Flicker), their curves and parameter
// tables, and what they reach: their owner through EffectOwner, which Object implements, and the
// running game's sounds through NamedSounds. Main thread only.

#include "Effects/EffectOwner.h"
#include "Foundation/Lua/Property.h"
#include "Foundation/Text/Symbol.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace QOR {

class Serializer;
using Deserializer = Serializer;

// A small timed behaviour an object runs on itself (a wave, a slide, a fade of a sound...). The
// object owns its effects in a list, advances the started ones every frame, and deletes them with
// itself. An effect tells its owner it is over by the queued event "EffectEnd".
//
// States: idle (not Started, Time < 0); waiting to start (Started, Time < 0: read from a file, or
// started while the owner was inactive; the owner's activation starts it); running (Started,
// Time >= 0). Paused only stops the owner's updates.
class Effect {
public:
    Effect() = default;
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    // Effects come from a pool of their own, so that an object's effects, and the next object's, lie
    // side by side for the owners' frame loop (see AdvanceEffects). The virtual destructor hands
    // the delete the size of the kind being deleted. No kind is aligned wider than a pointer.
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size);

    // --- virtual operations, in slot order -----------------------------------------------------
    virtual ~Effect();
    virtual void Pause() { Paused = true; }
    virtual void Resume() { Paused = false; }
    // Parameters by the display names scripts use; each kind has its own table of them.
    virtual void SetParameter(const char* displayName, const Property& value) = 0;
    virtual Property GetParameter(const char* displayName) = 0;
    // The saved type name ("Waver", "Shake"...), which the factory takes back.
    virtual const char* GetTypeName() const { return ""; }
    // The saved fields: the common "Name", "Started", "Paused" and "Time", then the kind's own.
    virtual void Save(Serializer& out) const;
    virtual void Load(Deserializer& in);
    virtual void OnStart() {}
    virtual void OnEnd() {}
    // Advances one frame; Time still holds the time before this step. True when the owner changed.
    virtual bool Update(double step) = 0;

    // A new effect of a saved type name ("Waver", "Interpolator", "SoundFade", "Fog", "Shake",
    // "SlideTo", "ZoomTo", "RotatedAround", "Flicker"; case counts) with its kind's defaults; any
    // other name warns "Unrecognized effect type: `%s`" and gives null.
    static std::unique_ptr<Effect> Create(const char* typeName);

    // Whether a parameter set by `givenName` is the one called `displayName` and `value` has the
    // kind it wants (a Property kind). Same name, other kind: warns "Effect parameter `%s` expected
    // to have type %s, got type %s" and answers false; another name: false without a word.
    static bool CheckParameterType(const char* givenName, const Property& value, const char* displayName,
        int wantedKind);

    // Starts a stopped effect: Started, Time 0, OnStart, then the first frame at once (step 0)
    // when it is not paused and has an owner. A running effect is left alone.
    void Start();
    // Ends a started effect: idle again, "EffectEnd" with the name queued on the owner, OnEnd.
    void End();
    // One frame as the owner drives it: a started, unpaused, owned effect updates with `step`, then
    // its Time grows by the step. An effect that ended in that update stays idle (Time -1): the
    // step after its end changes nothing. True when the owner changed.
    bool Advance(double step) { return Runs() && Stepped(Update(step), step); }
    // The same for a caller that knows the effect is a `Kind`: its update is called directly.
    template <class Kind> bool AdvanceAs(double step)
    {
        return Runs() && Stepped(static_cast<Kind&>(*this).Kind::Update(step), step);
    }

    // The kinds the owners' frame loop calls directly (see AdvanceEffects); the others are None.
    enum class DirectKind : uint8_t { None, Interpolator };
    DirectKind GetDirectKind() const { return directKind_; }

    // The forms the tagged-text writer and reader call.
    void Serialize(Serializer& out) const { Save(out); }
    void Deserialize(Deserializer& in) { Load(in); }

    // The two flags last: a kind's 4-byte fields, declared first, fill the padding after them, which
    // keeps the Interpolator in 72 bytes rather than 80 (the frame loop streams through them).
    EffectOwner* Owner = nullptr; // not owned: the owner owns the effect and outlives it
    double Time = -1.0;           // seconds since the start; negative when not running
    Symbol Name;                  // the effect's name within its owner
    bool Paused = false;
    bool Started = false;

protected:
    // For a kind the frame loop calls directly; it must be final, so that no other kind passes
    // for it.
    explicit Effect(DirectKind kind) : directKind_(kind) {}

    // For the kinds whose start needs a duration: an In time of 0 or less warns, and the effect runs
    // anyway (each kind says what it then writes).
    void CheckInTime(double inTime) const;

private:
    // Advance's two halves: whether the effect runs this frame, and its time after the update.
    bool Runs() const { return Started && !Paused && Owner != nullptr; }
    bool Stepped(bool changed, double step)
    {
        if (Started)
            Time += step;
        return changed;
    }

    // After the two flags, in the padding that follows them.
    DirectKind directKind_ = DirectKind::None;
};

} // namespace QOR
