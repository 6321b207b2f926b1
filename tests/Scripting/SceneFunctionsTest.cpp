/*
 * Checks the Lua Scene table row by row. SetUp registers the table and builds a room scene holding
 * one object named Table and one child scene named Closet. It registers both by path and exposes
 * them to scripts as t and closet. kRows gives each row its wanted argument count including the
 * called scene, its extra arguments, a Lua check over the result r and result count n, and whether
 * the call marks the scene dirty. The table-wide tests walk kRows in order; the rest probe
 * lookups, bit strings, picking, load priorities and Objects one at a time.
 */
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
        // The GetSize and GetLocalMousePos checks compare a result's metatable with this global
        // table.
        Run("PointMetatable = {}");
        MakeRoom();
        // The room holds one object and one child scene of its own.
        auto made = std::make_unique<Object>();
        made->SetName("Table");
        table = scene->AddObject(std::move(made));
        // Registered by path so path strings can reach them, as '../Table' from closet does below.
        ObjectRegistry::Register(table->GetPath(), table);
        auto child = std::make_unique<Scene>();
        child->SetName("Closet");
        closet = scene->AddScene(std::move(child));
        ObjectRegistry::Register(closet->GetPath(), closet);
        SetGlobalObject("t", table);
        SetGlobalObject("closet", closet);
    }

    // The scene as SetUp left it: every field a row sets back at its default, not loaded, inactive.
    void ResetScene()
    {
        // Unloading returns the loaded flags to false, which the GetLoaded and GetLoadedGraphics
        // rows expect.
        scene->Unload();
        scene->UnloadGraphics();
        if (scene->IsActive())
            scene->Deactivate();
        // SetDefaults puts back what setter rows changed, for example the music 'Rain' that
        // GetMusic must then see as ''.
        scene->SetDefaults();
        scene->SetInterface(nullptr);
        // Dirty flags are cleared last, after the calls above that may set them, so each row's
        // dirty check sees only its own call.
        scene->ClearDirty();
        table->ClearDirty();
    }

    Object* table = nullptr;
    Scene* closet = nullptr;
};

// Every row, in the table's order, but "Objects", which checks nothing.
const ScriptingTest::RowCase kRows[] = {
    {"GetObjectByName", 2, "'Table'", "r == t", false},
    {"GetObjectByNameIgnoreCase", 2, "'tABLE'", "r == t", false},
    {"GetObject", 2, "'Table'", "r == t", false},
    {"GetObjectIndex", 2, "'Table'", "r == 0", false},
    {"GetObjectAt", 3, "5, 5", "n == 1 and r == nil", false},
    {"GetObjectAtPoint", 2, "{5, 5}", "n == 1 and r == nil", false},
    {"GetNthObject", 2, "0", "r == t", false},
    {"GetObjectCount", 1, "", "r == 1", false},
    {"GetSceneByName", 2, "'Closet'", "r == closet", false},
    {"Deactivate", 1, "", "n == 1 and r == nil and Scene.GetActive(s) == false", false},
    {"Activate", 1, "", "n == 1 and r == nil and Scene.GetActive(s) and Scene.GetWasActivated(s)", true},
    {"GetWasActivated", 1, "", "r == false", false},
    {"LoadGraphics", 3, "1, true", "n == 1 and r == nil and Scene.GetLoadedGraphics(s)", false},
    {"UnloadGraphics", 1, "", "n == 1 and r == nil and Scene.GetLoadedGraphics(s) == false", false},
    {"EnterLocation", 1, "", "n == 1 and r == nil and Scene.GetLastVisited(s) ~= string.rep('1', 64)", false},
    {"ExitLocation", 1, "", "n == 1 and r == nil and Scene.GetVisited(s)", true},
    {"SetVisited", 2, "true", "Scene.GetVisited(s) == true", true},
    {"GetVisited", 1, "", "r == false", false},
    {"GetLastVisited", 1, "", "#r == 64 and not r:find('[^01]')", false},
    {"GetLoaded", 1, "", "r == false", false},
    {"GetLoadedGraphics", 1, "", "r == false", false},
    {"GetEstimatedImagesSize", 1, "", "r == string.rep('0', 64)", false},
    {"WaitForSceneLoad", 1, "", "n == 1 and r == nil", false},
    {"SetInterface", 2, "closet", "Scene.GetInterface(s) == closet", true},
    {"GetInterface", 1, "", "n == 1 and r == nil", false},
    {"GetParentScene", 1, "", "r == Game[1]", false},
    {"DrawSceneToCacheTexture", 2, "1", "n == 1 and r == nil", false},
    {"SetSize", 2, "{640, 480}", "n == 1 and r == nil and Scene.GetSize(s)[1] == 640 and Scene.GetSize(s)[2] == 480",
        true},
    {"GetSize", 1, "", "r[1] == 0 and r[2] == 0 and getmetatable(r) == PointMetatable", false},
    {"GetSceneBoundsOnScreen", 1, "", "#r == 4 and r[4] == 0 and getmetatable(r) == nil", false},
    {"GetScreenRectCache", 1, "", "#r == 4 and r[3] == 0 and getmetatable(r) == nil", false},
    {"SetClipToSize", 2, "false", "Scene.GetClipToSize(s) == false", true},
    {"GetClipToSize", 1, "", "r == true", false},
    {"SetDrawSelf", 2, "true", "Scene.GetDrawSelf(s) == true", true},
    {"GetDrawSelf", 1, "", "r == false", false},
    {"SetSceneCacheColor", 2, "{0.5, 0.25, 1, 0.75}",
        "Scene.GetSceneCacheColor(s)[2] == 0.25 and Scene.GetSceneCacheColor(s)[4] == 0.75", true},
    {"GetSceneCacheColor", 1, "", "#r == 4 and r[1] == 1 and r[4] == 1", false},
    // The point of GetObjectAt's pick above.
    {"GetLocalMousePos", 1, "", "r[1] == 5 and r[2] == 5 and getmetatable(r) == PointMetatable", false},
    {"SetCleanParticlesOnDeactivate", 2, "false", "Scene.GetCleanParticlesOnDeactivate(s) == false", true},
    {"GetCleanParticlesOnDeactivate", 1, "", "r == true", false},
    {"SetMusic", 2, "'Rain'", "Scene.GetMusic(s) == 'Rain'", true},
    {"GetMusic", 1, "", "r == ''", false},
    {"SetPaused", 2, "1", "Scene.GetPaused(s) == 1", true},
    {"GetPaused", 1, "", "r == 0", false},
    {"GetActive", 1, "", "r == false", false},
    {"SetLoadingBehavior", 2, "2", "Scene.GetLoadingBehavior(s) == 2", true},
    {"GetLoadingBehavior", 1, "", "r == 0", false},
    {"Unload", 1, "", "n == 1 and r == nil and Scene.GetLoaded(s) == false", false},
    {"Load", 2, "0", "n == 1 and r == nil and Scene.GetLoaded(s)", false},
    {"SetSaveBehavior", 2, "1", "Scene.GetSaveBehavior(s) == 1", true},
    {"GetSaveBehavior", 1, "", "r == 0", false},
};

// The whole table in its order.
const char* const kNames[] = {"GetObjectByName", "GetObjectByNameIgnoreCase", "GetObject", "GetObjectIndex",
    "GetObjectAt", "GetObjectAtPoint", "GetNthObject", "GetObjectCount", "GetSceneByName", "Deactivate", "Activate",
    "GetWasActivated", "LoadGraphics", "UnloadGraphics", "EnterLocation", "ExitLocation", "SetVisited", "GetVisited",
    "GetLastVisited", "GetLoaded", "GetLoadedGraphics", "GetEstimatedImagesSize", "WaitForSceneLoad", "SetInterface",
    "GetInterface", "GetParentScene", "DrawSceneToCacheTexture", "SetSize", "GetSize", "GetSceneBoundsOnScreen",
    "GetScreenRectCache", "SetClipToSize", "GetClipToSize", "SetDrawSelf", "GetDrawSelf", "SetSceneCacheColor",
    "GetSceneCacheColor", "GetLocalMousePos", "SetCleanParticlesOnDeactivate", "GetCleanParticlesOnDeactivate",
    "SetMusic", "GetMusic", "SetPaused", "GetPaused", "GetActive", "SetLoadingBehavior", "GetLoadingBehavior",
    "Unload", "Load", "SetSaveBehavior", "GetSaveBehavior", "Objects"};

// kSceneFunctions is walked up to its terminating row with a null name and must equal kNames
// exactly. kRows must then match the first 51 names, since Objects, last, has no case.
TEST_F(SceneFunctions, TheTableHoldsEveryRowInOrder)
{
    // Adding or removing a table row changes this count of 52, so kNames and kRows must change
    // with the table.
    ASSERT_EQ(std::size(kNames), 52u);
    const std::vector<std::string> expected(std::begin(kNames), std::end(kNames));
    std::vector<std::string> names;
    for (const luaL_Reg* function = Scripting::kSceneFunctions; function->name != nullptr; ++function)
        names.push_back(function->name);
    EXPECT_EQ(names, expected);
    ASSERT_EQ(std::size(kRows) + 1, expected.size()) << "every row but Objects has its case";
    for (size_t i = 0; i < std::size(kRows); ++i)
        EXPECT_EQ(std::string(kRows[i].name), expected[i]);
}

TEST_F(SceneFunctions, EveryRowWithTheRightArguments)
{
    // ResetScene does not undo everything: the GetLocalMousePos row expects the 5,5 left by the
    // earlier GetObjectAt rows, so the rows depend on kRows keeping the table's order.
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        // Each row starts from the same scene.
        ResetScene();
        boxes.clear();
        const std::string args = ScriptingTest::MoreArguments(row);
        EXPECT_TRUE(CallAndCheck(std::string("Scene.") + row.name + "(s" + args + ")", row.check));
        // boxes was emptied before the call, so any message raised by a call with the right
        // arguments fails the row.
        EXPECT_TRUE(boxes.empty()) << Boxes();
        // Setters and state changes such as Activate and ExitLocation must mark the scene dirty,
        // while getters, Load and Unload must not. For example, SetMusic('Rain') dirties it and
        // GetMusic does not.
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
        // Appending 99 makes one argument too many. GetObjectCount, which wants 1, must report
        // "wanted 1, got 2", give a single nil and name the function.
        EXPECT_TRUE(CallAndCheck(std::string("Scene.") + row.name + "(s" + args + ", 99)", "n == 1 and r == nil"));
        EXPECT_TRUE(Said("Too much arguments (wanted " + std::to_string(row.wanted) + ", got " +
            std::to_string(row.wanted + 1) + ")!"))
            << Boxes();
        EXPECT_TRUE(Said(inCall)) << Boxes();
        // An object is no scene; nil is no object at all.
        for (const char* self : {"o", "'/Room/Lamp'", "nil"}) {
            SCOPED_TRACE(self);
            boxes.clear();
            // Each wrong caller must raise exactly one counted error and give a single nil. Wrong
            // callers are the lamp object by value, the lamp object by path, and nil.
            EXPECT_TRUE(CallAndCheck(std::string("Scene.") + row.name + "(" + self + args + ")", "n == 1 and r == nil"));
            EXPECT_EQ(ErrorCount(), 1) << Boxes();
            EXPECT_TRUE(Said(inCall)) << Boxes();
        }
    }
}

// The Game table is accepted where a scene is called and has no parent. The room, found by its
// path '/Room/', has Game[1] as its parent.
TEST_F(SceneFunctions, TheGameIsAScene)
{
    game.SetActive(true);
    EXPECT_TRUE(CallAndCheck("Scene.GetActive(Game)", "r == true"));
    EXPECT_TRUE(CallAndCheck("Scene.GetParentScene(Game)", "n == 1 and r == nil"));
    EXPECT_TRUE(CallAndCheck("Scene.GetParentScene('/Room/')", "r == Game[1]"));
}

TEST_F(SceneFunctions, LookupsGiveNilForNothing)
{
    // Index 1 is past the only object at index 0, and -1 is before it. 2^40, about 1.1e12, is far
    // past both that object and the int32 range. Each of these, like an unknown name or a nil
    // name, must give a single nil.
    const char* const calls[] = {"Scene.GetNthObject(s, 1)", "Scene.GetNthObject(s, -1)",
        "Scene.GetNthObject(s, 2^40)", "Scene.GetObjectByName(s, 'Nothing')", "Scene.GetObjectByName(s, nil)",
        "Scene.GetSceneByName(s, 'Nothing')", "Scene.GetObject(s, 'Nothing')"};
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        EXPECT_TRUE(CallAndCheck(call, "n == 1 and r == nil"));
    }
    // Names resolve relative to the called scene, so '..' from closet reaches the room and
    // '../Table' reaches the room's object.
    EXPECT_TRUE(CallAndCheck("Scene.GetSceneByName(closet, '..')", "r == s"));
    EXPECT_TRUE(CallAndCheck("Scene.GetObject(closet, '../Table')", "r == t"));
}

TEST_F(SceneFunctions, SixtyFourBitResultsAreBitStrings)
{
    // Never entered: the bits of -1.
    EXPECT_TRUE(CallAndCheck("Scene.GetLastVisited(closet)", "r == string.rep('1', 64)"));
    // Zero for both estimated sizes makes all 64 characters '0', the opposite of the never-entered
    // value above.
    closet->SetEstimatedImagesSizes(0, 0);
    EXPECT_TRUE(CallAndCheck("Scene.GetEstimatedImagesSize(closet)", "r == string.rep('0', 64)"));
}

TEST_F(SceneFunctions, PicksTheObjectUnderAPoint)
{
    // The table is made pickable, placed at 10,10 and sized 20 by 20 inside a 100 by 100 scene.
    // The test expects 20,20 to hit it through either call and 40,40 to miss.
    scene->SetSize({100, 100});
    table->SetPickingType(PickingType::Object);
    table->SetPosition({10, 10});
    table->SetSize({20, 20});
    const char* const hits[] = {"Scene.GetObjectAt(s, 20, 20)", "Scene.GetObjectAtPoint(s, {20, 20})"};
    for (const char* call : hits) {
        SCOPED_TRACE(call);
        EXPECT_TRUE(CallAndCheck(call, "r == t"));
    }
    EXPECT_TRUE(CallAndCheck("Scene.GetObjectAt(s, 40, 40)", "n == 1 and r == nil"));
    // The scene keeps the local point of its last pick, whoever asked.
    EXPECT_TRUE(CallAndCheck("Scene.GetLocalMousePos(s)", "r[1] == 40 and r[2] == 40"));
}

TEST_F(SceneFunctions, LoadPrioritiesOutsideTheLoadersAreTakenAsTheNearest)
{
    // Load takes priorities 0 to 2: -3 is raised to 0, 1 is kept and 7 is lowered to 2.
    for (const auto& [given, taken] : {std::pair{-3, 0}, {1, 1}, {7, 2}}) {
        SCOPED_TRACE(given);
        // Unloading first makes every pass a fresh load, so each given priority is the one stored.
        scene->Unload();
        EXPECT_TRUE(CallAndCheck("Scene.Load(s, " + std::to_string(given) + ")", "Scene.GetLoaded(s)"));
        EXPECT_EQ(scene->GetLoadPriority(), taken);
    }
}

// Objects takes any number of arguments, returns none and raises no message, unlike every other
// row, where a wrong count warns.
TEST_F(SceneFunctions, ObjectsDoesNothingAndGivesNothing)
{
    boxes.clear();
    EXPECT_TRUE(CallAndCheck("Scene.Objects()", "n == 0"));
    EXPECT_TRUE(CallAndCheck("Scene.Objects(s, 1, 2)", "n == 0"));
    EXPECT_TRUE(boxes.empty()) << Boxes();
}

} // namespace
} // namespace QOR
