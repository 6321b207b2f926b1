#pragma once

#include <string>

struct lua_State;

// Readers of the configuration tables of "data/socials.lua". The file is content, so whatever it
// holds is read without raising a Lua error outside a protected call: a value that is not a table
// has no fields, and fields are read raw.
namespace QOR::Social::Config {

bool IsTableAtTop(lua_State* state);
// Pushes table[name] of the table at the top, or nil when the top is not a table.
void PushField(lua_State* state, const char* name);
// The field's Lua truth value (only false and nil are false); false when absent.
bool ReadTruth(lua_State* state, const char* name, bool& out);
// A number, or a text that reads as one; false otherwise.
bool ReadNumber(lua_State* state, const char* name, double& out);
// A text, or a number as its text; false for any other value.
bool ReadText(lua_State* state, const char* name, std::string& out);

} // namespace QOR::Social::Config
