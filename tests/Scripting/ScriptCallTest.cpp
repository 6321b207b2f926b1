/*
 * Checks the glue that turns a C++ function into a Lua table row. Row<Class, Name, Operation>
 * yields a luaL_Reg that resolves the called object against Class, converts each further Lua
 * argument, calls the operation and pushes its result. Probe operations either write what they
 * received into the global seen as text or return fixed values, so one case table per kind checks
 * conversions, warnings and result shapes. The fixture registers them as Probe over a room whose
 * lamp is o and whose scene is s. It points liveObject at a live object and deadObject at a freed
 * address.
 */
#include "Scripting/ScriptCall.h"

#include "Objects/Object.h"
#include "Objects/Scene.h"
#include "ScriptingTestState.h"

#include <cmath>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace QOR {
namespace {

using namespace Scripting;
using ScriptingTest::boxes;

// What the probe operations saw, as text, so that one table of cases can check every kind.
std::string seen;

// Formats through an ostringstream with default settings, so 0.5f prints as 0.5 and 1e300 as
// 1e+300, the strings the cases expect.
template <class T> std::string Text(const T& value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// The explicit values 0 and 1 are the numbers Lua passes and receives, so TakeEnum(1) records 1
// and GiveEnum pushes 1.
enum class Mode : int { kFirst = 0, kSecond = 1 };

// A null pointer is recorded as <null>, apart from the empty text ''. The nil case expects '', so
// nil arrives as empty text rather than null.
void TakeString(Scriptable&, const char* value) { seen = value != nullptr ? "'" + std::string(value) + "'" : "<null>"; }
// Only the length is recorded, plus " null" for a null pointer. 'te\0xt' gives 5, showing the zero
// byte is kept, and nil gives 0 with a non-null pointer.
void TakeStringView(Scriptable&, std::string_view value) { seen = Text(value.size()) + (value.data() ? "" : " null"); }
void TakeStringObject(Scriptable&, const std::string& value) { seen = "'" + value + "'"; }
void TakeSymbol(Scriptable&, Symbol value) { seen = "'" + std::string(value.c_str()) + "'"; }
// The cases expect truncation and saturation: 2.5 gives 2, NaN from 0/0 gives 0 and 1e300 gives
// 2147483647, the largest int32_t.
void TakeInt(Scriptable&, int32_t value) { seen = Text(value); }
// -1 arrives as 4294967295, which is 2^32 - 1.
void TakeUInt(Scriptable&, uint32_t value) { seen = Text(value); }
void TakeUInt64(Scriptable&, uint64_t value) { seen = Text(value); }
// Printed as int so the stream shows a number, not a character; 257 arrives as 1, which is 257 -
// 256.
void TakeByte(Scriptable&, unsigned char value) { seen = Text(int(value)); }
void TakeFloat(Scriptable&, float value) { seen = Text(value); }
void TakeDouble(Scriptable&, double value) { seen = Text(value); }
void TakeBool(Scriptable&, bool value) { seen = value ? "true" : "false"; }
void TakeEnum(Scriptable&, Mode value) { seen = Text(int(value)); }
void TakePoint(Scriptable&, Point value) { seen = Text(value.x) + ";" + Text(value.y); }
void TakeRect(Scriptable&, const Rect& value)
{
    seen = Text(value.left) + ";" + Text(value.top) + ";" + Text(value.right) + ";" + Text(value.bottom);
}
void TakeColor(Scriptable&, const Color& value)
{
    seen = Text(value.r) + ";" + Text(value.g) + ";" + Text(value.b) + ";" + Text(value.a);
}
// Records the kind as a number before the value's text; {1, 2} is expected as 5:1;2 and nil as
// 0:nil.
void TakeValue(Scriptable&, const Property& value) { seen = Text(int(value.GetKind())) + ":" + value.ToString(); }
// Each pair is written as key=text followed by a comma. Only string keys reach the map, so {a = 1,
// [2] = 'skipped'} records {a=1,}.
void TakeMap(Scriptable&, const StringMap& value)
{
    seen = "{";
    for (const auto& [key, text] : value)
        seen += key + "=" + text + ",";
    seen += "}";
}
// Both a source string and a function give non-empty code; a boolean gives empty code with a
// warning.
void TakeCode(Scriptable&, const ScriptCode& value) { seen = value.Code().empty() ? "empty" : "code"; }
// Null arrives as none; otherwise the path is recorded, so o gives /Room/Lamp and Game gives /.
void TakeScriptable(Scriptable&, Scriptable* value) { seen = value != nullptr ? value->GetPath() : "none"; }
void TakeObject(Scriptable&, Object* value) { seen = value != nullptr ? value->GetPath() : "none"; }
void TakeScene(Scriptable&, Scene* value) { seen = value != nullptr ? value->GetPath() : "none"; }
// Reads an object argument and a number in one call; the string '7' is converted to 7.
void TakeTwo(Scriptable&, Scene* scene, int32_t n) { seen = (scene != nullptr ? scene->GetPath() : "none") + "," + Text(n); }

// Results of every kind, from fixed values and from objects the test sets.
Scriptable* liveObject = nullptr;
// deadObject holds an address freed in SetUp. The cases expect it to push nil as a result and to
// be refused as an argument.
Scriptable* deadObject = nullptr;

void GiveNothing(Scriptable&) {}
bool GiveBool(Scriptable&) { return true; }
int32_t GiveInt(Scriptable&) { return -3; }
uint32_t GiveUInt(Scriptable&) { return 4294967295u; }
float GiveFloat(Scriptable&) { return 0.5f; }
double GiveDouble(Scriptable&) { return 1e300; }
Mode GiveEnum(Scriptable&) { return Mode::kSecond; }
// Bits are written lowest first: 5 is binary 101, so the string is '101' followed by 61 zeros.
Bits64 GiveBits(Scriptable&) { return {5}; }
Bits64 GiveZeroBits(Scriptable&) { return {}; }
Bits64 GiveAllBits(Scriptable&) { return {~uint64_t(0)}; }
// The length 3 keeps the zero byte, which the pushed result must carry through as 'a\0b'.
std::string GiveString(Scriptable&) { return std::string("a\0b", 3); }
// Returns a reference to the called object's own name, so the lamp gives 'Lamp'.
const std::string& GiveStringRef(Scriptable& self) { return self.GetName(); }
const char* GiveNullText(Scriptable&) { return nullptr; }
Symbol GiveSymbol(Scriptable&) { return Symbol::Intern("sym"); }
Symbol GiveEmptySymbol(Scriptable&) { return Symbol(); }
// Pushed as UTF-8, so é becomes the two bytes 195 and 169.
std::u16string GiveWide(Scriptable&) { return u"h\u00e9"; }
Scriptable* GiveLive(Scriptable&) { return liveObject; }
Scriptable* GiveDead(Scriptable&) { return deadObject; }
Scene* GiveNone(Scriptable&) { return nullptr; }
Point GivePoint(Scriptable&) { return {1.5f, -2}; }
Rect GiveRect(Scriptable&) { return {1, 2, 3, 4}; }
Color GiveColor(Scriptable&) { return {0.25f, 0.5f, 0.75f, 1}; }
Property GiveValue(Scriptable&) { return Property(Point{3, 4}); }
// Static storage keeps the returned reference valid after the call; this default Property is
// pushed as nil.
const Property& GiveNullValue(Scriptable&)
{
    static const Property null;
    return null;
}
// A pair becomes a two-element table, and the dead second pointer becomes nil there.
std::pair<Scriptable*, Scriptable*> GivePair(Scriptable&) { return {liveObject, deadObject}; }
TouchFinger GiveFinger(Scriptable&) { return {7, 0.25f, 0.5f, 1}; }
// Null and dead entries push nil and are skipped rather than leaving holes, so these four entries
// give {o, o}.
std::vector<Scriptable*> GiveObjects(Scriptable&) { return {liveObject, nullptr, deadObject, liveObject}; }
// An empty Symbol pushes '' rather than nil, so all three entries stay.
std::vector<Symbol> GiveSymbols(Scriptable&) { return {Symbol::Intern("a"), Symbol(), Symbol::Intern("c")}; }
// The empty Property pushes nil and is skipped, leaving {1, 'x'}.
std::vector<Property> GiveValues(Scriptable&) { return {Property(1.0), Property(), Property("x")}; }
std::vector<TouchFinger> GiveFingers(Scriptable&) { return {{1, 0, 0, 0}, {2, 1, 1, 1}}; }
// An empty vector still gives a table, not nil.
std::vector<std::string> GiveStrings(Scriptable&) { return {}; }

// Script states seen by a nested call, and a call that runs Lua code on the main state.
lua_State* innerContext = nullptr;
lua_State* contextAfterInner = nullptr;
// Records the script state that is current while a probe operation runs.
void RecordContext(Scriptable&) { innerContext = CurrentLuaContext; }
bool RunNested(Scriptable&, const char* source)
{
    lua_State* main = MainLuaHost().State();
    const int top = lua_gettop(main);
    // Runs source on the main state rather than the caller's and reports whether it ran without a
    // Lua error.
    const bool ran = luaL_dostring(main, source) == LUA_OK;
    // Restores the main stack's height so nothing the chunk left behind stays there.
    lua_settop(main, top);
    // Taken after the nested chunk's calls have all ended.
    contextAfterInner = CurrentLuaContext;
    return ran;
}

// The cases expect the exception's text, followed by the function's name, to become the Lua error
// message.
void Throws(Scriptable&) { throw std::runtime_error("boom"); }

// Registered through Row<Scene>, so any caller that does not resolve to a scene is refused before
// this runs.
void SceneOnly(Scene& scene) { seen = scene.GetPath(); }

// Fixes the class to Scriptable, so any resolvable object can be the called object of a probe.
template <FunctionName Name, auto Operation> inline constexpr luaL_Reg ProbeRow = Row<Scriptable, Name, Operation>;

// 57 rows ended by kEndOfTable; RowCount and the first-name check below rely on this count and
// order.
const luaL_Reg kProbeFunctions[] = {
    ProbeRow<"TakeString", &TakeString>,
    ProbeRow<"TakeStringView", &TakeStringView>,
    ProbeRow<"TakeStringObject", &TakeStringObject>,
    ProbeRow<"TakeSymbol", &TakeSymbol>,
    ProbeRow<"TakeInt", &TakeInt>,
    ProbeRow<"TakeUInt", &TakeUInt>,
    ProbeRow<"TakeUInt64", &TakeUInt64>,
    ProbeRow<"TakeByte", &TakeByte>,
    ProbeRow<"TakeFloat", &TakeFloat>,
    ProbeRow<"TakeDouble", &TakeDouble>,
    ProbeRow<"TakeBool", &TakeBool>,
    ProbeRow<"TakeEnum", &TakeEnum>,
    ProbeRow<"TakePoint", &TakePoint>,
    ProbeRow<"TakeRect", &TakeRect>,
    ProbeRow<"TakeColor", &TakeColor>,
    ProbeRow<"TakeValue", &TakeValue>,
    ProbeRow<"TakeMap", &TakeMap>,
    ProbeRow<"TakeCode", &TakeCode>,
    ProbeRow<"TakeScriptable", &TakeScriptable>,
    ProbeRow<"TakeObject", &TakeObject>,
    ProbeRow<"TakeScene", &TakeScene>,
    ProbeRow<"TakeTwo", &TakeTwo>,
    ProbeRow<"GiveNothing", &GiveNothing>,
    ProbeRow<"GiveBool", &GiveBool>,
    ProbeRow<"GiveInt", &GiveInt>,
    ProbeRow<"GiveUInt", &GiveUInt>,
    ProbeRow<"GiveFloat", &GiveFloat>,
    ProbeRow<"GiveDouble", &GiveDouble>,
    ProbeRow<"GiveEnum", &GiveEnum>,
    ProbeRow<"GiveBits", &GiveBits>,
    ProbeRow<"GiveZeroBits", &GiveZeroBits>,
    ProbeRow<"GiveAllBits", &GiveAllBits>,
    ProbeRow<"GiveString", &GiveString>,
    ProbeRow<"GiveStringRef", &GiveStringRef>,
    ProbeRow<"GiveNullText", &GiveNullText>,
    ProbeRow<"GiveSymbol", &GiveSymbol>,
    ProbeRow<"GiveEmptySymbol", &GiveEmptySymbol>,
    ProbeRow<"GiveWide", &GiveWide>,
    ProbeRow<"GiveLive", &GiveLive>,
    ProbeRow<"GiveDead", &GiveDead>,
    ProbeRow<"GiveNone", &GiveNone>,
    ProbeRow<"GivePoint", &GivePoint>,
    ProbeRow<"GiveRect", &GiveRect>,
    ProbeRow<"GiveColor", &GiveColor>,
    ProbeRow<"GiveValue", &GiveValue>,
    ProbeRow<"GiveNullValue", &GiveNullValue>,
    ProbeRow<"GivePair", &GivePair>,
    ProbeRow<"GiveFinger", &GiveFinger>,
    ProbeRow<"GiveObjects", &GiveObjects>,
    ProbeRow<"GiveSymbols", &GiveSymbols>,
    ProbeRow<"GiveValues", &GiveValues>,
    ProbeRow<"GiveFingers", &GiveFingers>,
    ProbeRow<"GiveStrings", &GiveStrings>,
    ProbeRow<"RecordContext", &RecordContext>,
    ProbeRow<"RunNested", &RunNested>,
    ProbeRow<"Throws", &Throws>,
    Row<Scene, "SceneOnly", &SceneOnly>,
    kEndOfTable,
};

class ScriptCall : public ScriptingTest::TableTest {
protected:
    void SetUp() override
    {
        TableTest::SetUp();
        Register("Probe", kProbeFunctions);
        MakeRoom();
        // The fixture's own object, which the result cases compare with o.
        liveObject = object.get();
        // An address that was an object once and is no more.
        deadObject = new Object();
        delete deadObject;
        seen.clear();
    }
    void TearDown() override
    {
        // Cleared so no later test reads these pointers after the fixture's objects are gone.
        liveObject = nullptr;
        deadObject = nullptr;
        TableTest::TearDown();
    }
};

// One call passing o and a single argument, with what the operation must record and the warning
// expected.
struct ArgumentCase {
    const char* function;
    const char* argument; // Lua expression
    const char* seen;     // what the operation received
    const char* warning;  // the wanted-type word of the expected warning, or null for none
};

TEST_F(ScriptCall, EachArgumentKindReadsItsValuesAndPassesTheNeutralValueForOthers)
{
    // Numbers are taken where text is wanted, as 12 becomes '12', but not where a bool is wanted:
    // 1 gives false with a warning. The const char* and string_view kinds read nil silently as
    // empty text, while std::string warns on it.
    const ArgumentCase cases[] = {
        {"TakeString", "'text'", "'text'", nullptr},
        {"TakeString", "12", "'12'", nullptr},
        {"TakeString", "nil", "''", nullptr},
        {"TakeString", "{}", "''", "string"},
        {"TakeStringView", "'te\\0xt'", "5", nullptr},
        {"TakeStringView", "12", "2", nullptr},
        {"TakeStringView", "nil", "0", nullptr},
        {"TakeStringView", "{}", "0", "string"},
        {"TakeStringObject", "'text'", "'text'", nullptr},
        {"TakeStringObject", "nil", "''", "string"},
        {"TakeSymbol", "'name'", "'name'", nullptr},
        {"TakeSymbol", "true", "''", "string"},
        {"TakeInt", "2.5", "2", nullptr},
        {"TakeInt", "'3.5'", "4", nullptr},
        {"TakeInt", "0/0", "0", nullptr},
        {"TakeInt", "1e300", "2147483647", nullptr},
        {"TakeInt", "'x'", "0", "integer number"},
        {"TakeUInt", "-1", "4294967295", nullptr},
        {"TakeUInt64", "-1", "4294967295", nullptr},
        {"TakeByte", "257", "1", nullptr},
        {"TakeFloat", "'0.5'", "0.5", nullptr},
        {"TakeFloat", "'half'", "0", "number"},
        {"TakeDouble", "1e300", "1e+300", nullptr},
        {"TakeBool", "true", "true", nullptr},
        {"TakeBool", "1", "false", "bool"},
        {"TakeBool", "nil", "false", "bool"},
        {"TakeEnum", "1", "1", nullptr},
        {"TakePoint", "{1, 2}", "1;2", nullptr},
        {"TakePoint", "5", "0;0", "table"},
        {"TakeRect", "{1, 2, 3, 4}", "1;2;3;4", nullptr},
        {"TakeRect", "'r'", "0;0;0;0", "rect table"},
        {"TakeColor", "{0.5, 0.5, 0.5, 0.5}", "0.5;0.5;0.5;0.5", nullptr},
        {"TakeColor", "false", "0;0;0;1", "color table"},
        {"TakeValue", "{1, 2}", "5:1;2", nullptr},
        {"TakeValue", "nil", "0:nil", nullptr},
        {"TakeValue", "print", "0:nil", "property (number, string, table, bool, userdata, nil)"},
        {"TakeMap", "{a = 1, [2] = 'skipped'}", "{a=1,}", nullptr},
        {"TakeMap", "'a=1'", "{}", "table"},
        {"TakeCode", "'return function() end'", "code", nullptr},
        {"TakeCode", "function() end", "code", nullptr},
        {"TakeCode", "true", "empty", "code string"},
        {"TakeScriptable", "o", "/Room/Lamp", nullptr},
        {"TakeScriptable", "'/Room/'", "/Room/", nullptr},
        {"TakeScriptable", "Game", "/", nullptr},
        {"TakeScriptable", "nil", "none", nullptr},
        {"TakeObject", "o", "/Room/Lamp", nullptr},
        {"TakeObject", "nil", "none", nullptr},
        {"TakeScene", "s", "/Room/", nullptr},
        {"TakeTwo", "s, '7'", "/Room/,7", nullptr},
    };
    // Every call uses o as the called object. seen starts as <not called>, so a call that never
    // reaches the operation shows.
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(std::string(c.function) + "(" + c.argument + ")");
        seen = "<not called>";
        boxes.clear();
        Quiet(std::string("result = Probe.") + c.function + "(o, " + c.argument + ")");
        EXPECT_EQ(seen, c.seen);
        if (c.warning == nullptr) {
            EXPECT_TRUE(boxes.empty()) << Boxes();
        } else {
            // A wrong value raises exactly one wanted-type warning, and the operation still runs
            // with a neutral value; for example, false as a color gives 0;0;0;1.
            EXPECT_EQ(boxes.size(), 1u) << Boxes();
            EXPECT_TRUE(Said(std::string("(wanted type `") + c.warning + "`)")) << Boxes();
            EXPECT_FALSE(Said("in call to function")) << "a wrong value does not fail the call";
        }
        EXPECT_EQ(GlobalText("result"), "<not text>") << "a function without a result gives nil";
    }
}

TEST_F(ScriptCall, ObjectArgumentsOfTheWrongClassOrThatNameNothingAbandonTheCall)
{
    const struct {
        const char* call;
        const char* said;
    } cases[] = {
        {"Probe.TakeObject(o, s)", "Argument 2 is Scriptable, but not type Object"},
        {"Probe.TakeScene(o, o)", "Argument 2 is Scriptable, but not type Object"},
        // The Game is a scene, but not one where a plain scene is wanted.
        {"Probe.TakeScene(o, Game)", "Argument 2 is Scriptable, but not type Object"},
        {"Probe.TakeScene(o, '/Nowhere/')", "Could not find object `/Nowhere/`"},
        {"Probe.TakeScriptable(o, 5)", "(wanted type `userdata or Game table`)"},
        {"Probe.TakeScriptable(o, {})", "(wanted type `userdata or Game table`)"},
        {"Probe.TakeScriptable(o, dead)", "(wanted type `userdata or Game table`)"},
        {"Probe.TakeTwo(o, o, 1)", "Argument 2 is Scriptable, but not type Object"},
    };
    // Binds the freed address to a global so scripts can pass it.
    SetGlobalObject("dead", deadObject);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        seen = "<not called>";
        boxes.clear();
        Quiet(std::string("result = ") + c.call);
        // A wrong object argument abandons the call: the operation never runs, one error is
        // counted and the function is named.
        EXPECT_EQ(seen, "<not called>");
        EXPECT_TRUE(Said(c.said)) << Boxes();
        EXPECT_EQ(ErrorCount(), 1) << Boxes();
        // The name lies between the 6 characters of "Probe." and the first "(", so
        // "Probe.TakeObject(o, s)" gives TakeObject.
        const std::string name = std::string(c.call).substr(6, std::string(c.call).find('(') - 6);
        EXPECT_TRUE(Said("    in call to function " + name)) << Boxes();
        EXPECT_EQ(GlobalText("result"), "<not text>");
    }
}

struct ResultCase {
    const char* function;
    const char* check; // a Lua expression over the result r that must be true
};

TEST_F(ScriptCall, EachResultKindIsPushedByItsRule)
{
    // The GivePoint and GiveValue checks require this global table as their result's metatable.
    Run("PointMetatable = {}");
    SetGlobalObject("dead", deadObject);
    // Cases that push nil check n == 1, so exactly one nil is expected rather than no result.
    const ResultCase cases[] = {
        {"GiveNothing", "r == nil and n == 1"},
        {"GiveBool", "r == true"},
        {"GiveInt", "r == -3"},
        {"GiveUInt", "r == 4294967295"},
        {"GiveFloat", "r == 0.5"},
        {"GiveDouble", "r == 1e300"},
        {"GiveEnum", "r == 1"},
        {"GiveBits", "r == '101' .. string.rep('0', 61)"},
        {"GiveZeroBits", "r == string.rep('0', 64)"},
        {"GiveAllBits", "r == string.rep('1', 64)"},
        {"GiveString", "r == 'a\\0b'"},
        {"GiveStringRef", "r == 'Lamp'"},
        {"GiveNullText", "r == nil and n == 1"},
        {"GiveSymbol", "r == 'sym'"},
        {"GiveEmptySymbol", "r == ''"},
        {"GiveWide", "r == 'h\\195\\169'"},
        {"GiveLive", "r == o"},
        {"GiveDead", "r == nil and n == 1"},
        {"GiveNone", "r == nil and n == 1"},
        {"GivePoint", "r[1] == 1.5 and r[2] == -2 and #r == 2 and getmetatable(r) == PointMetatable"},
        {"GiveRect", "r[1] == 1 and r[2] == 2 and r[3] == 3 and r[4] == 4 and getmetatable(r) == nil"},
        {"GiveColor", "r[1] == 0.25 and r[2] == 0.5 and r[3] == 0.75 and r[4] == 1 and getmetatable(r) == nil"},
        {"GiveValue", "r[1] == 3 and r[2] == 4 and getmetatable(r) == PointMetatable"},
        {"GiveNullValue", "r == nil and n == 1"},
        {"GivePair", "r[1] == o and r[2] == nil"},
        {"GiveFinger", "r[1] == 7 and r[2] == 0.25 and r[3] == 0.5 and r[4] == 1"},
        // Elements that push nil leave no hole.
        {"GiveObjects", "#r == 2 and r[1] == o and r[2] == o and r[3] == nil"},
        {"GiveSymbols", "#r == 3 and r[1] == 'a' and r[2] == '' and r[3] == 'c'"},
        {"GiveValues", "#r == 2 and r[1] == 1 and r[2] == 'x'"},
        {"GiveFingers", "#r == 2 and r[2][1] == 2 and r[2][4] == 1"},
        {"GiveStrings", "type(r) == 'table' and next(r) == nil"},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.function);
        boxes.clear();
        // pack returns select('#', ...) first, so n tells one pushed nil apart from no result at
        // all.
        Quiet(std::string("local function pack(...) return select('#', ...), ... end\n") + "n, r = pack(Probe." +
            c.function + "(o))\nok = " + c.check);
        // The check's outcome is read back from ok, and a false or nil fails the case.
        lua_getglobal(state, "ok");
        EXPECT_TRUE(lua_toboolean(state, -1));
        lua_pop(state, 1);
        EXPECT_TRUE(boxes.empty()) << Boxes();
    }
}

TEST_F(ScriptCall, AWrongArgumentCountCallsNothingAndGivesNilNotTheLastArgument)
{
    const struct {
        const char* call;
        const char* said;
    } cases[] = {
        {"Probe.TakeInt(o, 1, 2)", "Too much arguments (wanted 2, got 3)!"},
        {"Probe.TakeInt(o)", "Not enough arguments (wanted 2, got 1)!"},
        {"Probe.TakeInt()", "Not enough arguments (wanted 2, got 0)!"},
        {"Probe.GiveNothing(o, 42)", "Too much arguments (wanted 1, got 2)!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        seen = "<not called>";
        boxes.clear();
        Quiet(std::string("result = ") + c.call);
        EXPECT_EQ(seen, "<not called>");
        // TakeInt wants 2, the called object and its int, so (o, 1, 2) reports got 3. Exactly two
        // messages follow: the count message, then the line naming the function.
        ASSERT_EQ(boxes.size(), 2u) << Boxes();
        EXPECT_NE(boxes[0].find(c.said), std::string::npos) << Boxes();
        const std::string call = c.call;
        EXPECT_NE(boxes[1].find("    in call to function " + call.substr(6, call.find('(') - 6)), std::string::npos)
            << Boxes();
        // A wrong count warns without adding a counted error, unlike a wrong object argument.
        EXPECT_EQ(ErrorCount(), 0);
        EXPECT_EQ(GlobalText("result"), "<not text>");
    }
}

TEST_F(ScriptCall, TheCalledObjectIsResolvedOrTheCallIsFatal)
{
    const struct {
        const char* self;
        const char* seen;      // what SceneOnly received, or "<not called>"
        const char* said;      // a fatal text, or null
    } cases[] = {
        {"s", "/Room/", nullptr},
        {"'/Room/'", "/Room/", nullptr},
        {"Game", "/", nullptr},
        {"setmetatable({}, {__index = Game})", "<not called>", "(wanted type `userdata or Game table`)"},
        {"nil", "<not called>", "`this` is null!"},
        {"'/Nowhere/'", "<not called>", "Could not find object `/Nowhere/`"},
        {"''", "<not called>", "Could not find object ``"},
        {"5", "<not called>", "(wanted type `userdata or Game table`)"},
        {"dead", "<not called>", "(wanted type `userdata or Game table`)"},
        // An object is not a scene: the called object is checked against the table's class.
        {"o", "<not called>", "(wanted type `userdata or Game table`)"},
    };
    SetGlobalObject("dead", deadObject);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.self);
        seen = "<not called>";
        boxes.clear();
        // Game is accepted only as itself: a table that merely reaches it through __index is
        // refused like a number.
        Quiet(std::string("result = Probe.SceneOnly(") + c.self + ")");
        EXPECT_EQ(seen, c.seen);
        // A resolved caller reaches SceneOnly with no message at all.
        if (c.said == nullptr) {
            EXPECT_TRUE(boxes.empty()) << Boxes();
            continue;
        }
        // Each refused caller raises at least one error, names SceneOnly, and leaves result nil.
        EXPECT_TRUE(Said(c.said)) << Boxes();
        EXPECT_GE(ErrorCount(), 1) << Boxes();
        EXPECT_TRUE(Said("    in call to function SceneOnly")) << Boxes();
        EXPECT_EQ(GlobalText("result"), "<not text>");
    }
}

TEST_F(ScriptCall, ANestedCallLeavesTheOuterCallsScriptStateCurrent)
{
    // The outer call runs in a coroutine, so that its state differs from the main state the
    // nested call runs on.
    Quiet("co = coroutine.create(function() return Probe.RunNested(o, 'Probe.RecordContext(o) Probe.TakeInt(o)') end)\n"
          "ok, ran = coroutine.resume(co)");
    lua_getglobal(state, "co");
    // The coroutine's own state, which both recorded states are compared against.
    lua_State* outer = lua_tothread(state, -1);
    lua_pop(state, 1);
    EXPECT_EQ(GlobalText("ran"), "<not text>") << "a boolean";
    // The nested call runs on the main state, yet the outer coroutine's state must be the current
    // one inside it.
    EXPECT_EQ(innerContext, outer);
    EXPECT_EQ(contextAfterInner, outer) << "the nested call's end leaves the outer call's state current";
    // Once the outer call has returned, no state is current.
    EXPECT_EQ(CurrentLuaContext, nullptr);
    // The nested call's failure still reports, under the outer call's state.
    EXPECT_TRUE(Said("Not enough arguments (wanted 2, got 1)!")) << Boxes();
    EXPECT_TRUE(Said("    in call to function TakeInt")) << Boxes();
}

TEST_F(ScriptCall, ALibraryExceptionBecomesALuaErrorNamingTheFunction)
{
    // pcall catches the error so the chunk completes and the message can be read.
    Run("ok, message = pcall(Probe.Throws, o)");
    EXPECT_EQ(GlobalText("message"), "boom in call to function Throws");
    // The exception path also leaves no state current.
    EXPECT_EQ(CurrentLuaContext, nullptr);
}

TEST_F(ScriptCall, RowsCountTheirTable)
{
    // RowCount counts the rows before kEndOfTable, 57 here.
    EXPECT_EQ(RowCount(kProbeFunctions), std::size(kProbeFunctions) - 1);
    // Rows keep their declaration order, starting with TakeString.
    EXPECT_STREQ(kProbeFunctions[0].name, "TakeString");
}

} // namespace
} // namespace QOR
