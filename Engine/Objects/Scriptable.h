#pragma once

#include "Foundation/Lifetime/Typeable.h"
#include "Foundation/Lua/Property.h"
#include "Foundation/Lua/PropertyList.h"
#include "Foundation/Text/Symbol.h"
#include "Graphics/ParticleLinks.h"
#include "Graphics/ParticlePool.h"
#include "Objects/Events.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct lua_State;

namespace QOR {

class Serializer;
using Deserializer = Serializer;

// The common base of everything scripts address by path: objects, scenes and the Game. Scripts
// hold one as a light userdata of its address. Main thread only, like all game logic.
class Scriptable : public Typeable, public ParticleTarget {
public:
    static constexpr int kTimerCount = 8;
    static constexpr uint32_t kTypeCode = MakeTypeCode("SCRI");

    Scriptable();
    Scriptable(const Scriptable&) = delete;
    Scriptable& operator=(const Scriptable&) = delete;

    // --- virtual operations, in slot order -----------------------------------------------------
    uint32_t GetTypeableType() const override { return kTypeCode; }
    ~Scriptable() override;
    // Runs the queued events, then "Update" with the time step. Timers are counted down by the
    // subclasses' updates (UpdateTimers), not here. A handler may destroy this object: the loop
    // then stops at once, and callers that go on after Update hold a WeakRef to notice.
    virtual void Update(double timeStep);
    virtual std::string GetPath() const = 0;
    virtual bool IsDirty() const { return dirty_; }
    // The saved record; each class writes and reads its own vocabulary, starting with these fields
    // (ScriptableRecord.cpp). Reading clears the dirty flag; writing leaves it to the save, which
    // clears it once the file is written.
    //
    // Reading resets the common fields first, with one exception: a record without "Name" keeps the
    // name the object had, rather than leaving it empty. This holds for every object, also one that
    // is in no scene (made by the registry for a reference, or taken out of its scene): the name is
    // what its path, and so every saved reference to it, is built from, and an unnamed object could
    // no longer be found by the path it was saved under.
    virtual void Serialize(Serializer& out);
    virtual void Deserialize(Serializer& in);

    // --- registry ----------------------------------------------------------------------------------
    // The object registered under exactly `path`; never creates. The empty path gives null.
    static Scriptable* FindByPath(const char* path);
    // The registered object, or a new one made by the path's form and registered: "/" a Game, a
    // path ending in "/" a Scene, any other an Object. The empty path gives null. A new object is
    // held by the registry until an owner takes it (ObjectRegistry::ReleaseUnowned).
    static Scriptable* GetOrCreate(const char* path);

    // --- plain state -----------------------------------------------------------------------------
    const std::string& GetName() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    Symbol GetType() const { return type_; }
    // Where the type is kept: a pass over many objects asks for its memory ahead of reading it.
    const Symbol* GetTypeAddress() const { return &type_; }
    void SetType(Symbol type) { type_ = type; }
    uint64_t GetFlags() const { return flags_; }
    void SetFlags(uint64_t flags) { flags_ = flags; }
    bool GetFlag(int bit) const { return bit >= 0 && bit < 64 && ((flags_ >> bit) & 1u); }
    void SetFlag(int bit, bool value);
    void SetDirty() { dirty_ = true; }
    // The path the registry knows this object by; empty when it is not registered.
    const std::string& GetRegisteredPath() const { return registeredPath_; }
    void ClearDirty() { dirty_ = false; }

    // The object whose handlers this one inherits. A class that is this object, or whose own
    // class chain reaches it, would make every handler search circle: it is refused with a
    // warning and the class stays as it was. Returns whether the class was set. A class object
    // that is destroyed leaves its instances without a class (null), never with a dangling one.
    Scriptable* GetClass() const { return class_.Get(); }
    bool SetClass(Scriptable* classObject);

    // --- timers --------------------------------------------------------------------------------------
    double GetTimer(int index) const;
    // A value that is not a number is stored as 0 (not running), like the values below 0 that
    // never run.
    void SetTimer(int index, double seconds);
    // Counts the running timers down; each that runs out queues "Timer" with its index. Most
    // objects run none: once a pass over the eight values has found that out, the flag answers
    // until a timer is written again.
    void UpdateTimers(double timeStep)
    {
        if (timersIdle_)
            return;
        bool running = false;
        for (double timer : timers_)
            running |= timer > 0.0;
        if (running)
            CountTimersDown(timeStep);
        else
            timersIdle_ = true;
    }

    // --- properties ----------------------------------------------------------------------------------
    Property* FindProperty(const char* name) { return properties_.Find(name); }
    // Never null: an absent name gives the shared null value.
    const Property& GetProperty(const char* name) const;
    // Marks dirty; a null value removes the entry. Every set that reaches an entry (added,
    // assigned or removed) runs "PropertyChanged" at once with the name.
    void SetProperty(const char* name, const Property& value);
    void SetTrue(const char* name) { SetProperty(name, Property(true)); }
    void SetFalse(const char* name) { SetProperty(name, Property(false)); }
    void SwapTrueFalse(const char* name);
    bool RemoveProperty(const char* name);
    const PropertyList& GetPropertyList() const { return properties_; }
    PropertyList& MutablePropertyList() { return properties_; }

    // --- handlers --------------------------------------------------------------------------------------
    // Own handlers in order, then the class's, the class's class and so on; the first match wins.
    // Asked every frame of every object ("Update", "BeginDraw", "EndDraw"): an object without
    // handlers and without a class answers at once.
    const EventHandler* FindEventHandler(const char* name) const
    {
        if (!MayHaveHandlers())
            return nullptr;
        return FindEventHandler(name, nullptr);
    }
    // False when no event can find a handler: none of its own and no class.
    bool MayHaveHandlers() const { return !handlers_.empty() || class_.IsSet(); }
    // The same, also telling which object of the chain holds the handler.
    const EventHandler* FindEventHandler(const char* name, const Scriptable** holder) const;
    bool HasEventHandler(const char* name) const { return FindEventHandler(name) != nullptr; }
    // Refused with a warning when a handler for the name exists already, own or inherited.
    bool AddEventHandlerCompiled(const char* name, const ScriptCode& code);
    // Compiles "-- <name> : On<event>\n" + source; the source is a chunk returning the function.
    bool AddEventHandler(const char* name, const std::string& source);
    const std::vector<EventHandler>& GetEventHandlers() const { return handlers_; }
    std::vector<EventHandler>& MutableEventHandlers()
    {
        ForgetQuietness();
        return handlers_;
    }

    // --- events -----------------------------------------------------------------------------------------
    // Queued for the next update, whether or not a handler exists; returns the entry's index.
    int CallEvent(const char* name, const Property& argument);
    // CallEvent for a name already interned, taking the argument over.
    int QueueEvent(Symbol name, Property&& argument);
    // Queued only when a handler exists; otherwise -1.
    int CallEventIfPresent(const char* name, const Property& argument);
    // Runs `owner`'s handler for `name` at once with this object as self. Always false.
    bool ExecuteEvent(Scriptable* owner, const char* name, const Property& argument);
    bool ExecuteEvent(const char* name, const Property& argument) { return ExecuteEvent(this, name, argument); }
    // ExecuteEvent for a caller that has just found the handler: the lookup is not made again.
    bool ExecuteFoundEvent(Scriptable* owner, const char* name, const Property& argument);
    // Runs the handler at once and reads its last result: a boolean answers, nil or nothing gives
    // the default, anything else warns and gives the default; no handler gives the default.
    bool ExecuteQuestionEvent(const char* name, const Property& argument, bool defaultAnswer);
    const std::vector<EventCall>& GetReceivedEvents() const { return receivedEvents_; }
    std::vector<EventCall>& MutableReceivedEvents() { return receivedEvents_; }

    // Runs `owner`'s handler for `name` on `state` with this object as self. Returns false when
    // there is no handler or the call failed; otherwise true with the handler's results on the
    // stack above the top it found, for the caller to read and remove.
    bool RunEventHandler(lua_State* state, Scriptable* owner, const char* name, const Property& argument);

    // --- particles ---------------------------------------------------------------------------------------
    // The live particles emitted into this object. Its owner advances, draws and empties them.
    void UpdateParticles(double timeStep) { particles_.Update(timeStep); }
    void DrawParticles(Point offset, float alpha) { particles_.Draw(offset, alpha); }
    void ClearParticles() { particles_.Clear(); }
    const ParticlePool& GetParticles() const { return particles_; }
    ParticlePool& MutableParticles() { return particles_; }
    // As an emitter sees it; a scriptable's particles do not follow a placement (an object's may).
    ParticlePool& TargetParticles() override { return particles_; }
    bool TargetPlacesParticles() const override { return false; }

    // Whether a global event reaches this object now: an Object when its scene is active, a Scene
    // (and the Game) when it is active itself.
    bool IsActiveForGlobalEvents() const;

protected:
    // What a subclass found when it last looked over everything its per-frame work might have to do
    // beyond its graphics: Quiet promises that there is nothing (no handler and no class here, its
    // own fields as it defines them), so that its update and draw can skip the checks that would
    // each find nothing. Every write of a field it covers makes it Unknown, here and in the
    // subclass; only the subclass makes it Quiet or Busy, after looking.
    enum class Quietness : uint8_t { Unknown, Quiet, Busy };
    void ForgetQuietness() { quietness_ = Quietness::Unknown; }
    Quietness GetQuietness() const { return quietness_; }
    void SetQuietness(Quietness quietness) { quietness_ = quietness; }

private:
    friend class ObjectRegistry;

    void CountTimersDown(double timeStep);
    void UseDefinitionHandlers(Serializer& in, const std::string& owner, const std::vector<size_t>& refused);

    // What every object's update and draw reads (the handler lookups, the queued events, the
    // particles' room, the idle timers' flag) comes first, beside the vtable pointers and the serial
    // that every call reads anyway, so that a pass over many objects touches few cache lines of
    // each; the timers, read only while one runs, come after. No initialiser reads another member:
    // the order is free.
    WeakRef<Scriptable> class_; // not owned
    std::vector<EventHandler> handlers_;
    std::vector<EventCall> receivedEvents_;
    bool dirty_ = false;
    // Not saved: no timer runs, as the last update found; every write of a timer clears it.
    bool timersIdle_ = true;
    Quietness quietness_ = Quietness::Unknown; // not saved
    ParticlePool particles_;
    std::array<double, kTimerCount> timers_{};
    uint64_t flags_ = 0;
    std::string name_;
    Symbol type_;
    PropertyList properties_;
    // The path this object is registered under, so that its entry goes when it does.
    std::string registeredPath_;
};

} // namespace QOR
