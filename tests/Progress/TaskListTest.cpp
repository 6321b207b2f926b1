#include "Foundation/Serialization/Serializer.h"
#include "Objects/ObjectRegistry.h"
#include "Objects/Scene.h"
#include "Progress/TaskList.h"
#include "ProgressTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace QOR {
namespace {

using ProgressTest::EventLog;
using Events = std::vector<std::string>;

std::unique_ptr<TaskListNode> Node(const char* id, double maxProgress = 0.0)
{
    auto node = std::make_unique<TaskListNode>();
    node->SetID(id);
    node->SetMaxProgress(maxProgress);
    return node;
}

class TaskListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        list.SetEventSink(events.Sink());
        // chapter/{find, open, leave/{door, key}}
        chapter = list.AddRoot(Node("chapter"));
        find = chapter->AddChild(Node("find"));
        open = chapter->AddChild(Node("open"));
        leave = chapter->AddChild(Node("leave"));
        door = leave->AddChild(Node("door"));
        key = leave->AddChild(Node("key"));
    }

    std::string Save() { return Save(list); }
    static std::string Save(const TaskList& tasks)
    {
        return ProgressTest::WrittenInside("game", [&](Serializer& out) { tasks.Serialize(out); });
    }
    void Load(TaskList& into, const std::string& text)
    {
        Serializer in;
        ASSERT_TRUE(in.BeginReadText(text, Serializer::ParseFailure::Quiet));
        into.Deserialize(in);
        in.End();
    }

    EventLog events;
    TaskList list;
    TaskListNode* chapter = nullptr;
    TaskListNode* find = nullptr;
    TaskListNode* open = nullptr;
    TaskListNode* leave = nullptr;
    TaskListNode* door = nullptr;
    TaskListNode* key = nullptr;
};

TEST_F(TaskListTest, PathsAddressNodesFromTheRootsAndFromAnyNode)
{
    EXPECT_EQ(list.Find("chapter"), chapter);
    EXPECT_EQ(list.Find("chapter/leave/key"), key);
    EXPECT_EQ(chapter->GetNode("leave/key"), key);
    EXPECT_EQ(key->GetPath(), "chapter/leave/key");
    for (const char* missing : {"", "Chapter", "chapter/", "chapter/leave/key/more", "chapter//key", "leave/key", "/chapter"})
        EXPECT_EQ(list.Find(missing), nullptr) << missing;
    EXPECT_EQ(chapter->GetNode(""), nullptr);
    // The first of two equal IDs is the one found.
    TaskListNode* second = chapter->AddChild(Node("find"));
    EXPECT_EQ(chapter->GetChild("find"), find);
    EXPECT_NE(second, find);
}

TEST_F(TaskListTest, StartingRaisesOneEventPerNodeAndOnlyOnce)
{
    EXPECT_TRUE(list.Start(*leave, false));
    EXPECT_EQ(events.Take(), (Events{"TaskListNodeStarted;chapter/leave"}));
    EXPECT_EQ(door->GetState(), TaskListNodeState::NotStarted);

    EXPECT_FALSE(list.Start(*leave, true)); // already started: nothing, its children included
    EXPECT_TRUE(list.Start(*key, false));
    events.Take();
    EXPECT_TRUE(list.Start(*chapter, true));
    EXPECT_EQ(events.Take(), (Events{"TaskListNodeStarted;chapter", "TaskListNodeStarted;chapter/find",
                                 "TaskListNodeStarted;chapter/open"}));
    EXPECT_EQ(door->GetState(), TaskListNodeState::NotStarted); // under a node that was started before
}

TEST_F(TaskListTest, CompletingTheLastUnfinishedChildCompletesTheParentsInTurn)
{
    list.Start(*chapter, true);
    list.Start(*door, false);
    events.Take();

    EXPECT_TRUE(list.Complete(*door));
    EXPECT_EQ(leave->GetState(), TaskListNodeState::InProgress);
    EXPECT_TRUE(list.Complete(*find));
    EXPECT_TRUE(list.Complete(*open));
    EXPECT_EQ(chapter->GetState(), TaskListNodeState::InProgress);
    events.Take();

    // The optional flag does not excuse a child: the chain ends only when every one is done.
    key->SetFlag(TaskListFlags::Optional, true);
    EXPECT_TRUE(list.Complete(*key));
    EXPECT_EQ(events.Take(), (Events{"TaskListNodeFinished;chapter/leave/key", "TaskListNodeFinished;chapter/leave",
                                 "TaskListNodeFinished;chapter"}));
    EXPECT_EQ(chapter->GetState(), TaskListNodeState::Completed);

    EXPECT_FALSE(list.Complete(*key));
    EXPECT_FALSE(list.Start(*key, false));
    EXPECT_TRUE(events.Take().empty());
}

TEST_F(TaskListTest, FlagNumbersCountOnlyTheirLowFiveBits)
{
    key->SetFlag(32 + TaskListFlags::Hidden, true);
    EXPECT_TRUE(key->GetFlag(TaskListFlags::Hidden));
    EXPECT_EQ(key->GetFlags(), 1u << TaskListFlags::Hidden);
    key->SetFlag(31, true);
    EXPECT_TRUE(key->GetFlag(-1));
    key->SetFlag(TaskListFlags::Hidden, false);
    EXPECT_EQ(key->GetFlags(), 1u << 31);
}

TEST_F(TaskListTest, AParentChainBentIntoACircleStillEnds)
{
    chapter->SetParent(key); // a script may point Parent anywhere
    EXPECT_TRUE(list.Complete(*door));
    EXPECT_TRUE(list.Complete(*key));
    EXPECT_EQ(chapter->GetState(), TaskListNodeState::NotStarted); // find and open are not done
    EXPECT_FALSE(key->GetPath().empty());
}

TEST_F(TaskListTest, ProgressCompletesTheNodeWithTheCallThatReachesTheMaximum)
{
    struct Case {
        const char* name;
        double maximum;
        std::vector<double> amounts;
        double progress;
        int state;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"reaching the maximum", 3, {1, 1, 1}, 3, TaskListNodeState::Completed},
        {"passing it stops there", 3, {2, 5}, 3, TaskListNodeState::Completed},
        {"below it", 3, {1, 1}, 2, TaskListNodeState::InProgress},
        {"no maximum never completes", 0, {5, 1e9}, 1e9 + 5, TaskListNodeState::InProgress},
        {"negative is refused", 3, {2, -1}, 2, TaskListNodeState::InProgress},
        {"not a number is refused", 3, {1, nan}, 1, TaskListNodeState::InProgress},
    };
    for (const Case& c : cases) {
        TaskList own;
        own.SetEventSink(events.Sink());
        TaskListNode* node = own.AddRoot(Node("n", c.maximum));
        own.Start(*node, false);
        for (double amount : c.amounts)
            own.AddProgress(*node, amount);
        EXPECT_EQ(node->GetProgressValue(), c.progress) << c.name;
        EXPECT_EQ(node->GetState(), c.state) << c.name;
        const Events raised = events.Take();
        const bool finished = !raised.empty() && raised.back() == "TaskListNodeFinished;n";
        EXPECT_EQ(finished, c.state == TaskListNodeState::Completed) << c.name;
    }
}

TEST_F(TaskListTest, ProgressIsTheMeanOfTheOwnShareAndTheChildren)
{
    // The parent's own share 2 / 4, one child done, one not started.
    TaskList own;
    TaskListNode* parent = own.AddRoot(Node("p", 4));
    TaskListNode* done = parent->AddChild(Node("a"));
    parent->AddChild(Node("b"));
    own.Start(*parent, false);
    parent->SetProgressValue(2);
    done->SetState(TaskListNodeState::Completed);
    EXPECT_DOUBLE_EQ(TaskList::GetProgress(*parent), 0.5);

    TaskListNode* bare = own.AddRoot(Node("bare"));
    EXPECT_EQ(TaskList::GetProgress(*bare), 0.0);
    own.Start(*bare, false);
    EXPECT_EQ(TaskList::GetProgress(*bare), 0.0); // nothing to average
    parent->SetProgressValue(40); // set past the maximum by a script
    done->SetState(TaskListNodeState::Started);
    EXPECT_LE(TaskList::GetProgress(*parent), 1.0);
}

TEST_F(TaskListTest, HandlesStayGoodThroughListChangesAndDieWithALoad)
{
    auto* hint = key->AddHint(std::make_unique<TaskListNodeHint>());
    void* keyHandle = key;
    void* hintHandle = hint;
    for (int i = 0; i < 100; ++i)
        leave->AddChild(Node("more"));
    EXPECT_EQ(TaskListNode::FromHandle(keyHandle), key);
    EXPECT_EQ(TaskListNodeHint::FromHandle(hintHandle), hint);
    // A handle of one kind is not taken for another.
    EXPECT_EQ(TaskListNode::FromHandle(hintHandle), nullptr);
    EXPECT_EQ(TaskListNodeHint::FromHandle(keyHandle), nullptr);
    int notAnEntry = 0;
    EXPECT_EQ(TaskListNode::FromHandle(&notAnEntry), nullptr);
    EXPECT_EQ(TaskListNode::FromHandle(nullptr), nullptr);

    Load(list, Save());
    EXPECT_EQ(TaskListNode::FromHandle(keyHandle), nullptr);
    EXPECT_EQ(TaskListNodeHint::FromHandle(hintHandle), nullptr);
    TaskListNode* reloaded = list.Find("chapter/leave/key");
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(TaskListNode::FromHandle(reloaded), reloaded);
    EXPECT_EQ(reloaded->GetParent(), list.Find("chapter/leave"));
}

TEST_F(TaskListTest, SavedTreeReadsBackWithEveryField)
{
    ObjectRegistry::Clear();
    auto scene = std::make_unique<Scene>();
    scene->SetName("Hall");
    ObjectRegistry::Register("/Hall/", scene.get());
    key->SetConnectedScene(scene.get());
    key->SetDescriptionKey("TASK_KEY <&>");
    key->SetDifLevel(DifficultyLevel::Hard);
    key->SetFlag(TaskListFlags::Hidden, true);
    key->SetMaxProgress(0.1);
    key->SetProgressValue(1.0 / 3.0);
    list.Start(*leave, false);
    auto* hint = door->AddHint(std::make_unique<TaskListNodeHint>());
    hint->SetID("h1");
    hint->SetDescriptionKey("HINT");
    hint->SetFlag(TaskListFlags::Locked, true);

    const std::string text = Save();
    TaskList copy;
    Load(copy, text);
    TaskListNode* k = copy.Find("chapter/leave/key");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->GetConnectedScene(), scene.get());
    EXPECT_EQ(k->GetDescriptionKey(), "TASK_KEY <&>");
    EXPECT_EQ(k->GetDifLevel(), DifficultyLevel::Hard);
    EXPECT_TRUE(k->GetFlag(TaskListFlags::Hidden));
    EXPECT_EQ(k->GetMaxProgress(), 0.1);
    EXPECT_EQ(k->GetProgressValue(), 1.0 / 3.0); // exactly, not to six digits
    EXPECT_EQ(copy.Find("chapter/leave")->GetState(), TaskListNodeState::Started);
    TaskListNode* d = copy.Find("chapter/leave/door");
    ASSERT_EQ(d->GetHintCount(), 1u);
    EXPECT_EQ(d->GetNthHint(0)->GetID(), "h1");
    EXPECT_TRUE(d->GetNthHint(0)->GetFlag(TaskListFlags::Locked));
    EXPECT_EQ(d->GetNthHint(0)->GetParent(), d);
    // Written again, the copy gives the same text.
    EXPECT_EQ(Save(copy), text);
    scene.reset();
    ObjectRegistry::Clear();
}

TEST_F(TaskListTest, DamagedRecordsGiveDefaultsNeverACrash)
{
    struct Case {
        const char* name;
        const char* text;
        size_t roots;
    };
    const Case cases[] = {
        {"no task list field", "<game></>", 1},
        {"empty task list", "<game><TaskList><Tasks></></></>", 0},
        {"items without records", "<game><TaskList><Tasks><elements count=\"9\"><e></><e>x</></></></></>", 2},
        {"hostile numbers",
         "<game><TaskList><Tasks><elements count=\"1\"><e><node><ID>a</><Flags>-1</><State>99999999999</>"
         "<MaxProgress>nan</><Progress>1e999</><DifLevel>x</></></></></></></>",
         1},
        {"a scene path of an object's form",
         "<game><TaskList><Tasks><elements count=\"1\"><e><node><ConnectedScene>/Hall/thing</></></></></></></>", 1},
    };
    for (const Case& c : cases) {
        Load(list, c.text);
        EXPECT_EQ(list.GetRoots().size(), c.roots) << c.name;
    }
    TaskListNode* node = list.GetRoots()[0].get();
    EXPECT_EQ(node->GetConnectedScene(), nullptr);
    EXPECT_EQ(Scriptable::FindByPath("/Hall/thing"), nullptr); // no stray object was made
    Load(list, cases[3].text);
    node = list.GetRoots()[0].get();
    EXPECT_EQ(node->GetFlags(), 0u);
    EXPECT_EQ(node->GetMaxProgress(), 0.0);
    EXPECT_TRUE(std::isinf(node->GetProgressValue()) || node->GetProgressValue() > 1e300);
    EXPECT_EQ(node->GetDifLevel(), 0);
}

TEST_F(TaskListTest, CopiesAreWholeSubtreesOfNewNodes)
{
    TaskListNode copy(*leave);
    ASSERT_EQ(copy.GetChildrenCount(), 2u);
    EXPECT_NE(copy.GetNthChild(0), door);
    EXPECT_EQ(copy.GetNthChild(0)->GetParent(), &copy);
    EXPECT_EQ(copy.GetNthChild(0)->GetID(), "door");
    // Assigning a node its own descendant keeps the descendant's subtree whole.
    *leave = *door;
    EXPECT_EQ(leave->GetChildrenCount(), 0u);
    EXPECT_EQ(leave->GetID(), "door");
}

} // namespace
} // namespace QOR
