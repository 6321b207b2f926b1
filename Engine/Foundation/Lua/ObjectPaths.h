#pragma once

#include <string>

namespace QOR {

// The object model's root class (Objects/Scriptable.h). Below the object model it is a handle only:
// nothing here dereferences or converts one; everything goes through ObjectPaths.
class Scriptable;
class Typeable;

// What values, script readers, saved references and resource paths need of the objects they name,
// without standing on the object model. The object model installs the one implementation while the
// program starts (static initialisation); until then nothing is found, made or named.
// Main thread only.
class ObjectPaths {
public:
    // Its Typeable part; null for null.
    virtual Typeable* EntryOf(Scriptable* object) const = 0;
    virtual const Typeable* EntryOf(const Scriptable* object) const = 0;
    // Whether the object exists now; never follows the pointer.
    virtual bool IsLive(const Scriptable* object) const = 0;
    // The scriptable that is `entry`; null for null and for other kinds of engine object.
    virtual Scriptable* AsScriptable(Typeable* entry) const = 0;
    // Scriptable::GetPath.
    virtual std::string PathOf(const Scriptable& object) const = 0;
    // Scriptable::FindByPath: never creates.
    virtual Scriptable* Find(const char* path) const = 0;
    // Scriptable::GetOrCreate.
    virtual Scriptable* FindOrCreate(const char* path) const = 0;

protected:
    ~ObjectPaths() = default;
};

// Null puts the empty answers back.
void InstallObjectPaths(const ObjectPaths* paths);
const ObjectPaths& TheObjectPaths();

} // namespace QOR
