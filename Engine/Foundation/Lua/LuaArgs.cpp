#include "Foundation/Lua/LuaArgs.h"

#include "Foundation/Lua/LuaDebugGuard.h"
#include "Foundation/Lua/LuaHost.h"
#include "Foundation/Lua/LuaRawAccess.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Lua/ScriptCode.h"
#include "Foundation/Text/TextEncoding.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace QOR::Lua {
namespace {

bool IsMissing(lua_State* state, int index)
{
    return lua_type(state, index) == LUA_TNONE;
}

bool Refuse(lua_State* state, int index, const char* wanted)
{
    WarnArgumentType(state, index, wanted);
    return false;
}

// Numbers and numeric strings; a numeric string is not converted in place.
bool ReadNumberValue(lua_State* state, int index, const char* wanted, double& value)
{
    if (IsMissing(state, index))
        return Refuse(state, index, wanted);
    int isNumber = 0;
    const double number = lua_tonumberx(state, index, &isNumber);
    if (isNumber == 0)
        return Refuse(state, index, wanted);
    value = number;
    return true;
}

bool ReadRoundedValue(lua_State* state, int index, int64_t& value)
{
    double number = 0.0;
    if (!ReadNumberValue(state, index, kWantedInteger, number))
        return false;
    value = RoundToInt64(number);
    return true;
}

// The number at a table's raw entry n, numeric strings converted; false for anything else.
bool RawNumberEntry(lua_State* state, int tableIndex, int n, double& number)
{
    LuaStackGuard guard(state);
    lua_rawgeti(state, tableIndex, n);
    int isNumber = 0;
    number = lua_tonumberx(state, -1, &isNumber);
    lua_pop(state, 1);
    return isNumber != 0;
}

// What a table reader makes of its table, for the warning about one that does not hold it.
struct TableShape {
    const char* what;   // "a point"
    const char* layout; // "{x, y}"
};
constexpr TableShape kPointShape{"a point", "{x, y}"};
constexpr TableShape kRectShape{"a rectangle", "{left, top, right, bottom}"};
constexpr TableShape kColorShape{"a colour", "{r, g, b, a}"};

// The name the running C function was called by, quoted; a general phrase when Lua knows none (a
// call from C, or through an expression).
std::string CalledFunctionName(lua_State* state)
{
    lua_Debug level;
    if (lua_getstack(state, 0, &level) != 0 && lua_getinfo(state, "n", &level) != 0 && level.name != nullptr)
        return std::string("`") + level.name + "`";
    return "the function called";
}

// A table read by position whose entry `entry` is no number (a table of named fields, say
// {x = 1, y = 2}): the reader reads 0 there, which scripts rarely mean.
void WarnTableShape(lua_State* state, int index, const TableShape& shape, int entry)
{
    lua_rawgeti(state, index, entry);
    const char* found = luaL_typename(state, -1);
    lua_pop(state, 1);
    ReportScriptWarning(state,
        "Warning! Argument %i of %s is a table without the numbers of %s: wanted %s, numbers by position, "
        "but entry %i is %s; it is read as 0\n",
        index, CalledFunctionName(state).c_str(), shape.what, shape.layout, entry, found);
}

template <size_t N>
bool ReadFloats(lua_State* state, int index, const char* wanted, const TableShape& shape, float (&values)[N])
{
    if (!lua_istable(state, index))
        return Refuse(state, index, wanted);
    int firstMissing = 0;
    for (size_t i = 0; i < N; ++i) {
        double number = 0.0;
        if (!RawNumberEntry(state, index, int(i + 1), number) && firstMissing == 0)
            firstMissing = int(i + 1);
        values[i] = NarrowToFloat(number);
    }
    if (firstMissing != 0)
        WarnTableShape(state, index, shape, firstMissing);
    return true;
}

} // namespace

int64_t RoundToInt64(double value)
{
    if (std::isnan(value))
        return 0;
    const double rounded = std::nearbyint(value);
    // 2^63 is exact in a double; everything at or beyond it saturates.
    constexpr double kLimit = 9223372036854775808.0;
    if (rounded >= kLimit)
        return std::numeric_limits<int64_t>::max();
    if (rounded < -kLimit)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(rounded);
}

float NarrowToFloat(double value)
{
    if (value > double(FLT_MAX))
        return std::numeric_limits<float>::infinity();
    if (value < -double(FLT_MAX))
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

double RawNumberAt(lua_State* state, int tableIndex, int n)
{
    double number = 0.0;
    return RawNumberEntry(state, tableIndex, n, number) ? number : 0.0;
}

bool ReadCString(lua_State* state, int index, const char*& out)
{
    switch (lua_type(state, index)) {
    case LUA_TNIL: out = nullptr; return true;
    case LUA_TSTRING:
    case LUA_TNUMBER: out = lua_tolstring(state, index, nullptr); return true;
    default: return Refuse(state, index, kWantedString);
    }
}

bool ReadString(lua_State* state, int index, std::string& out)
{
    const int type = lua_type(state, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        return Refuse(state, index, kWantedString);
    size_t length = 0;
    const char* text = lua_tolstring(state, index, &length);
    out.assign(text, length);
    return true;
}

bool ReadSymbol(lua_State* state, int index, Symbol& out)
{
    const int type = lua_type(state, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        return Refuse(state, index, kWantedString);
    out = Symbol::Intern(lua_tolstring(state, index, nullptr));
    return true;
}

bool ReadInt(lua_State* state, int index, int32_t& out)
{
    int64_t value = 0;
    if (!ReadRoundedValue(state, index, value))
        return false;
    // Beyond 32 bits the nearest representable value is the honest answer.
    if (value > std::numeric_limits<int32_t>::max())
        value = std::numeric_limits<int32_t>::max();
    else if (value < std::numeric_limits<int32_t>::min())
        value = std::numeric_limits<int32_t>::min();
    out = static_cast<int32_t>(value);
    return true;
}

bool ReadUInt(lua_State* state, int index, uint32_t& out)
{
    int64_t value = 0;
    if (!ReadRoundedValue(state, index, value))
        return false;
    out = static_cast<uint32_t>(static_cast<uint64_t>(value));
    return true;
}

bool ReadUInt64(lua_State* state, int index, uint64_t& out)
{
    int64_t value = 0;
    if (!ReadRoundedValue(state, index, value))
        return false;
    // Scripts have always passed 64-bit values through a 32-bit integer, so the high half is 0.
    out = static_cast<uint32_t>(static_cast<uint64_t>(value));
    return true;
}

bool ReadByte(lua_State* state, int index, unsigned char& out)
{
    int64_t value = 0;
    if (!ReadRoundedValue(state, index, value))
        return false;
    out = static_cast<unsigned char>(static_cast<uint64_t>(value));
    return true;
}

bool ReadDouble(lua_State* state, int index, double& out)
{
    return ReadNumberValue(state, index, kWantedNumber, out);
}

bool ReadFloat(lua_State* state, int index, float& out)
{
    double value = 0.0;
    if (!ReadNumberValue(state, index, kWantedNumber, value))
        return false;
    out = NarrowToFloat(value);
    return true;
}

bool ReadBool(lua_State* state, int index, bool& out)
{
    if (lua_type(state, index) != LUA_TBOOLEAN)
        return Refuse(state, index, kWantedBool);
    out = lua_toboolean(state, index) != 0;
    return true;
}

bool ReadPoint(lua_State* state, int index, Point& out)
{
    float values[2];
    if (!ReadFloats(state, index, kWantedTable, kPointShape, values))
        return false;
    out = {values[0], values[1]};
    return true;
}

bool ReadRect(lua_State* state, int index, Rect& out)
{
    float values[4];
    if (!ReadFloats(state, index, kWantedRect, kRectShape, values))
        return false;
    out = {values[0], values[1], values[2], values[3]};
    return true;
}

bool ReadColor(lua_State* state, int index, Color& out)
{
    float values[4];
    if (!ReadFloats(state, index, kWantedColor, kColorShape, values))
        return false;
    out = {values[0], values[1], values[2], values[3]};
    return true;
}

bool ReadStringMap(lua_State* state, int index, std::map<std::string, std::string>& out)
{
    if (!lua_istable(state, index))
        return Refuse(state, index, kWantedTable);
    LuaStackGuard guard(state);
    const int table = lua_absindex(state, index);
    out.clear();
    lua_pushnil(state);
    while (lua_next(state, table) != 0) {
        if (lua_type(state, -2) == LUA_TSTRING) {
            size_t keyLength = 0;
            const char* key = lua_tolstring(state, -2, &keyLength);
            size_t valueLength = 0;
            const char* value = luaL_tolstring(state, -1, &valueLength);
            out[std::string(key, keyLength)].assign(value, valueLength);
            lua_pop(state, 1);
        }
        lua_pop(state, 1);
    }
    return true;
}

bool ReadCode(lua_State* state, int index, ScriptCode& out)
{
    LuaHost host(state);
    switch (lua_type(state, index)) {
    case LUA_TSTRING:
    case LUA_TNUMBER: return host.CompileCodePiece(lua_tolstring(state, index, nullptr), out);
    case LUA_TFUNCTION:
        if (!lua_iscfunction(state, index))
            return host.DumpFunction(index, out);
        [[fallthrough]];
    default: return Refuse(state, index, kWantedCode);
    }
}

namespace {

template <class T> T ReadOptional(lua_State* state, int index, T fallback, bool (*read)(lua_State*, int, T&))
{
    if (lua_isnoneornil(state, index))
        return fallback;
    // A refusing reader leaves the value as it was, so a refusal gives the fallback.
    T value = fallback;
    read(state, index, value);
    return value;
}

} // namespace

const char* OptCString(lua_State* state, int index, const char* fallback)
{
    return ReadOptional(state, index, fallback, ReadCString);
}

std::string OptString(lua_State* state, int index, std::string_view fallback)
{
    return ReadOptional(state, index, std::string(fallback), ReadString);
}

Symbol OptSymbol(lua_State* state, int index, Symbol fallback)
{
    return ReadOptional(state, index, fallback, ReadSymbol);
}

int32_t OptInt(lua_State* state, int index, int32_t fallback)
{
    return ReadOptional(state, index, fallback, ReadInt);
}

uint32_t OptUInt(lua_State* state, int index, uint32_t fallback)
{
    return ReadOptional(state, index, fallback, ReadUInt);
}

uint64_t OptUInt64(lua_State* state, int index, uint64_t fallback)
{
    return ReadOptional(state, index, fallback, ReadUInt64);
}

unsigned char OptByte(lua_State* state, int index, unsigned char fallback)
{
    return ReadOptional(state, index, fallback, ReadByte);
}

double OptDouble(lua_State* state, int index, double fallback)
{
    return ReadOptional(state, index, fallback, ReadDouble);
}

float OptFloat(lua_State* state, int index, float fallback)
{
    return ReadOptional(state, index, fallback, ReadFloat);
}

bool OptBool(lua_State* state, int index, bool fallback)
{
    return ReadOptional(state, index, fallback, ReadBool);
}

Point OptPoint(lua_State* state, int index, Point fallback)
{
    return ReadOptional(state, index, fallback, ReadPoint);
}

Rect OptRect(lua_State* state, int index, const Rect& fallback)
{
    return ReadOptional(state, index, fallback, ReadRect);
}

Color OptColor(lua_State* state, int index, const Color& fallback)
{
    return ReadOptional(state, index, fallback, ReadColor);
}

std::map<std::string, std::string> OptStringMap(lua_State* state, int index)
{
    return ReadOptional(state, index, std::map<std::string, std::string>(), ReadStringMap);
}

void PushNumber(lua_State* state, double value)
{
    lua_pushnumber(state, value);
}

void PushPoint(lua_State* state, Point point)
{
    lua_createtable(state, 2, 0);
    // Read raw, so that a strict globals table that raises on unknown names cannot fail a push.
    PushRawGlobal(state, "PointMetatable");
    // A finalizer would run where no hook can stop it (see LuaDebugGuard.h).
    if (lua_istable(state, -1) && !CarriesFinalizer(state, -1))
        lua_setmetatable(state, -2);
    else
        lua_pop(state, 1);
    lua_pushnumber(state, point.x);
    lua_rawseti(state, -2, 1);
    lua_pushnumber(state, point.y);
    lua_rawseti(state, -2, 2);
}

void PushColor(lua_State* state, const Color& color)
{
    lua_createtable(state, 4, 0);
    const float values[4] = {color.r, color.g, color.b, color.a};
    for (int i = 0; i < 4; ++i) {
        lua_pushnumber(state, values[i]);
        lua_rawseti(state, -2, i + 1);
    }
}

void PushWideString(lua_State* state, std::u16string_view text)
{
    const std::string utf8 = Utf16ToUtf8(text);
    lua_pushlstring(state, utf8.data(), utf8.size());
}

void PushFlags64(lua_State* state, uint64_t flags)
{
    char bits[64];
    for (int i = 0; i < 64; ++i)
        bits[i] = ((flags >> i) & 1) != 0 ? '1' : '0';
    lua_pushlstring(state, bits, sizeof(bits));
}

} // namespace QOR::Lua
