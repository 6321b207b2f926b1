#include "ResourceTestSupport.h"

#include "Platform/MessageBox.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace QOR {
namespace {

using Resource::State;
using ResourceTest::CountingResource;
using ResourceTest::Counting;
using ResourceTest::Gate;
using ResourceTest::LoadLog;
using Priority = ResourceLoadRequestType;

struct OtherKind : Resource::Resource {
    static constexpr int32_t kType = 128;
    OtherKind(ResourceManager& manager, std::string path) : Resource(manager, std::move(path)) {}
    int32_t GetType() const override { return kType; }
    int32_t Load() override { return CanStartLoad() ? 0 : 1; }
    void FreeData() override {}
};

class ResourceManagerTest : public ::testing::Test {
protected:
    ResourceRef Get(const char* name) { return manager.GetOrCreate<CountingResource>(name); }

    ResourceManager manager;
};

TEST_F(ResourceManagerTest, NamesDifferingInCaseShareOneResourceBelowAnUnchangedRoot)
{
    manager.SetDataRoot("Games/Gloam/");
    ResourceRef first = Get("Scenes/Hall/Door.PNG");
    ResourceRef second = Get("scenes/hall/door.png");
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(first->GetPath(), "Games/Gloam/scenes/hall/door.png");
    EXPECT_EQ(manager.FindResource("Games/Gloam/scenes/hall/door.png"), first.Get());
    EXPECT_EQ(manager.FindResource("games/gloam/scenes/hall/door.png"), nullptr);
    EXPECT_EQ(manager.GetResourceCount(), 1u);
    EXPECT_EQ(first->GetReferenceCount(), 2);
    // Bytes of multi-byte characters are not letters to lower-case.
    EXPECT_EQ(manager.GetResourcePath("\xC3\x84pfel/A.png"), "Games/Gloam/\xC3\x84pfel/a.png");
}

TEST_F(ResourceManagerTest, RequestsQueueByPriorityAndOnlyStrongerOnesRequeue)
{
    struct Case {
        const char* name;
        std::vector<Priority> requests;
        int pending;
    };
    const Case cases[] = {
        {"a Normal request queues once", {Priority::Normal}, 1},
        {"a second Normal request is ignored", {Priority::Normal, Priority::Normal}, 1},
        {"Prioritized over Normal stands twice", {Priority::Normal, Priority::Prioritized}, 2},
        {"Normal after Prioritized is ignored", {Priority::Prioritized, Priority::Normal}, 1},
        {"an unknown priority queues nothing", {Priority(7)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResourceManager suspended;
        ResourceRef ref = suspended.GetOrCreate<CountingResource>("thing");
        for (Priority priority : c.requests)
            ref->Request(priority);
        EXPECT_EQ(suspended.GetPendingCount(), c.pending);
        EXPECT_EQ(ref->GetState(), c.pending > 0 ? State::Queued : State::Unloaded);
        EXPECT_EQ(suspended.IsQueueEmpty(), c.pending == 0);
    }
}

TEST_F(ResourceManagerTest, LoaderServesPrioritizedRequestsFirstThenNormalOnesInOrder)
{
    LoadLog log;
    std::vector<ResourceRef> refs;
    const std::pair<const char*, Priority> requests[] = {{"a", Priority::Normal}, {"b", Priority::Normal},
        {"c", Priority::Prioritized}, {"d", Priority::Prioritized}, {"e", Priority::Normal}};
    for (const auto& [name, priority] : requests) {
        refs.push_back(Get(name));
        Counting(refs.back())->log = &log;
        refs.back()->Request(priority);
    }
    manager.ResumeLoader();
    ASSERT_TRUE(manager.WaitForQueue());
    EXPECT_EQ(log.order, (std::vector<std::string>{"data/d", "data/c", "data/a", "data/b", "data/e"}));
    EXPECT_EQ(manager.GetLoadedCount(), 5);
    for (const ResourceRef& ref : refs) {
        EXPECT_EQ(ref->GetState(), State::Ready);
        EXPECT_NE(Counting(ref)->loadThread.load(), std::this_thread::get_id());
    }
}

TEST_F(ResourceManagerTest, SynchronousRequestLoadsOnTheCallingThreadOnce)
{
    ResourceRef ref = Get("sound.ogg");
    ref->Request(Priority::Synchronous);
    EXPECT_EQ(ref->GetState(), State::Ready);
    EXPECT_EQ(Counting(ref)->loads, 1);
    EXPECT_EQ(Counting(ref)->loadThread.load(), std::this_thread::get_id());
    for (Priority again : {Priority::Normal, Priority::Prioritized, Priority::Synchronous})
        ref->Request(again);
    EXPECT_EQ(Counting(ref)->loads, 1);
    EXPECT_EQ(manager.GetPendingCount(), 0);
}

TEST_F(ResourceManagerTest, SynchronousRequestOnAQueuedResourceLeavesItsEntryToBeSkipped)
{
    ResourceRef ref = Get("image.png");
    ref->Request(Priority::Normal);
    ref->Request(Priority::Synchronous);
    EXPECT_EQ(ref->GetState(), State::Ready);
    EXPECT_EQ(manager.GetPendingCount(), 1);
    manager.ResumeLoader();
    ASSERT_TRUE(manager.WaitForQueue());
    EXPECT_EQ(Counting(ref)->loads, 1);
    EXPECT_EQ(manager.GetLoadedCount(), 1);
}

TEST_F(ResourceManagerTest, DroppingTheLastReferenceUnloadsButKeepsTheRecordForReuse)
{
    Resource::Resource* record = nullptr;
    {
        ResourceRef ref = Get("frame.png");
        ResourceRef copy = ref;
        copy = ref; // the same resource again: nothing changes
        ref->Request(Priority::Synchronous);
        record = ref.Get();
        copy.Reset();
        EXPECT_EQ(record->GetState(), State::Ready);
    }
    EXPECT_EQ(record->GetState(), State::Unloaded);
    EXPECT_EQ(record->GetReferenceCount(), 0);
    ResourceRef again = Get("FRAME.png");
    EXPECT_EQ(again.Get(), record);
    EXPECT_EQ(Counting(again)->frees, 1);
    again->Request(Priority::Synchronous);
    EXPECT_EQ(Counting(again)->loads, 2);
    EXPECT_EQ(again->GetState(), State::Ready);
}

TEST_F(ResourceManagerTest, FailedResourceIgnoresRequestsUntilUnloaded)
{
    ResourceRef ref = Get("missing.png");
    Counting(ref)->failNext = true;
    ref->Request(Priority::Synchronous);
    EXPECT_EQ(ref->GetState(), State::Failed);
    ref->Request(Priority::Synchronous);
    ref->Request(Priority::Normal);
    EXPECT_EQ(Counting(ref)->loads, 1);
    EXPECT_EQ(manager.GetPendingCount(), 0);
    EXPECT_EQ(manager.GetFailedCount(), 1);
    ref->Unload();
    EXPECT_EQ(manager.GetFailedCount(), 0);
    Counting(ref)->failNext = false;
    ref->Request(Priority::Synchronous);
    EXPECT_EQ(Counting(ref)->loads, 2);
    EXPECT_EQ(ref->GetState(), State::Ready);
}

TEST_F(ResourceManagerTest, FailedQueuedLoadCountsAsDone)
{
    ResourceRef bad = Get("bad.png");
    ResourceRef good = Get("good.png");
    Counting(bad)->failNext = true;
    bad->Request(Priority::Normal);
    good->Request(Priority::Normal);
    manager.ResumeLoader();
    ASSERT_TRUE(manager.WaitForQueue());
    EXPECT_EQ(bad->GetState(), State::Failed);
    EXPECT_EQ(good->GetState(), State::Ready);
    EXPECT_EQ(manager.GetLoadedCount(), 2);
    EXPECT_EQ(manager.GetFailedCount(), 1);
    manager.Clear();
    EXPECT_EQ(manager.GetFailedCount(), 0);
}

TEST_F(ResourceManagerTest, UnloadingTakesEveryQueueEntryOfTheResource)
{
    ResourceRef ref = Get("twice.png");
    ResourceRef other = Get("other.png");
    ref->Request(Priority::Normal);
    other->Request(Priority::Normal);
    ref->Request(Priority::Prioritized);
    ASSERT_EQ(manager.GetPendingCount(), 3);
    Resource::Resource* record = ref.Get();
    ref.Reset();
    EXPECT_EQ(manager.GetPendingCount(), 1);
    manager.ResumeLoader();
    ASSERT_TRUE(manager.WaitForQueue());
    EXPECT_EQ(static_cast<CountingResource*>(record)->loads, 0);
    EXPECT_EQ(record->GetState(), State::Unloaded);
    EXPECT_EQ(other->GetState(), State::Ready);
}

TEST_F(ResourceManagerTest, LoadedCountFallsWithUnloadsButNeverBelowZero)
{
    ResourceRef never = Get("never.png");
    never->Unload();
    EXPECT_EQ(manager.GetLoadedCount(), 0);
    ResourceRef a = Get("a.png");
    ResourceRef b = Get("b.png");
    a->Request(Priority::Normal);
    b->Request(Priority::Normal);
    manager.ResumeLoader();
    ASSERT_TRUE(manager.WaitForQueue());
    EXPECT_EQ(manager.GetLoadedCount(), 2);
    never->Unload(); // never loaded, still counted off
    EXPECT_EQ(manager.GetLoadedCount(), 1);
    a.Reset();
    b.Reset();
    never.Reset();
    EXPECT_EQ(manager.GetLoadedCount(), 0);
}

TEST_F(ResourceManagerTest, QueueIsEmptyWhileTheLoaderStillLoadsItsLastRequest)
{
    Gate gate;
    ResourceRef ref = Get("slow.png");
    Counting(ref)->gate = &gate;
    ref->Request(Priority::Normal);
    manager.ResumeLoader();
    gate.WaitForArrival();
    EXPECT_TRUE(manager.IsQueueEmpty());
    EXPECT_EQ(ref->GetState(), State::Queued);
    EXPECT_EQ(manager.GetLoadedCount(), 0);
    gate.Open();
    ASSERT_TRUE(manager.WaitForQueue());
    EXPECT_EQ(ref->GetState(), State::Ready);
}

TEST_F(ResourceManagerTest, SuspendedLoaderTakesNoRequestUntilResumed)
{
    Gate gate;
    ResourceRef first = Get("first.png");
    ResourceRef second = Get("second.png");
    Counting(first)->gate = &gate;
    first->Request(Priority::Normal);
    second->Request(Priority::Normal);
    EXPECT_FALSE(manager.WaitForQueue()); // created suspended: it would never empty
    manager.ResumeLoader();
    gate.WaitForArrival();
    manager.SuspendLoader();
    gate.Open(); // the load in hand finishes...
    EXPECT_FALSE(manager.WaitForQueue());
    EXPECT_EQ(manager.GetPendingCount(), 1); // ...but the next request waits
    EXPECT_EQ(Counting(second)->loads, 0);
    manager.ResumeLoader();
    ASSERT_TRUE(manager.WaitForQueue());
    EXPECT_EQ(Counting(first)->loads, 1);
    EXPECT_EQ(Counting(second)->loads, 1);
}

TEST_F(ResourceManagerTest, StoppedLoaderLeavesQueuedRequestsButServesSynchronousOnes)
{
    manager.ResumeLoader();
    manager.StopLoader();
    EXPECT_FALSE(manager.IsLoaderRunning());
    ResourceRef queued = Get("queued.png");
    queued->Request(Priority::Normal);
    EXPECT_FALSE(manager.WaitForQueue());
    EXPECT_EQ(queued->GetState(), State::Queued);
    queued->Request(Priority::Synchronous);
    EXPECT_EQ(queued->GetState(), State::Ready);
    manager.StopLoader(); // a second stop is harmless
}

TEST_F(ResourceManagerTest, ClearUnloadsAndHandsStillReferencedResourcesToTheirHolders)
{
    ResourceRef held = Get("held.png");
    held->Request(Priority::Synchronous);
    {
        ResourceRef dropped = Get("dropped.png");
        dropped->Request(Priority::Normal);
    }
    manager.Clear();
    EXPECT_EQ(manager.GetResourceCount(), 0u);
    EXPECT_EQ(manager.GetPendingCount(), 0);
    EXPECT_EQ(manager.GetLoadedCount(), 0);
    EXPECT_EQ(manager.FindResource("data/held.png"), nullptr);
    // The holder's record is unloaded and no longer loads; dropping it frees it (the leak checker
    // sees the rest).
    EXPECT_EQ(held->GetState(), State::Unloaded);
    EXPECT_EQ(held->GetManager(), nullptr);
    EXPECT_EQ(Counting(held)->frees, 1);
    held->Request(Priority::Synchronous);
    EXPECT_EQ(held->GetState(), State::Unloaded);
    ResourceRef copy = held;
    held.Reset();
    copy.Reset();
    // A new resource of the same name is a new record.
    ResourceRef fresh = Get("held.png");
    EXPECT_EQ(fresh->GetManager(), &manager);
}

TEST_F(ResourceManagerTest, KindIsCheckedBeforeAResourceIsUsedAsAnother)
{
    ResourceRef first = Get("shared.name");
    ResourceRef second = manager.GetOrCreate<OtherKind>("shared.name");
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_NE(second.As<CountingResource>(), nullptr);
    EXPECT_EQ(second.As<OtherKind>(), nullptr);
    EXPECT_EQ(ResourceRef().As<CountingResource>(), nullptr);
}

} // namespace
} // namespace QOR
