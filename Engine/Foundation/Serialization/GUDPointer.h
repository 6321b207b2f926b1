#pragma once

#include "Foundation/Lua/ObjectPaths.h"
#include "Foundation/Text/Symbol.h"

#include <cstdint>
#include <string>

namespace QOR {

// The lookups through which a GUDPointer finds the element it names in its object. The graphics
// that hold animations and particle types fill them in when they exist.
struct GUDPointerLookups {
    // Searches the object's animation list for `name`. False when the object has no animation
    // list; otherwise true, with the animation record and its frame list (both null when not found).
    bool (*findAnimation)(Scriptable* object, Symbol name, void** animation, void** frames) = nullptr;
    // Asks the object's particle system for the type named `name`. False when it has none.
    bool (*findParticleType)(Scriptable* object, Symbol name, void** particleType) = nullptr;
    // A count the object raises whenever the elements a pointer can point into may have been
    // replaced (a graphic reloaded or swapped); a cached target taken under another count is stale.
    uint32_t (*elementGeneration)(const Scriptable* object) = nullptr;
};

void SetGUDPointerLookups(const GUDPointerLookups& lookups);
// The lookups installed now, so that each kind can fill in its own and keep the others'.
const GUDPointerLookups& GetGUDPointerLookups();

// A lazily resolved reference to an element (an animation or a particle type) of another object,
// written "type:object path?element name".
class GUDPointer {
public:
    Scriptable* object = nullptr; // not owned
    Symbol elementName;
    Symbol elementType;

    std::string ToString() const;
    // The empty text gives an empty pointer; otherwise the object is found or created by path.
    void Parse(const char* text);
    // The element, found on first use and cached until the object's elements change; null when
    // there is none (with the warnings of the lookup).
    void* Resolve();
    template <class T> T* ResolveAs() { return static_cast<T*>(Resolve()); }
    // The fatal report of callers that cannot go on without a target.
    void ReportNull() const;
    void ClearCache() { cachedTarget_ = nullptr; }

private:
    void* cachedTarget_ = nullptr; // not owned
    uint32_t cachedGeneration_ = 0;
};

} // namespace QOR
