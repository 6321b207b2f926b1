#include "Scripting/AchievementFunctions.h"
#include "Scripting/TaskListFunctions.h"

#include "Game/Game.h"
#include "Objects/Scene.h"
#include "Progress/Achievement.h"
#include "Progress/ProgressLayer.h"
#include "Progress/TaskList.h"
#include "Progress/TaskListNode.h"
#include "ScriptingTestState.h"

#include <string>
#include <vector>

namespace QOR {
namespace {

using ScriptingTest::boxes;

// The Game's progress with a small task tree and two achievements:
//   Chapter (root) / Find (MaxProgress 3) / Key
//                  / Open, with the hint Look
// Scripts see the nodes as chapter, find, key and open, the hint as look, the achievements as a
// (Collector, failable, with the maximum 5) and b (Secret, secret).
class ProgressFunctions : public ScriptingTest::TableTest {
protected:
    void SetUp() override
    {
        TableTest::SetUp();
        Register("TaskList", Scripting::kTaskListFunctions);
        Register("Achievement", Scripting::kAchievementFunctions);
        Run("PointMetatable = {}");
        MakeRoom();
        progress = &ProgressLayer::InstallInto(game);
        progress->Achievements().SetClock([] { return uint64_t(1234); });
        Rebuild();
    }
    void TearDown() override
    {
        game.SetProgress(nullptr);
        TableTest::TearDown();
    }

    // A fresh tree and fresh achievements, so that each case starts from the same state.
    void Rebuild()
    {
        TaskList& tasks = progress->Tasks();
        tasks.Clear();
        chapter = tasks.AddRoot(Node("Chapter"));
        find = chapter->AddChild(Node("Find"));
        find->SetMaxProgress(3);
        key = find->AddChild(Node("Key"));
        open = chapter->AddChild(Node("Open"));
        auto hint = std::make_unique<TaskListNodeHint>();
        hint->SetID("Look");
        look = open->AddHint(std::move(hint));

        AchievementList& achievements = progress->Achievements();
        achievements.MutableAchievements().clear();
        auto collector = std::make_unique<Achievement>();
        collector->SetName("Collector");
        collector->SetMaxProgress(5);
        collector->SetFailable(true);
        a = achievements.AddAchievement(std::move(collector));
        auto secret = std::make_unique<Achievement>();
        secret->SetName("Secret");
        secret->SetSecret(true);
        b = achievements.AddAchievement(std::move(secret));

        for (auto [name, entry] : {std::pair<const char*, void*>{"chapter", chapter}, {"find", find}, {"key", key},
                 {"open", open}, {"look", look}, {"a", a}, {"b", b}})
            SetGlobalObject(name, entry);
        events.clear();
    }
    static std::unique_ptr<TaskListNode> Node(const char* id)
    {
        auto node = std::make_unique<TaskListNode>();
        node->SetID(id);
        return node;
    }

    ProgressLayer* progress = nullptr;
    TaskListNode* chapter = nullptr;
    TaskListNode* find = nullptr;
    TaskListNode* key = nullptr;
    TaskListNode* open = nullptr;
    TaskListNodeHint* look = nullptr;
    Achievement* a = nullptr;
    Achievement* b = nullptr;
    std::vector<std::string> events;
};

// Every row of the TaskList table in its order, called on the node find.
const ScriptingTest::RowCase kTaskRows[] = {
    {"SetConnectedScene", 2, "s", "TaskList.GetConnectedScene(find) == s", false},
    {"GetConnectedScene", 1, "", "n == 1 and r == nil", false},
    {"SetID", 2, "'Search'", "TaskList.GetID(find) == 'Search'", false},
    {"GetID", 1, "", "r == 'Find'", false},
    {"SetDescriptionKey", 2, "'[tasks]find'", "TaskList.GetDescriptionKey(find) == '[tasks]find'", false},
    {"GetDescriptionKey", 1, "", "r == ''", false},
    {"SetDifLevel", 2, "2", "TaskList.GetDifLevel(find) == 2", false},
    {"GetDifLevel", 1, "", "r == 1", false},
    {"SetParent", 2, "open", "TaskList.GetParent(find) == open", false},
    {"GetParent", 1, "", "r == chapter", false},
    {"SetFlag", 2, "2", "TaskList.GetFlag(find, 2) and not TaskList.GetFlag(find, 1)", false},
    {"UnsetFlag", 2, "2", "not TaskList.GetFlag(find, 2)", false},
    {"GetFlag", 2, "0", "r == false", false},
    {"GetState", 1, "", "r == 0", false},
    {"Start", 2, "false", "r == true and TaskList.GetState(find) == 1 and TaskList.GetState(key) == 0", false},
    {"Complete", 1, "", "r == true and TaskList.GetState(find) == 3", false},
    {"GetChild", 2, "'Key'", "r == key", false},
    {"GetNode", 2, "'Key'", "r == key", false},
    {"AddProgress", 2, "1", "n == 1 and r == nil", false},
    {"GetProgress", 1, "", "r == 0", false},
    {"GetChildrenCount", 1, "", "r == 1", false},
    {"GetNthChild", 2, "0", "r == key", false},
    {"GetHintCount", 1, "", "r == 0", false},
    {"GetNthHint", 2, "0", "n == 1 and r == nil", false},
};

const char* const kTaskNames[] = {"SetConnectedScene", "GetConnectedScene", "SetID", "GetID", "SetDescriptionKey",
    "GetDescriptionKey", "SetDifLevel", "GetDifLevel", "SetParent", "GetParent", "SetFlag", "UnsetFlag", "GetFlag",
    "GetState", "Start", "Complete", "GetChild", "GetNode", "AddProgress", "GetProgress", "GetChildrenCount",
    "GetNthChild", "GetHintCount", "GetNthHint"};

// Every row of the Achievement table in its order, called on the achievement a.
const ScriptingTest::RowCase kAchievementRows[] = {
    {"GetName", 1, "", "r == 'Collector'", false},
    {"GetIsSecret", 1, "", "r == false", false},
    {"GetRevealedOnProgress", 1, "", "r == false", false},
    {"GetFailable", 1, "", "r == true", false},
    {"GetShowProgress", 1, "", "r == true", false},
    {"GetMaxProgress", 1, "", "r == 5", false},
    {"GetRevealed", 1, "", "r == false", false},
    {"GetFailed", 1, "", "r == false", false},
    {"GetAchieved", 1, "", "r == false", false},
    {"GetStartedTime", 1, "", "r == string.rep('0', 64)", false},
    {"GetCurrentProgress", 1, "", "r == 0", false},
    {"GetPropertyList", 1, "", "type(r) == 'table' and #r == 0", false},
    {"SetProperty", 3, "'Found', 2", "Achievement.GetProperty(a, 'Found') == 2", false},
    {"GetProperty", 2, "'Found'", "n == 1 and r == nil", false},
    {"GetPropertyNames", 1, "", "type(r) == 'table' and #r == 0", false},
    {"Start", 1, "", "Achievement.GetStartedTime(a) ~= string.rep('0', 64)", false},
    {"Reset", 1, "", "n == 1 and r == nil and Achievement.GetCurrentProgress(a) == 0", false},
    {"ResetProgress", 1, "", "n == 1 and r == nil and Achievement.GetCurrentProgress(a) == 0", false},
    {"Fail", 1, "", "Achievement.GetFailed(a) == true", false},
    {"Reveal", 1, "", "n == 1 and r == nil and Achievement.GetRevealed(a) == false", false},
    {"AddProgress", 2, "2", "Achievement.GetCurrentProgress(a) == 2", false},
    {"SetProgress", 3, "4, false", "Achievement.GetCurrentProgress(a) == 4", false},
    {"Achieve", 1, "", "Achievement.GetAchieved(a) == true", false},
};

const char* const kAchievementNames[] = {"GetName", "GetIsSecret", "GetRevealedOnProgress", "GetFailable",
    "GetShowProgress", "GetMaxProgress", "GetRevealed", "GetFailed", "GetAchieved", "GetStartedTime",
    "GetCurrentProgress", "GetPropertyList", "SetProperty", "GetProperty", "GetPropertyNames", "Start", "Reset",
    "ResetProgress", "Fail", "Reveal", "AddProgress", "SetProgress", "Achieve"};

std::vector<std::string> Names(const luaL_Reg* table)
{
    std::vector<std::string> names;
    for (const luaL_Reg* function = table; function->name != nullptr; ++function)
        names.push_back(function->name);
    return names;
}

TEST_F(ProgressFunctions, TheTablesHoldEveryRowInOrder)
{
    EXPECT_EQ(Names(Scripting::kTaskListFunctions), std::vector<std::string>(std::begin(kTaskNames), std::end(kTaskNames)));
    EXPECT_EQ(Names(Scripting::kAchievementFunctions),
        std::vector<std::string>(std::begin(kAchievementNames), std::end(kAchievementNames)));
    ASSERT_EQ(std::size(kTaskRows), std::size(kTaskNames));
    ASSERT_EQ(std::size(kAchievementRows), std::size(kAchievementNames));
    for (size_t i = 0; i < std::size(kTaskRows); ++i)
        EXPECT_EQ(std::string(kTaskRows[i].name), kTaskNames[i]);
    for (size_t i = 0; i < std::size(kAchievementRows); ++i)
        EXPECT_EQ(std::string(kAchievementRows[i].name), kAchievementNames[i]);
}

TEST_F(ProgressFunctions, EveryRowWithTheRightArguments)
{
    struct Table {
        const char* name;
        const char* self;
        const ScriptingTest::RowCase* rows;
        size_t count;
    };
    for (const Table& table : {Table{"TaskList", "find", kTaskRows, std::size(kTaskRows)},
             Table{"Achievement", "a", kAchievementRows, std::size(kAchievementRows)}}) {
        for (size_t i = 0; i < table.count; ++i) {
            const ScriptingTest::RowCase& row = table.rows[i];
            SCOPED_TRACE(std::string(table.name) + "." + row.name);
            Rebuild();
            boxes.clear();
            const std::string args = ScriptingTest::MoreArguments(row);
            EXPECT_TRUE(CallAndCheck(std::string(table.name) + "." + row.name + "(" + table.self + args + ")", row.check));
            EXPECT_TRUE(boxes.empty()) << Boxes();
            // Task and achievement records are saved with the Game and the profile, not marked.
            EXPECT_FALSE(game.IsDirty());
        }
    }
}

TEST_F(ProgressFunctions, EveryRowWithAWrongCountOrAWrongSelfCallsNothing)
{
    struct Table {
        const char* name;
        const char* self;
        const ScriptingTest::RowCase* rows;
        size_t count;
        std::vector<std::pair<const char*, int>> wrongSelves; // and the errors each gives
    };
    // A path or a name that names nothing, an object, the Game, nil; an achievement is no task and
    // a task no achievement.
    const Table tables[] = {
        {"TaskList", "find", kTaskRows, std::size(kTaskRows), {{"'Chapter/Nothing'", 2}, {"o", 1}, {"Game", 1}, {"nil", 1}, {"a", 1}}},
        {"Achievement", "a", kAchievementRows, std::size(kAchievementRows), {{"'Nothing'", 2}, {"o", 1}, {"Game", 1}, {"nil", 1}, {"find", 1}}},
    };
    for (const Table& table : tables) {
        for (size_t i = 0; i < table.count; ++i) {
            const ScriptingTest::RowCase& row = table.rows[i];
            SCOPED_TRACE(std::string(table.name) + "." + row.name);
            Rebuild();
            const std::string args = ScriptingTest::MoreArguments(row);
            const std::string call = std::string(table.name) + "." + row.name + "(";
            const std::string inCall = std::string("    in call to function ") + row.name;
            boxes.clear();
            EXPECT_TRUE(CallAndCheck(call + table.self + args + ", 99)", "n == 1 and r == nil"));
            EXPECT_TRUE(Said("Too much arguments (wanted " + std::to_string(row.wanted) + ", got " +
                std::to_string(row.wanted + 1) + ")!"))
                << Boxes();
            for (const auto& [self, errors] : table.wrongSelves) {
                SCOPED_TRACE(self);
                boxes.clear();
                EXPECT_TRUE(CallAndCheck(call + self + args + ")", "n == 1 and r == nil"));
                EXPECT_EQ(ErrorCount(), errors) << Boxes();
                EXPECT_TRUE(Said(inCall)) << Boxes();
            }
        }
    }
}

TEST_F(ProgressFunctions, NodesAreFoundByTheirPath)
{
    EXPECT_TRUE(CallAndCheck("TaskList.GetID('Chapter/Find/Key')", "r == 'Key'"));
    EXPECT_TRUE(CallAndCheck("TaskList.GetNode(chapter, 'Find/Key')", "r == key"));
    EXPECT_TRUE(CallAndCheck("TaskList.GetParent('Chapter')", "n == 1 and r == nil"));
    boxes.clear();
    EXPECT_TRUE(CallAndCheck("TaskList.GetID('Chapter/Lost')", "n == 1 and r == nil"));
    EXPECT_TRUE(Said("Could not find object `Chapter/Lost`")) << Boxes();
    EXPECT_TRUE(Said("`this` is null!")) << Boxes();
    EXPECT_TRUE(CallAndCheck("Achievement.GetMaxProgress('Collector')", "r == 5"));
}

TEST_F(ProgressFunctions, HintsServeEntryFunctionsOnly)
{
    EXPECT_TRUE(CallAndCheck("TaskList.GetID(look)", "r == 'Look'"));
    EXPECT_TRUE(CallAndCheck("TaskList.GetParent(look)", "r == open"));
    EXPECT_TRUE(CallAndCheck("TaskList.GetNthHint(open, 0)", "r == look"));
    for (const char* call : {"TaskList.GetState(look)", "TaskList.Start(look, true)", "TaskList.GetChildrenCount(look)"}) {
        SCOPED_TRACE(call);
        boxes.clear();
        EXPECT_TRUE(CallAndCheck(call, "n == 1 and r == nil"));
        EXPECT_EQ(ErrorCount(), 1) << Boxes();
    }
    // A hint is not a parent either.
    boxes.clear();
    EXPECT_TRUE(CallAndCheck("TaskList.SetParent(key, look)", "TaskList.GetParent(key) == find"));
    EXPECT_EQ(ErrorCount(), 1) << Boxes();
}

TEST_F(ProgressFunctions, HandlesFromBeforeALoadResolveToNothing)
{
    progress->Tasks().Clear();
    progress->Achievements().MutableAchievements().clear();
    for (const char* call : {"TaskList.GetID(find)", "TaskList.GetID(look)", "Achievement.GetName(a)"}) {
        SCOPED_TRACE(call);
        boxes.clear();
        EXPECT_TRUE(CallAndCheck(call, "n == 1 and r == nil"));
        EXPECT_EQ(ErrorCount(), 2) << Boxes();
    }
}

TEST_F(ProgressFunctions, ParentsNeverFormALoop)
{
    for (const char* call : {"TaskList.SetParent(chapter, key)", "TaskList.SetParent(find, find)",
             "TaskList.SetParent(chapter, find)"}) {
        SCOPED_TRACE(call);
        boxes.clear();
        EXPECT_TRUE(CallAndCheck(call, "n == 1 and r == nil"));
        EXPECT_FALSE(boxes.empty());
    }
    EXPECT_EQ(chapter->GetParent(), nullptr);
    EXPECT_EQ(find->GetParent(), chapter);
    EXPECT_EQ(find->GetPath(), "Chapter/Find");
    EXPECT_TRUE(CallAndCheck("TaskList.SetParent(key, nil)", "TaskList.GetParent(key) == nil"));
}

TEST_F(ProgressFunctions, FlagsUseTheLowFiveBits)
{
    EXPECT_TRUE(CallAndCheck("TaskList.SetFlag(find, 33)", "TaskList.GetFlag(find, 1) and TaskList.GetFlag(find, 65)"));
    EXPECT_EQ(find->GetFlags(), 2u);
    EXPECT_TRUE(CallAndCheck("TaskList.UnsetFlag(find, 1)", "not TaskList.GetFlag(find, 33)"));
    EXPECT_TRUE(CallAndCheck("TaskList.SetFlag(find, -1)", "TaskList.GetFlag(find, 31)"));
}

TEST_F(ProgressFunctions, TaskProgressCompletesAtItsMaximumAndNeverRunsBackwards)
{
    Run("TaskList.Start(find, false)");
    Run("TaskList.AddProgress(find, 1) TaskList.AddProgress(find, 1)");
    EXPECT_EQ(find->GetState(), TaskListNodeState::InProgress);
    EXPECT_EQ(find->GetProgressValue(), 2.0);
    boxes.clear();
    for (const char* amount : {"-1", "0/0"}) {
        SCOPED_TRACE(amount);
        Run((std::string("TaskList.AddProgress(find, ") + amount + ")").c_str());
        EXPECT_EQ(find->GetProgressValue(), 2.0);
    }
    EXPECT_FALSE(boxes.empty());
    Run("TaskList.AddProgress(find, 5)");
    EXPECT_EQ(find->GetProgressValue(), 3.0);
    EXPECT_EQ(find->GetState(), TaskListNodeState::Completed);
    // Without a maximum the node only counts.
    Run("TaskList.Start(open, false) TaskList.AddProgress(open, 10)");
    EXPECT_EQ(open->GetProgressValue(), 10.0);
    EXPECT_NE(open->GetState(), TaskListNodeState::Completed);
}

TEST_F(ProgressFunctions, AchievementProgressIsNeverNegativeNorWraps)
{
    boxes.clear();
    Run("Achievement.AddProgress(a, -1) Achievement.SetProgress(a, -3, false)");
    EXPECT_EQ(a->GetCurrentProgress(), 0u);
    EXPECT_FALSE(a->IsAchieved());
    EXPECT_FALSE(boxes.empty());
    Run("Achievement.AddProgress(a, 2) Achievement.AddProgress(a, 2^40)");
    EXPECT_EQ(a->GetCurrentProgress(), 5u);
    EXPECT_TRUE(a->IsAchieved());
}

TEST_F(ProgressFunctions, AchievementPropertiesListInOrder)
{
    Run("Achievement.SetProperty(a, 'First', 1) Achievement.SetProperty(a, 'Second', 'two')");
    EXPECT_TRUE(CallAndCheck("Achievement.GetPropertyNames(a)", "#r == 2 and r[1] == 'First' and r[2] == 'Second'"));
    EXPECT_TRUE(CallAndCheck("Achievement.GetPropertyList(a)", "#r == 2 and r[1] == 1 and r[2] == 'two'"));
    EXPECT_TRUE(CallAndCheck("Achievement.GetProperty(a, 'Missing')", "n == 1 and r == nil"));
    EXPECT_FALSE(game.IsDirty());
}

} // namespace
} // namespace QOR
