#include "Scripting/SceneFunctions.h"

#include "Objects/Object.h"
#include "Objects/Scene.h"
#include "ScriptingTestState.h"

#include <set>
#include <string>
#include <vector>

namespace QOR {
namespace {

using ScriptingTest::boxes;

class SceneFunctions : public ScriptingTest::TableTest {
protected:
    void SetUp() override
    {
        TableTest::SetUp();
        Register("Scene", Scripting::kSceneFunctions);
        Run("PointMetatable = {}");
        MakeRoom();
        // The room holds one object and one child scene of its own.
        auto made = std::make_unique<Object>();
        made->SetName("Table");
        table = scene->AddObject(std::move(made));
        ObjectRegistry::Register(table->GetPath(), table);
        auto child = std::make_unique<Scene>();
        child->SetName("Closet");
        closet = scene->AddScene(std::move(child));
        ObjectRegistry::Register(closet->GetPath(), closet);
        SetGlobalObject("t", table);
        SetGlobalObject("closet", closet);
    }

    Object* table = nullptr;
    Scene* closet = nullptr;
};

// Every row, in the table's order, but "Objects", which checks nothing.
const ScriptingTest::RowCase kRows[] = {
    {"GetObjectByName", 2, "'Table'", "r == t", false},
    {"GetObject", 2, "'Table'", "r == t", false},
    {"GetNthObject", 2, "0", "r == t", false},
    {"GetObjectCount", 1, "", "r == 1", false},
    {"GetSceneByName", 2, "'Closet'", "r == closet", false},
    {"GetParentScene", 1, "", "r == Game[1]", false},
    {"DrawSceneToCacheTexture", 2, "1", "n == 1 and r == nil", false},
    {"SetSize", 2, "{640, 480}", "n == 1 and r == nil and Scene.GetSize(s)[1] == 640 and Scene.GetSize(s)[2] == 480",
        true},
    {"GetSize", 1, "", "r[1] == 0 and r[2] == 0 and getmetatable(r) == PointMetatable", false},
    {"GetSceneBoundsOnScreen", 1, "", "#r == 4 and r[4] == 0 and getmetatable(r) == nil", false},
    {"SetCleanParticlesOnDeactivate", 2, "false", "Scene.GetCleanParticlesOnDeactivate(s) == false", true},
    {"GetCleanParticlesOnDeactivate", 1, "", "r == true", false},
    {"SetPaused", 2, "1", "Scene.GetPaused(s) == 1", true},
    {"GetPaused", 1, "", "r == 0", false},
    {"GetActive", 1, "", "r == false", false},
};

// The whole table in its order, and the rows whose scene operations are still to come.
const char* const kNames[] = {"GetObjectByName", "GetObjectByNameIgnoreCase", "GetObject", "GetObjectIndex",
    "GetObjectAt", "GetObjectAtPoint", "GetNthObject", "GetObjectCount", "GetSceneByName", "Deactivate", "Activate",
    "GetWasActivated", "LoadGraphics", "UnloadGraphics", "EnterLocation", "ExitLocation", "SetVisited", "GetVisited",
    "GetLastVisited", "GetLoaded", "GetLoadedGraphics", "GetEstimatedImagesSize", "WaitForSceneLoad", "SetInterface",
    "GetInterface", "GetParentScene", "DrawSceneToCacheTexture", "SetSize", "GetSize", "GetSceneBoundsOnScreen",
    "GetScreenRectCache", "SetClipToSize", "GetClipToSize", "SetDrawSelf", "GetDrawSelf", "SetSceneCacheColor",
    "GetSceneCacheColor", "GetLocalMousePos", "SetCleanParticlesOnDeactivate", "GetCleanParticlesOnDeactivate",
    "SetMusic", "GetMusic", "SetPaused", "GetPaused", "GetActive", "SetLoadingBehavior", "GetLoadingBehavior",
    "Unload", "Load", "SetSaveBehavior", "GetSaveBehavior", "Objects"};
const std::set<std::string> kWaiting = {"GetObjectByNameIgnoreCase", "GetObjectIndex", "GetObjectAt",
    "GetObjectAtPoint", "Deactivate", "Activate", "GetWasActivated", "LoadGraphics", "UnloadGraphics",
    "EnterLocation", "ExitLocation", "SetVisited", "GetVisited", "GetLastVisited", "GetLoaded", "GetLoadedGraphics",
    "GetEstimatedImagesSize", "WaitForSceneLoad", "SetInterface", "GetInterface", "GetScreenRectCache", "SetClipToSize", "GetClipToSize", "SetDrawSelf", "GetDrawSelf", "SetSceneCacheColor",
    "GetSceneCacheColor", "GetLocalMousePos", "SetMusic", "GetMusic",
    "SetLoadingBehavior", "GetLoadingBehavior", "Unload", "Load", "SetSaveBehavior", "GetSaveBehavior"};

TEST_F(SceneFunctions, TheTableHoldsEveryRowInOrder)
{
    ASSERT_EQ(std::size(kNames), 52u);
    std::vector<std::string> expected;
    for (const char* name : kNames) {
        if (kWaiting.count(name) == 0)
            expected.push_back(name);
    }
    std::vector<std::string> names;
    for (const luaL_Reg* function = Scripting::kSceneFunctions; function->name != nullptr; ++function)
        names.push_back(function->name);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(std::size(kRows) + 1, expected.size()) << "every row but Objects has its case";
}

TEST_F(SceneFunctions, EveryRowWithTheRightArguments)
{
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        // Each row starts from the same scene.
        scene->SetSize({0, 0});
        scene->SetCleanParticlesOnDeactivate(true);
        scene->SetPaused(0);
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

TEST_F(SceneFunctions, LookupsGiveNilForNothing)
{
    const char* const calls[] = {"Scene.GetNthObject(s, 1)", "Scene.GetNthObject(s, -1)",
        "Scene.GetNthObject(s, 2^40)", "Scene.GetObjectByName(s, 'Nothing')", "Scene.GetObjectByName(s, nil)",
        "Scene.GetSceneByName(s, 'Nothing')", "Scene.GetObject(s, 'Nothing')"};
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        EXPECT_TRUE(CallAndCheck(call, "n == 1 and r == nil"));
    }
    EXPECT_TRUE(CallAndCheck("Scene.GetSceneByName(closet, '..')", "r == s"));
    EXPECT_TRUE(CallAndCheck("Scene.GetObject(closet, '../Table')", "r == t"));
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
