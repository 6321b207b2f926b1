#include "Scripting/ObjectFunctions.h"

#include "Graphics/AnimationList.h"
#include "Graphics/Label.h"
#include "Graphics/ParticlePool.h"
#include "Graphics/ParticleSystem.h"
#include "Graphics/Video.h"
#include "Objects/Object.h"
#include "Objects/Scene.h"
#include "Objects/Sequence.h"
#include "ScriptingTestState.h"

#include <cstring>
#include <string>
#include <vector>

namespace QOR {
namespace {

using ScriptingTest::boxes;

// One row as the script interface describes it. Argument kinds, one letter per argument after the
// object: s string, y interned string, i integer, u unsigned integer, n number, b boolean, p point,
// c colour, r rectangle, v value, o object. Result: - none, b boolean, n number, s string, p point,
// 4 four numbers, o object or nil, a array, v value, P point or nil. Dirty: D the call with plain
// arguments marks a plain object dirty, C it leaves it clean, ? it depends on the object's parts.
struct TypedRow {
    const char* name;
    const char* arguments;
    char result;
    char dirty;
};

// Typed from the description of the table, in its order; SetLabel takes any number of arguments and
// is checked on its own.
const TypedRow kTyped[] = {
    {"IsInside", "p", 'b', 'C'},
    {"Hide", "", '-', '?'},
    {"Show", "", '-', '?'},
    {"StartEffect", "s", '-', '?'},
    {"StopEffect", "s", '-', '?'},
    {"IsEffectStarted", "s", 'b', 'C'},
    {"SetEffectParam", "ssv", '-', 'C'},
    {"GetEffectParam", "ss", 'v', 'C'},
    {"PauseEffect", "s", '-', '?'},
    {"UnpauseEffect", "s", '-', '?'},
    {"IsEffectPaused", "s", 'b', 'C'},
    {"EnsureEffect", "ss", 'b', '?'},
    {"GetCurrentSequence", "", 's', 'C'},
    {"StartSequence", "s", '-', '?'},
    {"RestartSequence", "", '-', '?'},
    {"StopSequence", "", '-', '?'},
    {"IsSequenceStarted", "", 'b', 'C'},
    {"AdvanceSequence", "", '-', '?'},
    {"GetCurrentSequencePointType", "", 'n', 'C'},
    {"SetPickingType", "i", '-', 'D'},
    {"GetPickingType", "", 'n', 'C'},
    {"SetShown", "b", '-', '?'},
    {"GetShown", "", 'b', 'C'},
    {"GetLocked", "", 'b', 'C'},
    {"SetLocked", "b", '-', '?'},
    {"SetCursor", "y", '-', 'D'},
    {"GetCursor", "", 's', 'C'},
    {"SetAlpha", "n", '-', 'D'},
    {"GetAlpha", "", 'n', 'C'},
    {"GetTotalAlpha", "", 'n', 'C'},
    {"SetGroupName", "y", '-', 'D'},
    {"GetGroupName", "", 's', 'C'},
    {"SetPause", "i", '-', 'D'},
    {"GetPause", "", 'n', 'C'},
    {"GetLocalMousePos", "", 'p', 'C'},
    {"SetFocusable", "b", '-', 'D'},
    {"GetFocusable", "", 'b', 'C'},
    {"GetHasKeyboardFocus", "", 'b', 'C'},
    {"GetShapeType", "", 'n', 'C'},
    {"SetShapeType", "i", '-', 'D'},
    {"GetShapeArea", "", 'n', 'C'},
    {"GetRandomPointInside", "", 'p', 'C'},
    {"TracePolygon", "pp", 'P', 'C'},
    {"GetPolygonPointCount", "", 'n', 'C'},
    {"GetPolygonPoint", "u", 'p', 'C'},
    {"GetDocking", "", 'n', 'C'},
    {"SetDocking", "i", '-', 'D'},
    {"SetSize", "p", '-', 'D'},
    {"GetSize", "", 'p', 'C'},
    {"GetBoundsInLocal", "", '4', 'C'},
    {"GetPosition", "", 'p', 'C'},
    {"SetPosition", "p", '-', 'D'},
    {"MovePosition", "nn", '-', '?'},
    {"GetAbsolutePosition", "", 'p', 'C'},
    {"SetAbsolutePosition", "p", '-', '?'},
    {"GetRotation", "", 'n', 'C'},
    {"SetRotation", "n", '-', 'D'},
    {"GetScale", "", 'p', 'C'},
    {"SetScale", "p", '-', 'D'},
    {"GetPivot", "", 'p', 'C'},
    {"SetPivot", "p", '-', 'D'},
    {"GetUVOffset", "", 'p', 'C'},
    {"SetUVOffset", "p", '-', 'D'},
    {"GetClipBounds", "", '4', 'C'},
    {"SetClipBounds", "r", '-', 'D'},
    {"GetClip", "", 'b', 'C'},
    {"SetClip", "b", '-', 'D'},
    {"GetParentScene", "", 'o', 'C'},
    {"GetSibling", "s", 'o', 'C'},
    {"GetObject", "s", 'o', 'C'},
    {"SetWindowedScene", "o", '-', 'D'},
    {"GetWindowedScene", "", 'o', 'C'},
    {"SetParentObject", "o", '-', 'D'},
    {"GetParentObject", "", 'o', 'C'},
    {"GetChildObjects", "", 'a', 'C'},
    {"SetBlendingMode", "i", '-', 'D'},
    {"GetBlendingMode", "", 'n', 'C'},
    {"SetBlendingColor", "c", '-', 'D'},
    {"GetBlendingColor", "", '4', 'C'},
    {"SetCurrentAnimation", "s", '-', '?'},
    {"GetCurrentAnimationName", "", 's', 'C'},
    {"HasAnimation", "s", 'b', 'C'},
    {"SetAnimationSpeed", "n", '-', '?'},
    {"SetAnimationFrame", "si", '-', '?'},
    {"GetAnimationFrame", "s", 'n', 'C'},
    {"GetAnimationFramesCount", "s", 'n', 'C'},
    {"StartAnimation", "", '-', '?'},
    {"StopAnimation", "", '-', '?'},
    {"RestartAnimation", "", '-', '?'},
    {"SetExternalFrames", "sos", '-', '?'},
    {"SetInternalFrames", "s", '-', '?'},
    {"GetFrameBounds", "si", '4', 'C'},
    {"SetFramePosition", "sip", '-', '?'},
    {"SetFrameScale", "sip", '-', '?'},
    {"DrawFrame", "sipni", '-', '?'},
    {"DrawObjectImmediate", "n", '-', '?'},
    {"DrawFrameTinted", "sipnic", '-', '?'},
    {"LoadAnimation", "si", '-', '?'},
    {"LoadParticleSystem", "i", '-', '?'},
    {"UnloadAnimation", "s", '-', '?'},
    {"UnloadParticleSystem", "", '-', '?'},
    {"IsAnimationLoaded", "s", 'b', 'C'},
    {"GetAnimationCount", "", 'n', 'C'},
    {"SetLabelColor", "c", '-', '?'},
    {"SetLabelAlign", "ii", '-', '?'},
    {"SetLabelShown", "b", '-', '?'},
    {"SetLabelScale", "n", '-', '?'},
    {"GetLabelTextLength", "", 'n', 'C'},
    {"GetLabelTextWidth", "", 'n', 'C'},
    {"GetLabelFontHeight", "", 'n', 'C'},
    {"GetLabelUTF8Text", "", 's', 'C'},
    {"IsPickable", "", 'b', 'C'},
    {"SetTransformParticles", "b", '-', 'D'},
    {"GetTransformParticles", "", 'b', 'C'},
    {"SetEmitterTarget", "soo", '-', '?'},
    {"HasParticleType", "s", 'b', 'C'},
    {"SetEmitterParticleType", "sos", '-', '?'},
    {"SetEmitterRunning", "sb", '-', '?'},
    {"SetEmitterPPS", "sn", '-', '?'},
    {"EmitParticles", "si", '-', '?'},
    {"EmitParticlesTo", "sopi", '-', '?'},
    {"SetParticleTypeParamNumber", "ssn", '-', '?'},
    {"SetParticleTypeParamPoint", "ssp", '-', '?'},
    {"SetParticleTypeParamColor", "ssc", '-', '?'},
    {"Temp_SetVideoParams", "sb", '-', '?'},
    {"PlayVideo", "", '-', '?'},
    {"StopVideo", "", '-', '?'},
    {"SetVideoLooped", "b", '-', '?'},
    {"SetNoSceneClip", "b", '-', 'D'},
    {"GetNoSceneClip", "", 'b', 'C'},
    {"SetGraphicSlotPosition", "ii", '-', '?'},
    {"UnloadGraphics", "", '-', '?'},
    {"LoadGraphics", "i", '-', '?'},
    {"SetObjectLoading", "i", '-', 'D'},
    {"GetObjectLoading", "", 'n', 'C'},
    {"GetCachedLoaded", "", 'b', 'C'},
    {"IsLoaded", "", 'b', '?'},
    {"BytesToLoad", "", 'n', 'C'},
    {"SetNonHintable", "b", '-', 'D'},
    {"GetNonHintable", "", 'b', 'C'},
    {"SetHintTarget", "b", '-', 'D'},
    {"GetHintTarget", "", 'b', 'C'},
    {"SetFadeSpeed", "n", '-', 'D'},
    {"GetFadeSpeed", "", 'n', 'C'},
    {"GetActivated", "", 'b', 'C'},
    {"GetCachedGlobalTranslation", "", 'p', 'C'},
};

// The wanted-type word of the argument-type warning for each kind.
std::string WantedWord(char kind)
{
    switch (kind) {
    case 's':
    case 'y':
        return "string";
    case 'i':
    case 'u':
        return "integer number";
    case 'n':
        return "number";
    case 'b':
        return "bool";
    case 'p':
        return "table";
    case 'c':
        return "color table";
    case 'r':
        return "rect table";
    case 'v':
        return "property (number, string, table, bool, userdata, nil)";
    case 'o':
        return "userdata or Game table";
    }
    return "?";
}

// A plain value of each kind, as Lua source; objects are nil, which every object argument takes.
const char* PlainValue(char kind)
{
    switch (kind) {
    case 's':
    case 'y':
        return "'x'";
    case 'i':
    case 'u':
        return "0";
    case 'n':
        return "0.5";
    case 'b':
        return "true";
    case 'p':
        return "{3, 4}";
    case 'c':
        return "{0.5, 0.5, 0.5, 1}";
    case 'r':
        return "{0, 0, 10, 10}";
    case 'v':
        return "1";
    }
    return "nil";
}

// The result kinds a script can see for a typed result.
const char* AcceptedResults(char result)
{
    switch (result) {
    case '-':
        return "nil";
    case 'b':
        return "boolean";
    case 'n':
        return "number";
    case 's':
        return "string";
    case 'p':
        return "point";
    case '4':
        return "four";
    case 'o':
        return "userdata nil";
    case 'a':
        return "array";
    case 'P':
        return "point nil";
    }
    return "nil boolean number string point four userdata array";
}

// The scene "/Room/" with the object "/Room/Lamp" (script global o) and, for the rows, fresh probe
// objects whose parent object, scene and windowed scene are set, so that object results are
// objects.
class ObjectFunctions : public ScriptingTest::TableTest {
protected:
    void SetUp() override
    {
        TableTest::SetUp();
        Register("Object", Scripting::kObjectFunctions);
        Run("PointMetatable = {}\n"
            "co = coroutine.create(function() end)\n"
            "function kind(r)\n"
            "  local t = type(r)\n"
            "  if t ~= 'table' then return t end\n"
            "  if getmetatable(r) == PointMetatable then\n"
            "    return (#r == 2 and type(r[1]) == 'number' and type(r[2]) == 'number') and 'point' or 'bad point'\n"
            "  end\n"
            "  if getmetatable(r) == nil and #r == 4 and type(r[1]) == 'number' and type(r[4]) == 'number' then\n"
            "    return 'four'\n"
            "  end\n"
            "  return getmetatable(r) == nil and 'array' or 'table'\n"
            "end");
        MakeRoom();
        window = std::make_unique<Scene>();
        window->SetName("Window");
        ObjectRegistry::Register("/Window/", window.get());
        SetGlobalObject("window", window.get());
        parent = Add("Parent");
        SetGlobalObject("parent", parent);
    }
    void TearDown() override
    {
        // The registry forgets the scene's objects with the scene.
        window.reset();
        TableTest::TearDown();
    }

    Object* Add(const char* name)
    {
        auto made = std::make_unique<Object>();
        made->SetName(name);
        Object* added = scene->AddObject(std::move(made));
        ObjectRegistry::Register(added->GetPath(), added);
        return added;
    }
    // A new object in the room, global p, as the rows find it.
    Object* Probe()
    {
        Object* probe = Add(("Probe" + std::to_string(++probes)).c_str());
        probe->SetParentObject(parent);
        probe->SetWindowedScene(window.get());
        probe->ClearDirty();
        SetGlobalObject("p", probe);
        boxes.clear();
        return probe;
    }
    // The wanted type the warning about argument `index` named, "" when none did.
    static std::string WantedTypeOf(int index)
    {
        const std::string said = "Argument " + std::to_string(index) + " has type thread";
        for (const std::string& box : boxes) {
            const size_t at = box.find(said);
            if (at == std::string::npos)
                continue;
            const size_t from = box.find("(wanted type `", at);
            const size_t to = from == std::string::npos ? from : box.find("`)", from);
            if (to != std::string::npos)
                return box.substr(from + 14, to - from - 14);
        }
        return "";
    }
    // The wanted count the count warning named, -1 when none did.
    static int WantedCount()
    {
        for (const std::string& box : boxes) {
            const size_t at = box.find("Too much arguments (wanted ");
            if (at != std::string::npos)
                return std::atoi(box.c_str() + at + 27);
        }
        return -1;
    }

    std::unique_ptr<Scene> window;
    Object* parent = nullptr;
    int probes = 0;
};

TEST_F(ObjectFunctions, TheTableHoldsEveryRowInOrder)
{
    std::vector<std::string> expected;
    for (const TypedRow& row : kTyped)
        expected.push_back(row.name);
    expected.push_back("SetLabel");
    ASSERT_EQ(expected.size(), 147u);
    std::vector<std::string> names;
    for (const luaL_Reg* function = Scripting::kObjectFunctions; function->name != nullptr; ++function)
        names.push_back(function->name);
    EXPECT_EQ(names, expected);
}

// What each row wants and gives is read back from the calls themselves: the count from the count
// warning, each argument's kind from the warning about a value of no kind at its place, the result's
// kind from a call with plain arguments.
TEST_F(ObjectFunctions, EveryRowWantsAndGivesWhatItsDescriptionSays)
{
    for (const TypedRow& row : kTyped) {
        SCOPED_TRACE(row.name);
        const int arguments = int(std::strlen(row.arguments));
        const std::string call = std::string("Object.") + row.name + "(p";

        // One argument too many: the count is named, nothing is called.
        Object* probe = Probe();
        std::string more;
        for (int i = 0; i <= arguments; ++i)
            more += ", nil";
        EXPECT_TRUE(CallAndCheck(call + more + ")", "n == 1 and r == nil"));
        EXPECT_EQ(WantedCount(), arguments + 1) << Boxes();
        EXPECT_TRUE(Said(std::string("    in call to function ") + row.name)) << Boxes();
        EXPECT_FALSE(probe->IsDirty());

        // A coroutine is no kind of argument: the warning names the kind wanted at its place.
        for (int k = 0; k < arguments; ++k) {
            Probe();
            std::string values;
            for (int i = 0; i < arguments; ++i)
                values += i == k ? ", co" : ", nil";
            CallAndCheck(call + values + ")", "true");
            EXPECT_EQ(WantedTypeOf(k + 2), WantedWord(row.arguments[k])) << "argument " << k + 2 << "\n" << Boxes();
        }

        // Plain arguments: the result's kind, and the dirty flag where the description names it.
        probe = Probe();
        std::string values;
        for (int i = 0; i < arguments; ++i)
            values += std::string(", ") + PlainValue(row.arguments[i]);
        Quiet(std::string("local function pack(...) return select('#', ...), ... end\nlocal n, r = pack(") + call +
            values + "))\nresultKind = n == 1 and kind(r) or 'results: ' .. n");
        const std::string accepted = AcceptedResults(row.result);
        const std::string seen = GlobalText("resultKind");
        EXPECT_NE((" " + accepted + " ").find(" " + seen + " "), std::string::npos)
            << "result " << seen << ", wanted " << accepted;
        if (row.dirty != '?') {
            EXPECT_EQ(probe->IsDirty(), row.dirty == 'D');
        }
    }
}

} // namespace
} // namespace QOR
