/*
 * Tests the argument readers and pushers that script-facing C functions use, on a stack built by
 * the fixture's Push from Lua expressions. Refusals are checked by capturing standard output and
 * looking for the warning text. Most tests also check that reading leaves the stack height as it
 * was. The optional readers are driven through a table of cases whose read function turns the
 * result into text, so one loop covers absent, nil, good and wrong arguments. The last test checks
 * that LuaContextScope sets CurrentLuaContext and puts it back.
 */
#include "Foundation/Lua/LuaArgs.h"
#include "Foundation/Lua/LuaTestState.h"

#include <cmath>
#include <sstream>
#include <limits>

namespace QOR {
namespace {

using LuaArgs = LuaTest::LuaStateTest;

// One expression and the value each of the four integer readers should store; the values are
// ignored when accepted is false.
struct IntegerCase {
    const char* expression;
    bool accepted;
    int32_t asInt;
    uint32_t asUInt;
    uint64_t asUInt64;
    unsigned char asByte;
};

TEST_F(LuaArgs, IntegerReadersRoundHalvesToEvenAndRefuseNonNumbers)
{
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    // Halves round to even: 2.5 gives 2, 3.5 gives 4, and -2.5 gives -2, which is 2^32 - 2 =
    // 4294967294 as a 32-bit unsigned and 254 as a byte. Signed reads clamp, so 2^32 + 3 and 1e300
    // give kMax. Unsigned reads keep the low bits of an integer (2^32 + 3 gives 3, 257 gives byte
    // 1) but clamp 1e300 and -1e300. 0/0 reads as 0. The 64-bit reader gives the same results as
    // the 32-bit one, so -1 is 4294967295 there too.
    const IntegerCase cases[] = {
        {"2.5", true, 2, 2, 2, 2},
        {"3.5", true, 4, 4, 4, 4},
        {"-2.5", true, -2, 4294967294u, 4294967294u, 254},
        {"2.4999", true, 2, 2, 2, 2},
        {"'7'", true, 7, 7, 7, 7},
        {"' 0x10 '", true, 16, 16, 16, 16},
        {"-1", true, -1, 4294967295u, 4294967295u, 255},
        {"257", true, 257, 257, 257, 1},
        {"2^32 + 3", true, kMax, 3, 3, 3},
        {"1e300", true, kMax, 0xFFFFFFFFu, 0xFFFFFFFFu, 255},
        {"-1e300", true, kMin, 0, 0, 0},
        {"math.huge", true, kMax, 0xFFFFFFFFu, 0xFFFFFFFFu, 255},
        {"0/0", true, 0, 0, 0, 0},
        {"nil", false, 0, 0, 0, 0},
        {"true", false, 0, 0, 0, 0},
        {"'seven'", false, 0, 0, 0, 0},
        {"{}", false, 0, 0, 0, 0},
    };
    for (const IntegerCase& c : cases) {
        SCOPED_TRACE(c.expression);
        // Clearing the stack puts each case's value at index 1.
        lua_settop(state, 0);
        Push(c.expression);
        // Seeded with 99 so a refusal can be seen to leave the caller's value untouched.
        int32_t asInt = 99;
        uint32_t asUInt = 99;
        uint64_t asUInt64 = 99;
        unsigned char asByte = 99;
        // Warnings go to standard output, so all four reads are captured together; an accepted
        // read must print nothing.
        testing::internal::CaptureStdout();
        EXPECT_EQ(Lua::ReadInt(state, 1, asInt), c.accepted);
        EXPECT_EQ(Lua::ReadUInt(state, 1, asUInt), c.accepted);
        EXPECT_EQ(Lua::ReadUInt64(state, 1, asUInt64), c.accepted);
        EXPECT_EQ(Lua::ReadByte(state, 1, asByte), c.accepted);
        const std::string printed = testing::internal::GetCapturedStdout();
        if (c.accepted) {
            EXPECT_EQ(asInt, c.asInt);
            EXPECT_EQ(asUInt, c.asUInt);
            EXPECT_EQ(asUInt64, c.asUInt64);
            EXPECT_EQ(asByte, c.asByte);
            EXPECT_EQ(printed, "");
        } else {
            // A refusal leaves the caller's value in place.
            EXPECT_EQ(asInt, 99);
            EXPECT_EQ(asUInt, 99u);
            EXPECT_EQ(asUInt64, 99u);
            EXPECT_EQ(asByte, 99);
            // The warning names the argument's position and the type that was wanted.
            EXPECT_NE(printed.find("Warning! Argument 1 has type"), std::string::npos) << printed;
            EXPECT_NE(printed.find("(wanted type `integer number`)"), std::string::npos) << printed;
        }
        // Reading never pops or replaces the argument.
        EXPECT_EQ(lua_gettop(state), 1);
    }
}

TEST_F(LuaArgs, AnIndexPastTheLastArgumentIsAMissingArgument)
{
    // Only index 1 exists, so index 2 is absent, and ReadInt treats that like a wrong type: it
    // warns and keeps the value.
    Push("1");
    int32_t value = 5;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Lua::ReadInt(state, 2, value));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(value, 5);
    EXPECT_NE(printed.find("Warning! Argument 2 has type"), std::string::npos) << printed;
    EXPECT_EQ(lua_gettop(state), 1);
}

TEST_F(LuaArgs, NumberReaders)
{
    Push("'1.5'");
    // 1e300 is beyond float range, so ReadFloat is expected to give infinity rather than refuse.
    Push("1e300");
    Push("false");
    double asDouble = 0.0;
    float asFloat = 0.0f;
    // The numeric string '1.5' is taken as a number.
    EXPECT_TRUE(Lua::ReadDouble(state, 1, asDouble));
    EXPECT_EQ(asDouble, 1.5);
    EXPECT_TRUE(Lua::ReadFloat(state, 2, asFloat));
    EXPECT_TRUE(std::isinf(asFloat));
    testing::internal::CaptureStdout();
    asDouble = 7.0;
    EXPECT_FALSE(Lua::ReadDouble(state, 3, asDouble));
    EXPECT_EQ(asDouble, 7.0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("(wanted type `number`)"), std::string::npos);
    EXPECT_EQ(lua_gettop(state), 3);
}

TEST_F(LuaArgs, BoolReaderTakesBooleansOnly)
{
    // The number 1 does not count as true; only Lua booleans are read.
    Push("false");
    Push("1");
    bool value = true;
    EXPECT_TRUE(Lua::ReadBool(state, 1, value));
    EXPECT_FALSE(value);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Lua::ReadBool(state, 2, value));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("(wanted type `bool`)"), std::string::npos);
    EXPECT_FALSE(value);
}

TEST_F(LuaArgs, StringReaders)
{
    Push("nil");
    Push("12");
    Push("{}");
    const char* text = "caller's";
    testing::internal::CaptureStdout();
    // ReadCString accepts nil by setting the pointer to null with no warning, while ReadString
    // refuses the same nil below.
    EXPECT_TRUE(Lua::ReadCString(state, 1, text));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "nil is a null string without a warning";
    EXPECT_EQ(text, nullptr);

    // The number 12 is turned into the string "12" in its stack slot, so the returned pointer
    // stays valid while that value is on the stack.
    EXPECT_TRUE(Lua::ReadCString(state, 2, text));
    EXPECT_STREQ(text, "12");
    EXPECT_EQ(lua_type(state, 2), LUA_TSTRING) << "the number is converted in place, keeping the text alive";

    std::string copy = "caller's";
    Symbol symbol = Symbol::Intern("before");
    // Refusing nil and a table leaves the string, the symbol and the pointer as they were.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Lua::ReadString(state, 1, copy));
    EXPECT_FALSE(Lua::ReadSymbol(state, 3, symbol));
    EXPECT_FALSE(Lua::ReadCString(state, 3, text));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(copy, "caller's");
    EXPECT_EQ(symbol, Symbol::Intern("before"));
    EXPECT_STREQ(text, "12");
    EXPECT_NE(printed.find("(wanted type `string`)"), std::string::npos) << printed;

    // These read slot 2, which was already turned into a string above.
    EXPECT_TRUE(Lua::ReadString(state, 2, copy));
    EXPECT_EQ(copy, "12");
    EXPECT_TRUE(Lua::ReadSymbol(state, 2, symbol));
    EXPECT_EQ(symbol, Symbol::Intern("12"));
    EXPECT_EQ(lua_gettop(state), 3);
}

TEST_F(LuaArgs, TableReadersTakeRawEntriesAndZeroForNonNumbers)
{
    // Entries are read by position. The numeric string '2' reads as 2 and a non-number 'x' as 0. A
    // metatable's __index is never consulted, so the third table reads 0,0 rather than 5,5. The
    // colour reader takes four entries and reads the missing fourth as 0.
    Push("{1, '2', 9}");
    Push("{'x'}");
    Push("setmetatable({}, {__index = function() return 5 end})");
    Push("{1, 2, 3, 4, 5}");
    Push("3");
    Point point{7, 7};
    EXPECT_TRUE(Lua::ReadPoint(state, 1, point));
    EXPECT_EQ(point, (Point{1, 2}));
    EXPECT_TRUE(Lua::ReadPoint(state, 2, point));
    EXPECT_EQ(point, (Point{0, 0}));
    EXPECT_TRUE(Lua::ReadPoint(state, 3, point));
    EXPECT_EQ(point, (Point{0, 0})) << "entries are read raw";
    Rect rect;
    EXPECT_TRUE(Lua::ReadRect(state, 4, rect));
    EXPECT_EQ(rect, (Rect{1, 2, 3, 4}));
    Color color;
    EXPECT_TRUE(Lua::ReadColor(state, 1, color));
    EXPECT_EQ(color, (Color{1, 2, 9, 0}));

    // Each reader refuses index 5, the number 3, and must name its own wanted form.
    const struct {
        bool (*read)(lua_State*, int);
        const char* wanted;
    } refusals[] = {
        {[](lua_State* s, int i) { Point p; return Lua::ReadPoint(s, i, p); }, "(wanted type `table`)"},
        {[](lua_State* s, int i) { Rect r; return Lua::ReadRect(s, i, r); }, "(wanted type `rect table`)"},
        {[](lua_State* s, int i) { Color c; return Lua::ReadColor(s, i, c); }, "(wanted type `color table`)"},
    };
    for (const auto& refusal : refusals) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(refusal.read(state, 5));
        EXPECT_NE(testing::internal::GetCapturedStdout().find(refusal.wanted), std::string::npos) << refusal.wanted;
    }
    EXPECT_EQ(lua_gettop(state), 5);
}

// Script functions that read argument 2 by one table reader and give back what they read.
int TakePoint(lua_State* state)
{
    // Seeded with 7, so the cases can show that a missing number reads as 0, not as the seed.
    Point point{7, 7};
    Lua::ReadPoint(state, 2, point);
    Lua::PushPoint(state, point);
    return 1;
}

int TakeRect(lua_State* state)
{
    Rect rect{7, 7, 7, 7};
    Lua::ReadRect(state, 2, rect);
    // The rectangle goes back as a four-entry table through PushColor, so table.concat can join
    // left, top, right and bottom.
    Lua::PushColor(state, {rect.left, rect.top, rect.right, rect.bottom});
    return 1;
}

int TakeColor(lua_State* state)
{
    Color color{7, 7, 7, 7};
    Lua::ReadColor(state, 2, color);
    Lua::PushColor(state, color);
    return 1;
}

// A table without the numbers of the point, rectangle or colour wanted is still read as before (0
// where a number is missing), and is said so, naming the function, the argument and the form.
TEST_F(LuaArgs, TablesWithoutTheNumbersOfTheirFormWarn)
{
    lua_register(state, "TakePoint", TakePoint);
    lua_register(state, "TakeRect", TakeRect);
    lua_register(state, "TakeColor", TakeColor);
    // The warning names the first entry that is not a number, with its Lua type. It also uses the
    // name Lua knows for the call, so calling through the local take names take.
    const struct {
        const char* call; // a function body that returns the function's result
        const char* read; // the numbers read, joined by ";"
        const char* warning; // null: none
    } cases[] = {
        {"return TakePoint(nil, {330, 410})", "330;410", nullptr},
        {"return TakePoint(nil, {'330', 410, 'more'})", "330;410", nullptr},
        {"return TakePoint(nil, {x = 330, y = 410})", "0;0",
            "Warning! Argument 2 of `TakePoint` is a table without the numbers of a point: wanted {x, y}, numbers by "
            "position, but entry 1 is nil; it is read as 0\n"},
        {"return TakePoint(nil, {330})", "330;0", "of a point: wanted {x, y}, numbers by position, but entry 2 is nil"},
        {"return TakePoint(nil, {330, true})", "330;0", "but entry 2 is boolean"},
        {"return TakeRect(nil, {0, 0, 100, 50})", "0;0;100;50", nullptr},
        {"return TakeRect(nil, {0, 0, 100})", "0;0;100;0",
            "Argument 2 of `TakeRect` is a table without the numbers of a rectangle: wanted {left, top, right, bottom}, "
            "numbers by position, but entry 4 is nil"},
        {"return TakeRect(nil, {x = 1, y = 2, width = 3, height = 4})", "0;0;0;0", "but entry 1 is nil"},
        {"return TakeColor(nil, {1, 0.5, 0, 1})", "1;0.5;0;1", nullptr},
        {"return TakeColor(nil, {r = 1, g = 1, b = 1, a = 1})", "0;0;0;0",
            "Argument 2 of `TakeColor` is a table without the numbers of a colour: wanted {r, g, b, a}, numbers by "
            "position, but entry 1 is nil"},
        {"return TakeColor(nil, {1, 1, 'white', 1})", "1;1;0;1", "but entry 3 is string"},
        {"local take = TakeColor return take(nil, {})", "0;0;0;0", "Argument 2 of `take` is a table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        lua_settop(state, 0);
        testing::internal::CaptureStdout();
        // Each call runs inside an anonymous function, and its result table is joined with ';'
        // into the global read, so the point {330, 410} comes back as "330;410".
        Run((std::string("read = table.concat((function() ") + c.call + " end)(), ';')").c_str());
        const std::string printed = testing::internal::GetCapturedStdout();
        // A case without a warning must print nothing at all; otherwise the expected text need
        // only appear somewhere in the output.
        if (c.warning == nullptr)
            EXPECT_EQ(printed, "");
        else
            EXPECT_NE(printed.find(c.warning), std::string::npos) << printed;
        lua_getglobal(state, "read");
        EXPECT_STREQ(lua_tostring(state, -1), c.read);
    }
    lua_settop(state, 0);
}

// Called from C, the function has no name of Lua's to give.
TEST_F(LuaArgs, ATableWarningFromACallOutsideScriptsNamesNoFunction)
{
    // Argument 1 is nil and argument 2 a table without numbers, so the reader warns and reads both
    // coordinates as 0.
    lua_pushcfunction(state, TakePoint);
    lua_pushnil(state);
    Push("{x = 1, y = 2}");
    testing::internal::CaptureStdout();
    ASSERT_EQ(lua_pcall(state, 2, 1, 0), LUA_OK);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Warning! Argument 2 of the function called is a table without the numbers of a point"),
        std::string::npos)
        << printed;
    lua_settop(state, 0);
}

TEST_F(LuaArgs, StringMapTakesStringKeysWithTostringValues)
{
    // Only string keys are kept, so [1] is skipped. Values are turned into text as tostring would,
    // so true becomes "true" and d's __tostring gives "T". The map is replaced, not merged, so the
    // old entry is gone.
    Push("{a = 1, b = 'x', c = true, [1] = 'skipped', d = setmetatable({}, {__tostring = function() return 'T' end})}");
    std::map<std::string, std::string> map{{"old", "entry"}};
    EXPECT_TRUE(Lua::ReadStringMap(state, 1, map));
    const std::map<std::string, std::string> expected{{"a", "1"}, {"b", "x"}, {"c", "true"}, {"d", "T"}};
    EXPECT_EQ(map, expected);
    EXPECT_EQ(lua_gettop(state), 1);
}

TEST_F(LuaArgs, StringMapRefusesAnythingButATable)
{
    // A string, a number and nil are all refused the same way, and the old entry stays.
    for (const char* expression : {"'a=1'", "5", "nil"}) {
        SCOPED_TRACE(expression);
        lua_settop(state, 0);
        Push(expression);
        std::map<std::string, std::string> map{{"old", "entry"}};
        testing::internal::CaptureStdout();
        EXPECT_FALSE(Lua::ReadStringMap(state, 1, map));
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("(wanted type `table`)"), std::string::npos) << printed;
        EXPECT_EQ(map.size(), 1u) << "a refusal leaves the caller's map";
    }
    lua_settop(state, 0);
}

// Each optional reader, given an absent argument, a nil, a good value and a wrong one. Absent and
// nil are quiet and give the fallback; a wrong value gives the fallback after the warning.
struct OptionalCase {
    const char* name;
    const char* good;    // a Lua expression the reader accepts
    const char* wrong;   // one it refuses
    const char* wanted;  // the warning's wanted-type word
    // Reads argument `index` with the fallback the case knows and says what it got, as text.
    std::string (*read)(lua_State* state, int index);
    // What read must return when the fallback is used, and when the good value is read.
    const char* fallbackText;
    const char* goodText;
};

// Formats through operator<<, so a bool prints as 1 or 0 and the float 0.25 as "0.25".
template <class T> std::string Text(const T& value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

TEST_F(LuaArgs, OptionalReadersAreQuietWhenTheArgumentIsAbsent)
{
    // Good values follow the plain readers: 2.5 rounds to 2, -1 and '-1' give 4294967295, and 257
    // gives byte 1. OptStringMap's text is the map's size followed by k's value, so {k = 1} gives
    // "11".
    const OptionalCase cases[] = {
        {"OptCString", "'abc'", "{}", "string", [](lua_State* s, int i) { return std::string(Lua::OptCString(s, i, "fb")); }, "fb", "abc"},
        {"OptString", "42", "{}", "string", [](lua_State* s, int i) { return Lua::OptString(s, i, "fb"); }, "fb", "42"},
        {"OptSymbol", "'sym'", "true", "string", [](lua_State* s, int i) { return std::string(Lua::OptSymbol(s, i, Symbol::Intern("fb")).c_str()); }, "fb", "sym"},
        {"OptInt", "2.5", "'x'", "integer number", [](lua_State* s, int i) { return Text(Lua::OptInt(s, i, -7)); }, "-7", "2"},
        {"OptUInt", "-1", "{}", "integer number", [](lua_State* s, int i) { return Text(Lua::OptUInt(s, i, 9)); }, "9", "4294967295"},
        {"OptUInt64", "'-1'", "{}", "integer number", [](lua_State* s, int i) { return Text(Lua::OptUInt64(s, i, 9)); }, "9", "4294967295"},
        {"OptByte", "257", "false", "integer number", [](lua_State* s, int i) { return Text(int(Lua::OptByte(s, i, 3))); }, "3", "1"},
        {"OptDouble", "'0.5'", "{}", "number", [](lua_State* s, int i) { return Text(Lua::OptDouble(s, i, 1.5)); }, "1.5", "0.5"},
        {"OptFloat", "0.25", "'x'", "number", [](lua_State* s, int i) { return Text(Lua::OptFloat(s, i, 1.5f)); }, "1.5", "0.25"},
        {"OptBool", "false", "1", "bool", [](lua_State* s, int i) { return Text(Lua::OptBool(s, i, true)); }, "1", "0"},
        {"OptPoint", "{3, 4}", "'p'", "table", [](lua_State* s, int i) { Point p = Lua::OptPoint(s, i, {1, 2}); return Text(p.x) + ";" + Text(p.y); }, "1;2", "3;4"},
        {"OptRect", "{1, 2, 3, 4}", "5", "rect table", [](lua_State* s, int i) { Rect r = Lua::OptRect(s, i, {9, 9, 9, 9}); return Text(r.left) + ";" + Text(r.bottom); }, "9;9", "1;4"},
        {"OptColor", "{0, 0.5, 1, 1}", "5", "color table", [](lua_State* s, int i) { Color c = Lua::OptColor(s, i, {1, 1, 1, 0}); return Text(c.g) + ";" + Text(c.a); }, "1;0", "0.5;1"},
        {"OptStringMap", "{k = 1}", "'k=1'", "table", [](lua_State* s, int i) { auto m = Lua::OptStringMap(s, i); return Text(m.size()) + (m.count("k") ? m["k"] : ""); }, "0", "11"},
    };
    for (const OptionalCase& c : cases) {
        SCOPED_TRACE(c.name);
        lua_settop(state, 0);
        // Index 1 is nil, 2 the good value and 3 the wrong one; index 4 is past the top, so it is
        // absent.
        Push("nil");
        Push(c.good);
        Push(c.wrong);
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.read(state, 4), c.fallbackText) << "absent";
        EXPECT_EQ(c.read(state, 1), c.fallbackText) << "nil";
        EXPECT_EQ(c.read(state, 2), c.goodText);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "absent, nil and good values are quiet";
        // Only the wrong value warns, and the warning names argument 3.
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.read(state, 3), c.fallbackText) << "wrong";
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("Warning! Argument 3 has type"), std::string::npos) << printed;
        EXPECT_NE(printed.find(std::string("(wanted type `") + c.wanted + "`)"), std::string::npos) << printed;
        // Optional reads, like the plain ones, leave all three pushed values in place.
        EXPECT_EQ(lua_gettop(state), 3);
    }
    lua_settop(state, 0);
}

TEST_F(LuaArgs, PointsCarryThePointMetatable)
{
    // PushPoint is expected to attach whatever the global PointMetatable holds at the time of the
    // push. With __add set, adding the two points sums their first entries: 1.5 + 2 = 3.5.
    Run("PointMetatable = {__add = function(a, b) return a[1] + b[1] end}");
    Lua::PushPoint(state, {1.5f, -2});
    Lua::PushPoint(state, {2, 0});
    lua_arith(state, LUA_OPADD);
    EXPECT_EQ(lua_tonumber(state, -1), 3.5);
    lua_pop(state, 1);

    // With the global cleared, a point is pushed bare, and RawNumberAt still reads its entries by
    // position.
    Run("PointMetatable = nil");
    Lua::PushPoint(state, {3, 4});
    EXPECT_FALSE(lua_getmetatable(state, -1));
    EXPECT_EQ(Lua::RawNumberAt(state, -1, 1), 3.0);
    EXPECT_EQ(Lua::RawNumberAt(state, -1, 2), 4.0);
    lua_pop(state, 1);
    EXPECT_EQ(lua_gettop(state), 0);
}

TEST_F(LuaArgs, Pushers)
{
    // Bits 63 and 0 are set, and PushFlags64 gives 64 binary digits, most significant first: a 1,
    // 62 zeros, then a 1.
    Lua::PushFlags64(state, (uint64_t(1) << 63) | 1);
    EXPECT_EQ(std::string(lua_tostring(state, -1)), "1" + std::string(62, '0') + "1");
    Lua::PushColor(state, {0.5f, 0.25f, 1, 0});
    // The UTF-16 text comes out as its UTF-8 bytes.
    Lua::PushWideString(state, u"h\u00e9llo");
    EXPECT_STREQ(lua_tostring(state, -1), "h\xc3\xa9llo");
    // lua_setglobal pops the top, so text goes first and then color, leaving only the flags string
    // at a height of 1.
    lua_setglobal(state, "text");
    lua_setglobal(state, "color");
    Run("assert(color[1] == 0.5 and color[2] == 0.25 and color[3] == 1 and color[4] == 0 and #color == 4)");
    EXPECT_EQ(lua_gettop(state), 1);
}

// A script-facing function that records the current script state it ran under, then raises when
// its argument says so.
lua_State* contextSeen = nullptr;
int RecordContextThenMaybeRaise(lua_State* state)
{
    // The test expects CurrentLuaContext to hold this state during the call when no outer context
    // is set, and to return to its earlier value afterwards, whether the function returns or
    // raises through luaL_error.
    LuaContextScope context(state);
    contextSeen = CurrentLuaContext;
    if (lua_toboolean(state, 1))
        return luaL_error(state, "raised on purpose");
    return 0;
}

TEST_F(LuaArgs, ContextScopeHoldsTheCallsStateAndIsRestoredOnEveryWayOut)
{
    lua_register(state, "record", RecordContextThenMaybeRaise);
    ASSERT_EQ(CurrentLuaContext, nullptr);
    // One call returns normally and the other raises inside a script pcall; after each, the
    // context must be null again.
    for (const char* code : {"record(false)", "assert(not pcall(record, true))"}) {
        SCOPED_TRACE(code);
        contextSeen = nullptr;
        Run(code);
        EXPECT_EQ(contextSeen, state);
        EXPECT_EQ(CurrentLuaContext, nullptr);
    }
    // A call already served by an outer one keeps the outer state, also after an error.
    lua_State* outer = lua_newthread(state);
    // With an outer context already set, record must see that context rather than its own state,
    // and must leave it set.
    CurrentLuaContext = outer;
    Run("assert(not pcall(record, true))");
    EXPECT_EQ(contextSeen, outer);
    EXPECT_EQ(CurrentLuaContext, outer);
    CurrentLuaContext = nullptr;
    lua_pop(state, 1);
}

} // namespace
} // namespace QOR
