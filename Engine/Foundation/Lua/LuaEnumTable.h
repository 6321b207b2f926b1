#pragma once

namespace QOR::Lua {

// Builds one global table of named numbers in the main state, between Begin and End.
void BeginEnumTable(const char* name);
void AddEnumValue(const char* name, int value);
// Stores the table into the global of the name given to BeginEnumTable.
void EndEnumTable();

} // namespace QOR::Lua
