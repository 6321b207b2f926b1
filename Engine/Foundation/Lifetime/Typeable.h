#pragma once

// The lifetime module: the process-wide table of the engine objects that scripts and engine code
// hold without owning them (Typeable), and the references that notice an object's death, to the
// object (WeakRef) or to an interface it implements (WeakInterface). Objects still die only through
// their one owner. Main thread only, like every script-facing object.

#include <cstdint>

namespace QOR {

// Four characters packed into 32 bits, the first in the most significant byte: "OBJE" reads as
// 0x4F424A45 whatever the host's byte order.
constexpr uint32_t MakeTypeCode(const char (&code)[5])
{
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
        (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

// Root of every class that scripts hold as a bare address.
//
// Lifetime. Scripts can destroy engine objects at almost any moment: a click handler loads a
// saved game, a "Timer" handler unloads the scene that holds its own object. So every instance is
// entered in a process-wide table for its lifetime, under its address and a serial number that no
// other instance of the run ever gets. Two ways of asking it:
//   - Scripts hand objects back as light userdata, which carries only an address: the script
//     readers ask IsLive(address) before they follow one, so a stale or foreign address is refused.
//   - Engine code that keeps a pointer it does not own (a class object, a global-event receiver, a
//     windowed scene, a parent object, an effect's or particle's target, a value in a Property)
//     keeps a WeakRef instead. A WeakRef remembers the serial too, so an object that died and a new
//     one built later at the same address are never taken for each other.
// Engine code that calls into Lua (a handler, a question, anything that may run a script) and
// touches an object afterwards holds a WeakRef to it across the call, and stops when Get() gives
// null. Objects still die only through their one owner; nothing here keeps one alive.
// Main thread only, like every script-facing object.
class Typeable {
public:
    Typeable();
    // A copy is a new instance: it gets its own serial.
    Typeable(const Typeable&);
    Typeable& operator=(const Typeable&) { return *this; }
    virtual uint32_t GetTypeableType() const = 0;
    virtual ~Typeable();

    // Unique for the run, never 0.
    uint64_t GetSerial() const { return serial_; }

    // True when `address` is an instance that exists now; never reads through the address.
    static bool IsLive(const void* address);
    // True when the instance at `address` exists now and is the one that had `serial`.
    static bool IsLive(const void* address, uint64_t serial);
    // The live instance at `address`, or null.
    static Typeable* FromAddress(void* address);
    // The live instance at `address` when its type code is T's own, or null: a script handle of
    // another kind is refused like a stale one.
    template <class T> static T* FromAddressAs(void* address)
    {
        Typeable* entry = FromAddress(address);
        return entry && entry->GetTypeableType() == T::kTypeCode ? static_cast<T*>(entry) : nullptr;
    }
    // How many instances have been destroyed so far: while it stays the same, everything that was
    // alive is alive still, which lets WeakRef skip its lookup.
    static uint64_t DeathCount() { return deaths_; }
    // How many serials have been given so far: every instance made later has a larger one.
    static uint64_t SerialsGiven() { return serials_; }
    // True when an instance exists at `address` now that was made while no more than `given`
    // serials had been given (SerialsGiven() then); never reads through the address.
    static bool IsLiveSince(const void* address, uint64_t given);

private:
    uint64_t serial_;
    static inline uint64_t deaths_ = 0;
    static inline uint64_t serials_ = 0;
};

// Whether an instance that was alive when the watch was made is alive still, found without
// reading the instance (a WeakRef reads its serial): an instance at the same address that was made
// before the watch is the same one, as two live instances never share an address. For passes over
// many objects that do not otherwise read the line the serial lies on. A compare while nothing has
// died, one lookup otherwise.
class DeathWatch {
public:
    explicit DeathWatch(const Typeable* alive)
        : base_(alive), deaths_(Typeable::DeathCount()), given_(Typeable::SerialsGiven())
    {
    }
    bool Alive() const { return deaths_ == Typeable::DeathCount() || Typeable::IsLiveSince(base_, given_); }

private:
    const Typeable* base_;
    uint64_t deaths_;
    uint64_t given_;
};

// A pointer that does not own its object and notices when it has died. Cheap to copy; reading it
// costs a compare while no instance has died since it last looked, one hash lookup otherwise. T is Typeable or a class derived from it (complete where a WeakRef<T> is
// made or read).
template <class T> class WeakRef {
public:
    WeakRef() = default;
    WeakRef(T* object) : base_(object), serial_(object ? object->GetSerial() : 0), seenAlive_(Typeable::DeathCount()) {}

    // The object while it lives; null once it has died (or when none was set).
    T* Get() const
    {
        if (!base_)
            return nullptr;
        // Nothing has died since the object was last seen alive: no lookup needed.
        if (seenAlive_ != Typeable::DeathCount()) {
            if (!Typeable::IsLive(base_, serial_))
                return nullptr;
            seenAlive_ = Typeable::DeathCount();
        }
        return static_cast<T*>(const_cast<Typeable*>(base_));
    }
    explicit operator bool() const { return Get() != nullptr; }
    void Reset()
    {
        base_ = nullptr;
        serial_ = 0;
    }
    // Whether this refers to exactly `object`, a live instance; never follows the kept pointer.
    bool Is(const T* object) const
    {
        return object && base_ == static_cast<const Typeable*>(object) && serial_ == object->GetSerial();
    }
    // Whether a pointer was set at all, dead or alive.
    bool IsSet() const { return base_ != nullptr; }

private:
    // Kept as the Typeable part, converted while the object was alive: the live table knows
    // instances by that address, and a dead pointer is never converted.
    const Typeable* base_ = nullptr;
    uint64_t serial_ = 0;
    mutable uint64_t seenAlive_ = 0; // the death count when the object was last known alive
};

} // namespace QOR
