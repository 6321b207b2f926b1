#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace QOR {

class Scriptable;

// The one process-wide map from path to object. It owns nothing: objects belong to their scenes.
// An object's entry goes when the object is destroyed, so a lookup never yields a dead object.
// Paths compare byte for byte. Main thread only.
class ObjectRegistry {
public:
    static Scriptable* Find(std::string_view path);
    // Enters `object` under `path`, replacing any earlier entry of that path.
    static void Register(const std::string& path, Scriptable* object);
    // Removes every entry; the objects are not touched.
    static void Clear();
    static size_t Count();

    // Objects that GetOrCreate made and no owner has taken yet: a reference read from a file before
    // the record that places the object, or one that no record ever places. The registry holds them
    // until an owner takes one (a scene adopting it, the application taking the Game) or until
    // DeleteUnowned ends them; an object destroyed by other means leaves this set by itself.
    static bool IsUnowned(const Scriptable* object);
    // The caller becomes the owner; false when the registry did not hold the object.
    static bool ReleaseUnowned(Scriptable* object);
    // Deletes every object still held (at the end of a game, and in tests).
    static void DeleteUnowned();
    static size_t UnownedCount();

    // What makes the root scene "/" when a path names it first; the Game module installs it. Without
    // one "/" makes nothing.
    using GameMaker = Scriptable* (*)();
    static void SetGameMaker(GameMaker maker);
    static Scriptable* MakeGame();

private:
    friend class Scriptable;
    static void HoldUnowned(Scriptable* object);
    static void Forget(Scriptable* object);
};

} // namespace QOR
