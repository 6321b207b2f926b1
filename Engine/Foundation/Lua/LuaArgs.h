#pragma once

// The argument readers, result pushers and stack guard that every script-facing function uses.
//
// Readers take a 1-based argument index of the current call and write into an output the caller
// prepared. A value of the wrong kind is refused with the argument-type warning and the output keeps
// what the caller put there, so a caller that starts from the neutral value of its kind passes that
// neutral value on. Each reader returns whether it wrote.

#include "Foundation/Math/Geometry.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Text/Symbol.h"

#include <lua.hpp>

#include <cassert>
#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <string_view>

namespace QOR {

struct ScriptCode;

// Checks in debug builds that a scope left exactly `results` more values on the Lua stack than it
// found. A Lua error unwinding through the scope is not a fault of the scope, so it is not checked then.
class LuaStackGuard {
public:
    LuaStackGuard(lua_State* state, int results = 0)
#ifndef NDEBUG
        : state_(state), expectedTop_(lua_gettop(state) + results), exceptions_(std::uncaught_exceptions())
#endif
    {
        (void)state;
        (void)results;
    }
    ~LuaStackGuard()
    {
#ifndef NDEBUG
        if (std::uncaught_exceptions() == exceptions_)
            assert(lua_gettop(state_) == expectedTop_ && "Lua stack left unbalanced");
#endif
    }
    LuaStackGuard(const LuaStackGuard&) = delete;
    LuaStackGuard& operator=(const LuaStackGuard&) = delete;

private:
#ifndef NDEBUG
    lua_State* state_;
    int expectedTop_;
    int exceptions_;
#endif
};

// Makes `state` the current script state for a script-facing C function's body, unless an outer call
// holds it already, so that reports print the stacks of the call being served. Restored on every
// way out, a Lua error unwinding through the function included.
class LuaContextScope {
public:
    explicit LuaContextScope(lua_State* state) : owns_(CurrentLuaContext == nullptr)
    {
        if (owns_)
            CurrentLuaContext = state;
    }
    ~LuaContextScope()
    {
        if (owns_)
            CurrentLuaContext = nullptr;
    }
    LuaContextScope(const LuaContextScope&) = delete;
    LuaContextScope& operator=(const LuaContextScope&) = delete;

private:
    bool owns_;
};

namespace Lua {

// Wanted-type words of the argument-type warning.
inline constexpr const char* kWantedString = "string";
inline constexpr const char* kWantedInteger = "integer number";
inline constexpr const char* kWantedNumber = "number";
inline constexpr const char* kWantedBool = "bool";
inline constexpr const char* kWantedTable = "table";
inline constexpr const char* kWantedRect = "rect table";
inline constexpr const char* kWantedColor = "color table";
inline constexpr const char* kWantedCode = "code string";

// Numbers read as integers are rounded to nearest, halves to even; NaN gives 0 and magnitudes beyond
// 64 bits saturate, so no value reaches an undefined conversion.
int64_t RoundToInt64(double value);
// The float nearest to a double; magnitudes beyond the float range become infinities.
float NarrowToFloat(double value);

// Strings and numbers; a number is converted to its string in place on the stack. The pointer stays
// valid while the value stays on the stack. nil writes a null pointer without a warning.
bool ReadCString(lua_State* state, int index, const char*& out);
bool ReadString(lua_State* state, int index, std::string& out);
bool ReadSymbol(lua_State* state, int index, Symbol& out);

// Numbers and strings convertible to numbers.
bool ReadInt(lua_State* state, int index, int32_t& out);
// The rounded value's low 32 bits.
bool ReadUInt(lua_State* state, int index, uint32_t& out);
// The rounded value's low 32 bits, high 32 bits 0: -1 gives 4294967295.
bool ReadUInt64(lua_State* state, int index, uint64_t& out);
// The rounded value's low 8 bits.
bool ReadByte(lua_State* state, int index, unsigned char& out);
bool ReadDouble(lua_State* state, int index, double& out);
bool ReadFloat(lua_State* state, int index, float& out);

// Booleans only: the number 1 is refused.
bool ReadBool(lua_State* state, int index, bool& out);

// Tables of numbers, read raw from entries 1 and up; an entry that is not a number or a numeric
// string reads as 0, and further entries are ignored.
bool ReadPoint(lua_State* state, int index, Point& out);
// Entries 1 to 4 go to the four slots in order: left, top, right, bottom; r, g, b, a.
bool ReadRect(lua_State* state, int index, Rect& out);
bool ReadColor(lua_State* state, int index, Color& out);

// A table's string-keyed entries, each value converted by Lua's tostring rules (metamethods
// included, so this runs only inside a protected script call). Anything but a table is refused
// wanting "table".
bool ReadStringMap(lua_State* state, int index, std::map<std::string, std::string>& out);

// Handler code: a string (or number) is compiled as a chunk that returns the handler; a Lua function
// is dumped as it is. C functions are refused.
bool ReadCode(lua_State* state, int index, ScriptCode& out);

// Optional forms, for arguments a script may leave out. An absent argument (none, or nil) gives
// `fallback` without a word; a present one is read by the required reader above, and a value that
// reader refuses gives `fallback` after the reader's warning. So a script that omits an argument
// is never told off, and one that passes a wrong value always is.
const char* OptCString(lua_State* state, int index, const char* fallback);
std::string OptString(lua_State* state, int index, std::string_view fallback);
Symbol OptSymbol(lua_State* state, int index, Symbol fallback);
int32_t OptInt(lua_State* state, int index, int32_t fallback);
uint32_t OptUInt(lua_State* state, int index, uint32_t fallback);
uint64_t OptUInt64(lua_State* state, int index, uint64_t fallback);
unsigned char OptByte(lua_State* state, int index, unsigned char fallback);
double OptDouble(lua_State* state, int index, double fallback);
float OptFloat(lua_State* state, int index, float fallback);
bool OptBool(lua_State* state, int index, bool fallback);
Point OptPoint(lua_State* state, int index, Point fallback);
Rect OptRect(lua_State* state, int index, const Rect& fallback);
Color OptColor(lua_State* state, int index, const Color& fallback);
// An absent map is empty.
std::map<std::string, std::string> OptStringMap(lua_State* state, int index);

// The number at a table's raw entry n, numeric strings converted, anything else 0.
double RawNumberAt(lua_State* state, int tableIndex, int n);

void PushNumber(lua_State* state, double value);
// A table {x, y} whose metatable is the global "PointMetatable" when that is a table.
void PushPoint(lua_State* state, Point point);
void PushColor(lua_State* state, const Color& color);
void PushWideString(lua_State* state, std::u16string_view text);
// A 64-character string of "0" and "1", bit 0 first: Lua numbers cannot hold 64 bits exactly.
void PushFlags64(lua_State* state, uint64_t flags);
// A light userdata, or nil for none. Inline: every handler call pushes its object.
inline void PushObject(lua_State* state, void* object)
{
    if (object != nullptr)
        lua_pushlightuserdata(state, object);
    else
        lua_pushnil(state);
}

} // namespace Lua
} // namespace QOR
