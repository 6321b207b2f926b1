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

private:
    friend class Scriptable;
    static void Forget(Scriptable* object);
};

} // namespace QOR
