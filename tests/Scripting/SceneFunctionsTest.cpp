#include "Scripting/SceneFunctions.h"

#include "Objects/Object.h"
#include "Objects/Scene.h"
#include "ScriptingTestState.h"

namespace QOR {
namespace {

using ScriptingTest::boxes;

class SceneFunctions : public ScriptingTest::TableTest {
protected:
    void SetUp() override
    {
        TableTest::SetUp();
        Register("Scene", Scripting::kSceneFunctions);
        MakeRoom();
    }
};

// Every row, in the table's order, but "Objects", which checks nothing.
const ScriptingTest::RowCase kRows[] = {
    {"GetParentScene", 1, "", "r == Game[1]", false},
    {"GetActive", 1, "", "r == false", false},
};

// The table in order; the rows whose scene operations are still to come are left out.
const char* const kNames[] = {"GetParentScene", "GetActive", "Objects"};
const size_t kWaitingRows = 49;

TEST_F(SceneFunctions, TheTableHoldsEveryRowInOrder)
{
    size_t row = 0;
    for (const luaL_Reg* function = Scripting::kSceneFunctions; function->name != nullptr; ++function, ++row) {
        ASSERT_LT(row, std::size(kNames));
        EXPECT_STREQ(function->name, kNames[row]);
    }
    EXPECT_EQ(row, std::size(kNames));
    EXPECT_EQ(std::size(kNames) + kWaitingRows, 52u);
}

TEST_F(SceneFunctions, EveryRowWithTheRightArguments)
{
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        scene->ClearDirty();
        boxes.clear();
        const std::string args = ScriptingTest::MoreArguments(row);
        EXPECT_TRUE(CallAndCheck(std::string("Scene.") + row.name + "(s" + args + ")", row.check));
        EXPECT_TRUE(boxes.empty()) << Boxes();
        EXPECT_EQ(scene->IsDirty(), row.dirties);
    }
}

TEST_F(SceneFunctions, EveryRowWithAWrongCountOrWithoutASceneCallsNothing)
{
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        const std::string args = ScriptingTest::MoreArguments(row);
        const std::string inCall = std::string("    in call to function ") + row.name;
        boxes.clear();
        EXPECT_TRUE(CallAndCheck(std::string("Scene.") + row.name + "(s" + args + ", 99)", "n == 1 and r == nil"));
        EXPECT_TRUE(Said("Too much arguments (wanted " + std::to_string(row.wanted) + ", got " +
            std::to_string(row.wanted + 1) + ")!"))
            << Boxes();
        EXPECT_TRUE(Said(inCall)) << Boxes();
        // An object is no scene; nil is no object at all.
        for (const char* self : {"o", "'/Room/Lamp'", "nil"}) {
            SCOPED_TRACE(self);
            boxes.clear();
            EXPECT_TRUE(CallAndCheck(std::string("Scene.") + row.name + "(" + self + args + ")", "n == 1 and r == nil"));
            EXPECT_EQ(ErrorCount(), 1) << Boxes();
            EXPECT_TRUE(Said(inCall)) << Boxes();
        }
    }
}

TEST_F(SceneFunctions, TheGameIsAScene)
{
    game.SetActive(true);
    EXPECT_TRUE(CallAndCheck("Scene.GetActive(Game)", "r == true"));
    EXPECT_TRUE(CallAndCheck("Scene.GetParentScene(Game)", "n == 1 and r == nil"));
    EXPECT_TRUE(CallAndCheck("Scene.GetParentScene('/Room/')", "r == Game[1]"));
}

TEST_F(SceneFunctions, ObjectsDoesNothingAndGivesNothing)
{
    boxes.clear();
    EXPECT_TRUE(CallAndCheck("Scene.Objects()", "n == 0"));
    EXPECT_TRUE(CallAndCheck("Scene.Objects(s, 1, 2)", "n == 0"));
    EXPECT_TRUE(boxes.empty()) << Boxes();
}

} // namespace
} // namespace QOR
