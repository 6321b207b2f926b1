#include "Scripting/ScriptableFunctions.h"

#include "Objects/Object.h"
#include "Objects/Scene.h"
#include "Scripting/ScriptCall.h"
#include "ScriptingTestState.h"

#include <cmath>
#include <limits>
#include <memory>

namespace QOR {
namespace {

using ScriptingTest::boxes;

class ScriptableFunctions : public ScriptingTest::TableTest {
protected:
    void SetUp() override
    {
        TableTest::SetUp();
        Register("Scriptable", Scripting::kScriptableFunctions);
        MakeRoom();
        classObject = MakeObject("LampClass");
        baseClass = MakeObject("BaseClass");
        SetGlobalObject("c", classObject.get());
        SetGlobalObject("b", baseClass.get());
    }

    std::unique_ptr<Object> classObject;
    std::unique_ptr<Object> baseClass;
};

// Every row, in the table's order.
const ScriptingTest::RowCase kRows[] = {
    {"GetCType", 1, "", "r == 'OBJE'", false},
    {"GetFlags", 1, "", "r == '101' .. string.rep('0', 61)", false},
    {"SetName", 2, "'Bulb'", "n == 1 and r == nil and Scriptable.GetName(o) == 'Bulb'", true},
    {"GetName", 1, "", "r == 'Lamp'", false},
    {"SetClass", 2, "c", "Scriptable.GetClass(o) == c", true},
    {"GetClass", 1, "", "n == 1 and r == nil", false},
    {"Is", 2, "c", "r == false", false},
    {"GetType", 1, "", "r == ''", false},
    {"GetPath", 1, "", "r == '/Room/Lamp'", false},
    {"SetTimer", 3, "2, 1.5", "Scriptable.GetTimer(o, 2) == 1.5", true},
    {"GetTimer", 2, "0", "r == 0", false},
    {"ClearParticles", 1, "", "n == 1 and r == nil", false},
    {"SetDirty", 1, "", "n == 1 and r == nil", true},
    {"CallEvent", 3, "'Ping', 1", "r == 0", false},
    {"CallEventIfPresent", 3, "'Ping', 1", "r == -1", false},
    {"ExecuteEvent", 3, "'Ping', 1", "n == 1 and r == nil", false},
    {"HasEventHandler", 2, "'Ping'", "r == false", false},
    {"AddEventHandlerCompiled", 3, "'Ping', function(self, x) pinged = x end",
        "r == true and Scriptable.HasEventHandler(o, 'Ping')", false},
    {"AddEventHandler", 3, "'Pong', 'return function() end'", "r == true and Scriptable.HasEventHandler(o, 'Pong')",
        false},
    {"SetProperty", 3, "'k', 5", "Scriptable.GetProperty(o, 'k') == 5", true},
    {"GetProperty", 2, "'absent'", "n == 1 and r == nil", false},
    {"SetTrue", 2, "'k'", "Scriptable.GetProperty(o, 'k') == true", true},
    {"SetFalse", 2, "'k'", "Scriptable.GetProperty(o, 'k') == false", true},
    {"SwapTrueFalse", 2, "'k'", "Scriptable.GetProperty(o, 'k') == true", true},
    {"ExecuteQuestionEvent", 4, "'Ask', nil, true", "r == true", false},
    {"ExecuteCodeInThread", 3, "function(self, v) ran = {self, v} end, 3", "r == true and ran[1] == o and ran[2] == 3",
        false},
    // Gives every value of its frame: its four arguments when the owner has no handler.
    {"RunEventHandler", 4, "o, 'Ping', 1", "n == 4 and r == o", false},
};

TEST_F(ScriptableFunctions, TheTableHoldsEveryRowInOrder)
{
    size_t row = 0;
    for (const luaL_Reg* function = Scripting::kScriptableFunctions; function->name != nullptr; ++function, ++row) {
        ASSERT_LT(row, std::size(kRows));
        EXPECT_STREQ(function->name, kRows[row].name);
    }
    EXPECT_EQ(row, 27u);
}

TEST_F(ScriptableFunctions, EveryRowWithTheRightArguments)
{
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        // Each row starts from the same object.
        object->SetFlags(5);
        object->SetName("Lamp");
        object->SetClass(nullptr);
        object->MutablePropertyList() = PropertyList();
        object->MutableEventHandlers().clear();
        object->MutableReceivedEvents().clear();
        object->ClearDirty();
        boxes.clear();
        const std::string args = ScriptingTest::MoreArguments(row);
        EXPECT_TRUE(CallAndCheck(std::string("Scriptable.") + row.name + "(o" + args + ")", row.check));
        EXPECT_TRUE(boxes.empty()) << ScriptingTest::TableTest::Boxes();
        EXPECT_EQ(object->IsDirty(), row.dirties);
    }
}

TEST_F(ScriptableFunctions, EveryRowWithTooManyOrTooFewArgumentsCallsNothing)
{
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        object->SetName("Lamp");
        object->ClearDirty();
        const std::string args = ScriptingTest::MoreArguments(row);
        const std::string inCall = std::string("    in call to function ") + row.name;
        // Too many: the count warning names the wanted count, which includes the object.
        boxes.clear();
        const bool gaveNil = CallAndCheck(std::string("Scriptable.") + row.name + "(o" + args + ", 99)", "r == nil");
        EXPECT_TRUE(Said("Too much arguments (wanted " + std::to_string(row.wanted) + ", got " +
            std::to_string(row.wanted + 1) + ")!"))
            << Boxes();
        EXPECT_TRUE(Said(inCall)) << Boxes();
        EXPECT_EQ(ErrorCount(), 0) << Boxes();
        EXPECT_FALSE(object->IsDirty());
        if (std::string(row.name) != "RunEventHandler") {
            EXPECT_TRUE(gaveNil) << "one result, nil, whatever the arguments";
        }
        // Too few.
        boxes.clear();
        CallAndCheck(std::string("Scriptable.") + row.name + "()", "true");
        EXPECT_TRUE(Said("Not enough arguments (wanted " + std::to_string(row.wanted) + ", got 0)!")) << Boxes();
        EXPECT_TRUE(Said(inCall)) << Boxes();
    }
}

TEST_F(ScriptableFunctions, EveryRowWithoutAnObjectIsFatal)
{
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        const std::string args = ScriptingTest::MoreArguments(row);
        const std::string inCall = std::string("    in call to function ") + row.name;
        for (const char* self : {"nil", "5", "'/Room/Nothing'"}) {
            SCOPED_TRACE(self);
            object->ClearDirty();
            boxes.clear();
            CallAndCheck(std::string("Scriptable.") + row.name + "(" + self + args + ")", "true");
            EXPECT_GE(ErrorCount(), 1) << Boxes();
            EXPECT_TRUE(Said(inCall)) << Boxes();
            EXPECT_FALSE(object->IsDirty());
        }
        EXPECT_TRUE(Said("Could not find object `/Room/Nothing`")) << Boxes();
    }
}

TEST_F(ScriptableFunctions, EveryKindOfScriptableIsAnObjectHere)
{
    EXPECT_TRUE(CallAndCheck("Scriptable.GetCType(o)", "r == 'OBJE'"));
    EXPECT_TRUE(CallAndCheck("Scriptable.GetCType('/Room/')", "r == 'SCEN'"));
    EXPECT_TRUE(CallAndCheck("Scriptable.GetCType(Game)", "r == 'GAME'"));
    EXPECT_TRUE(CallAndCheck("Scriptable.GetPath(Game)", "r == '/'"));
}

TEST_F(ScriptableFunctions, TimersTakeIndexesZeroToSevenAndTimesNotBelowZero)
{
    const struct {
        const char* call;
        const char* said; // null: no report
        double timer7;
    } cases[] = {
        {"Scriptable.SetTimer(o, 7, 0)", nullptr, 0},
        {"Scriptable.SetTimer(o, 7, 2.5)", nullptr, 2.5},
        {"Scriptable.SetTimer(o, 8, 1)", "Trying to set timer #8 to time 1", 2.5},
        {"Scriptable.SetTimer(o, -1, 1)", "Trying to set timer #-1 to time 1", 2.5},
        {"Scriptable.SetTimer(o, 7, -0.5)", "Trying to set timer #7 to time -0.5", 2.5},
        {"Scriptable.SetTimer(o, 7, 0/0)", "nan", 2.5},
        {"Scriptable.SetTimer(o, 7, '2')", nullptr, 2},
        // An index that is no number at all is 0 after the warning.
        {"Scriptable.SetTimer(o, 'x', 1)", "(wanted type `integer number`)", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        boxes.clear();
        Quiet(c.call);
        if (c.said == nullptr) {
            EXPECT_TRUE(boxes.empty()) << Boxes();
        } else {
            EXPECT_TRUE(Said(c.said)) << Boxes();
            EXPECT_FALSE(Said("in call to function")) << "the call itself went through";
        }
        EXPECT_EQ(object->GetTimer(7), c.timer7);
    }
    boxes.clear();
    EXPECT_TRUE(CallAndCheck("Scriptable.GetTimer(o, -1)", "r == 0"));
    EXPECT_TRUE(Said("Trying to set timer #-1")) << Boxes();
    EXPECT_EQ(ErrorCount(), 0) << "a warning, not an error";
    EXPECT_TRUE(CallAndCheck("Scriptable.GetTimer(o, 7)", "r == 2"));
}

TEST_F(ScriptableFunctions, IsWalksTheClassChainAndSetClassRefusesACycle)
{
    EXPECT_TRUE(CallAndCheck("Scriptable.Is(o, nil)", "r == false")) << "no class";
    Quiet("Scriptable.SetClass(o, c) Scriptable.SetClass(c, b)");
    const struct {
        const char* call;
        bool result;
    } cases[] = {
        {"Scriptable.Is(o, c)", true},
        {"Scriptable.Is(o, b)", true},
        {"Scriptable.Is(o, o)", false},
        {"Scriptable.Is(o, nil)", false},
        {"Scriptable.Is(c, b)", true},
        {"Scriptable.Is(b, c)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_TRUE(CallAndCheck(c.call, c.result ? "r == true" : "r == false"));
    }
    // b's class would be o, whose chain leads back to b.
    baseClass->ClearDirty();
    boxes.clear();
    Quiet("Scriptable.SetClass(b, o)");
    EXPECT_EQ(baseClass->GetClass(), nullptr);
    EXPECT_FALSE(baseClass->IsDirty());
    EXPECT_EQ(boxes.size(), 1u) << Boxes();
    Quiet("Scriptable.SetClass(o, nil)");
    EXPECT_EQ(object->GetClass(), nullptr);
}

TEST_F(ScriptableFunctions, ARenamedObjectKeepsItsRegistryPath)
{
    Quiet("Scriptable.SetName('/Room/Lamp', 'Bulb')");
    EXPECT_TRUE(CallAndCheck("Scriptable.GetName('/Room/Lamp')", "r == 'Bulb'"));
    EXPECT_TRUE(CallAndCheck("Scriptable.GetPath(o)", "r == '/Room/Bulb'"));
    // nil renames to the empty name, never to a null text.
    Quiet("Scriptable.SetName(o, nil)");
    EXPECT_EQ(object->GetName(), "");
}

TEST_F(ScriptableFunctions, PropertiesAndEventsReachTheObject)
{
    Quiet("Scriptable.AddEventHandler(o, 'PropertyChanged', 'return function(self, name) changed = name end')\n"
          "Scriptable.AddEventHandlerCompiled(o, 'Ask', function(self, v) return v > 1 end)\n"
          "Scriptable.SetProperty(o, 'where', {1, 2})");
    EXPECT_EQ(GlobalText("changed"), "where");
    EXPECT_TRUE(CallAndCheck("Scriptable.GetProperty(o, 'where')", "r[1] == 1 and r[2] == 2"));
    EXPECT_TRUE(CallAndCheck("Scriptable.ExecuteQuestionEvent(o, 'Ask', 2, false)", "r == true"));
    EXPECT_TRUE(CallAndCheck("Scriptable.ExecuteQuestionEvent(o, 'Ask', 0, true)", "r == false"));
    Quiet("Scriptable.SetProperty(o, 'where', nil)");
    EXPECT_EQ(object->FindProperty("where"), nullptr);
    EXPECT_TRUE(CallAndCheck("Scriptable.CallEvent(o, 'A', 1) + Scriptable.CallEvent(o, 'B', 2)", "r == 1"));
    ASSERT_EQ(object->GetReceivedEvents().size(), 2u);
    EXPECT_STREQ(object->GetReceivedEvents()[1].name.c_str(), "B");
}

TEST_F(ScriptableFunctions, CodeThatFailsRunsAsFalse)
{
    boxes.clear();
    EXPECT_TRUE(CallAndCheck("Scriptable.ExecuteCodeInThread(o, function() error('no') end, nil)", "r == false"));
    EXPECT_TRUE(Said("Error executing code in thread")) << Boxes();
}

} // namespace
} // namespace QOR
