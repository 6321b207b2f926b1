#pragma once

// Readers and pushers of engine values that know the object model: values of any kind
// (Property) and engine objects. Companions of the readers in LuaArgs.h, with the same contract:
// a refused value leaves the output as the caller prepared it and is reported.
//
// Scripts hold engine objects as light userdata of their addresses. Such an address is never
// followed as it comes: it must be a live engine object of the wanted class, or it is refused the
// way any other wrong value is. A stale or foreign pointer therefore ends in the reader's null or
// fatal path, never in a wild access.

#include "Foundation/Lua/ObjectPaths.h"

#include <lua.hpp>

namespace QOR {

class Property;

namespace Lua {

inline constexpr const char* kWantedProperty = "property (number, string, table, bool, userdata, nil)";
inline constexpr const char* kWantedObject = "userdata or Game table";

// Finds an object named by a string argument; never creates.
using ObjectLookup = Typeable* (*)(const char* path);
// The registry lookup for scriptables.
Typeable* FindScriptableByPath(const char* path);

// Whether the value at `index` is the script table "Game" (the table kept in the registry under
// "GameID").
bool IsGameTable(lua_State* state, int index);

// The object argument rule: a light userdata that is a live object, the Game table (its element
// 1), a path found by `lookup`, or nil (none, no warning). A path that names nothing is fatal
// ("Could not find object `%s`"); any other value, or an address that is not a live engine object,
// warns wanting "userdata or Game table" and is fatal. `out` is none whenever the result is not an
// object. Returns whether a value was read without a report.
bool ReadTypeableObject(lua_State* state, int index, Typeable*& out, ObjectLookup lookup);

// The same, also requiring the object to be a T (a Scriptable, a Scene ...).
template <class T> bool ReadObject(lua_State* state, int index, T*& out, ObjectLookup lookup);

bool ReadScriptable(lua_State* state, int index, Scriptable*& out, ObjectLookup lookup = FindScriptableByPath);

// The first step of every object method: checks the argument count ("Not enough" / "Too much"
// arguments warning, result none) and then resolves argument 1 as the called object; a called
// object that resolves to none is fatal ("`this` is null!").
Typeable* ReadSelf(lua_State* state, int expectedCount, ObjectLookup lookup);
template <class T> T* ReadSelfAs(lua_State* state, int expectedCount, ObjectLookup lookup);

// Argument 1 as a light userdata holding a live engine object; anything else is fatal.
Typeable* ReadTypeable(lua_State* state, int index);

// A Property from its Lua form: nil (kind null, nothing else changes), a boolean, a number, a
// string, a table of length 2 (point) or 4 (colour), any other table or a light userdata as an
// object. Functions, full userdata, threads and a missing argument are refused.
bool ReadProperty(lua_State* state, int index, Property& out);
// The Lua form of a Property. An object that no longer exists goes as nil, and so does a value of
// an unknown kind, so that the caller always finds exactly one new value on the stack.
void PushProperty(lua_State* state, const Property& value);

// The global "GetTypeableType": the type code of the object in argument 1, as a number.
int GetTypeableType(lua_State* state);

namespace Detail {
void RefuseObject(lua_State* state, int index);

// ReadObject with the conversion of the engine object to a T given: null refuses it.
template <class T, class Convert>
bool ReadConvertedObject(lua_State* state, int index, T*& out, ObjectLookup lookup, Convert convert)
{
    Typeable* object = nullptr;
    out = nullptr;
    if (!ReadTypeableObject(state, index, object, lookup))
        return false;
    if (object == nullptr)
        return true;
    T* typed = convert(object);
    if (typed == nullptr) {
        RefuseObject(state, index);
        return false;
    }
    out = typed;
    return true;
}
} // namespace Detail

template <class T> bool ReadObject(lua_State* state, int index, T*& out, ObjectLookup lookup)
{
    return Detail::ReadConvertedObject(
        state, index, out, lookup, [](Typeable* object) { return dynamic_cast<T*>(object); });
}

template <class T> T* ReadSelfAs(lua_State* state, int expectedCount, ObjectLookup lookup)
{
    Typeable* object = ReadSelf(state, expectedCount, lookup);
    if (object == nullptr)
        return nullptr;
    T* typed = dynamic_cast<T*>(object);
    if (typed == nullptr)
        Detail::RefuseObject(state, 1);
    return typed;
}

} // namespace Lua
} // namespace QOR
