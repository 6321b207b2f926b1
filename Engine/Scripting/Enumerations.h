#pragma once

#include <initializer_list>
#include <span>

namespace QOR::Lua {

struct EnumValue {
    const char* name;
    int value;
};

struct EnumTable {
    const char* name;
    std::initializer_list<EnumValue> values;
};

// The enumeration tables scripts are given, in the order they are made (the script reference is
// made from them too).
std::span<const EnumTable> EnumerationTables();

// Gives the main state's scripts the "Scriptable" function table, then the engine's enumeration
// tables: globals of named numbers, "PauseType" (NoPause, PauseSelf, ...) and the others, each
// replacing whatever its global held. Scripts name engine values through them, never by number.
void RegisterEnumerations();

} // namespace QOR::Lua
