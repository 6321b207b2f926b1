#include "ResourceTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <random>
#include <thread>

namespace QOR {
namespace {

using Resource::State;
using ResourceTest::CountingResource;
using ResourceTest::Counting;
using ResourceTest::Gate;
using ResourceTest::LoadLog;
using Priority = ResourceLoadRequestType;

// The loader and the main thread race for the same resources: a Synchronous request right after a
// queued one finds the loader before, inside or after that resource's load. Whichever happens, each
// resource is loaded exactly once and no two threads are ever inside it together.
TEST(ResourceManagerThreads, SynchronousRequestsRaceTheLoaderForTheSameResources)
{
    constexpr int kResources = 3000;
    LoadLog log;
    ResourceManager manager;
    manager.ResumeLoader();
    std::vector<ResourceRef> refs;
    refs.reserve(kResources);
    for (int i = 0; i < kResources; ++i) {
        refs.push_back(manager.GetOrCreate<CountingResource>("r" + std::to_string(i)));
        Counting(refs.back())->log = &log;
        refs.back()->Request(i % 3 == 0 ? Priority::Prioritized : Priority::Normal);
        // Asked for again a few resources later, so that the loader is sometimes on it right then.
        if (i >= 2)
            refs[size_t(i - 2)]->Request(Priority::Synchronous);
    }
    for (ResourceRef& ref : refs)
        ref->Request(Priority::Synchronous);
    ASSERT_TRUE(manager.WaitForQueue());
    EXPECT_EQ(log.overlaps, 0);
    EXPECT_EQ(log.doubleLoads, 0);
    for (const ResourceRef& ref : refs) {
        EXPECT_EQ(Counting(ref)->loads, 1) << ref->GetPath();
        EXPECT_EQ(ref->GetState(), State::Ready);
    }
    EXPECT_EQ(manager.GetLoadedCount(), kResources);
    EXPECT_EQ(manager.GetPendingCount(), 0);
}

// Holders come and go while the loader works: references dropped (unloading, maybe while the loader
// is inside that very resource), resources asked for again, raised to Prioritized, loaded at once,
// worked on outside a load.
// Nothing is freed under the loader, nothing loads twice over itself, and no count goes negative.
TEST(ResourceManagerThreads, UnloadsAndRequestsMeetTheLoaderWithoutDoubleLoadsOrLostCounts)
{
    constexpr int kNames = 64;
    constexpr int kSteps = 20000;
    LoadLog log;
    ResourceManager manager;
    manager.ResumeLoader();
    std::vector<ResourceRef> held(kNames);
    std::mt19937 random(1234);
    for (int step = 0; step < kSteps; ++step) {
        const int index = int(random() % kNames);
        ResourceRef& ref = held[size_t(index)];
        switch (random() % 6) {
        case 0:
            ref.Reset();
            break;
        case 1:
        case 2:
            if (!ref) {
                ref = manager.GetOrCreate<CountingResource>("n" + std::to_string(index));
                Counting(ref)->log = &log;
            }
            ref->Request(Priority::Normal);
            break;
        case 3:
            if (ref)
                ref->Request(Priority::Prioritized);
            break;
        case 4:
            if (ref) {
                ref->Request(Priority::Synchronous);
                EXPECT_EQ(ref->GetState(), State::Ready);
            }
            break;
        case 5:
            // Claimed for other work while the loader may reach its entry: the entry waits for it.
            if (ref)
                Counting(ref)->Touch();
            break;
        }
        // The counts are read while the loader changes them.
        EXPECT_GE(manager.GetLoadedCount(), 0);
        EXPECT_GE(manager.GetPendingCount(), 0);
    }
    ASSERT_TRUE(manager.WaitForQueue());
    EXPECT_EQ(log.overlaps, 0);
    EXPECT_EQ(log.doubleLoads, 0);
    for (const ResourceRef& ref : held) {
        if (!ref)
            continue;
        // Whatever was asked for last was served.
        EXPECT_EQ(ref->GetState(), State::Ready) << ref->GetPath();
        EXPECT_EQ(Counting(ref)->loads - Counting(ref)->frees, 1) << ref->GetPath();
    }
    for (ResourceRef& ref : held)
        ref.Reset();
    // Every entry the loader took counted once and every unload took one off, but never below 0.
    EXPECT_GE(manager.GetLoadedCount(), 0);
    EXPECT_EQ(manager.GetPendingCount(), 0);
}

// The loader reaches a queued resource while another thread works on it outside a load (a sound
// fetching its sample at a play). The entry is not lost: it waits, still pending, and is served once
// that work is done.
TEST(ResourceManagerThreads, AnEntryReachedWhileItsResourceIsClaimedIsServedAfterTheClaim)
{
    Gate inTouch;
    Gate inMarker;
    ResourceManager manager;
    ResourceRef target = manager.GetOrCreate<CountingResource>("target");
    ResourceRef marker = manager.GetOrCreate<CountingResource>("marker");
    Counting(marker)->gate = &inMarker;
    target->Request(Priority::Normal);
    marker->Request(Priority::Normal);
    std::thread toucher([&] { Counting(target)->Touch(&inTouch); });
    inTouch.WaitForArrival();
    manager.ResumeLoader();
    inMarker.WaitForArrival(); // the loader has passed the target's entry
    EXPECT_FALSE(manager.IsQueueEmpty());
    EXPECT_EQ(manager.GetPendingCount(), 1);
    inTouch.Open();
    toucher.join();
    inMarker.Open();
    ASSERT_TRUE(manager.WaitForQueue());
    EXPECT_EQ(target->GetState(), State::Ready);
    EXPECT_EQ(Counting(target)->loads, 1);
    EXPECT_EQ(Counting(target)->touches, 1);
    EXPECT_EQ(manager.GetLoadedCount(), 2);
}

// A thread waiting for the queue while the loader is suspended in the middle of it is let go once
// the load in hand ends, though the queue is not empty: the loader wakes queue waiters only when a
// load can end their wait, and a suspension is such a case. A waiter that stays asleep fails here
// after a bound instead of hanging, and is freed by resuming the loader.
TEST(ResourceManagerThreads, SuspendingTheLoaderReleasesAThreadWaitingForTheQueue)
{
    for (int round = 0; round < 100; ++round) {
        Gate gate;
        ResourceManager manager;
        ResourceRef first = manager.GetOrCreate<CountingResource>("first.png");
        ResourceRef second = manager.GetOrCreate<CountingResource>("second.png");
        Counting(first)->gate = &gate;
        first->Request(Priority::Normal);
        second->Request(Priority::Normal);
        manager.ResumeLoader();
        gate.WaitForArrival();
        std::future<bool> waited = std::async(std::launch::async, [&manager] { return manager.WaitForQueue(); });
        // The waiter is usually inside its wait by now; when it is not, it finds the loader suspended.
        std::this_thread::yield();
        manager.SuspendLoader();
        gate.Open();
        if (waited.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the waiter slept through the suspension in round " << round;
            manager.ResumeLoader();
        }
        EXPECT_FALSE(waited.get()) << round;
        // The waiter may have left before the load in hand ended; the next request waits regardless.
        EXPECT_EQ(Counting(second)->loads, 0);
        EXPECT_EQ(manager.GetPendingCount(), 1);
        manager.ResumeLoader();
        ASSERT_TRUE(manager.WaitForQueue());
        EXPECT_EQ(Counting(first)->loads, 1);
        EXPECT_EQ(Counting(second)->loads, 1);
    }
}

// Unloading while the loader is inside the resource waits for that load; the payload it made is the
// one freed, and the resource ends unloaded.
TEST(ResourceManagerThreads, UnloadWaitsForTheLoadInHand)
{
    for (int round = 0; round < 200; ++round) {
        Gate gate;
        ResourceManager manager;
        manager.ResumeLoader();
        ResourceRef ref = manager.GetOrCreate<CountingResource>("busy.png");
        CountingResource* resource = Counting(ref);
        resource->gate = &gate;
        ref->Request(Priority::Normal);
        gate.WaitForArrival();
        std::thread opener([&gate] { gate.Open(); });
        ref->Unload(); // may start before or after the gate opens; either way it waits for the load
        opener.join();
        EXPECT_EQ(resource->loads, 1);
        EXPECT_EQ(resource->frees, 1);
        EXPECT_EQ(resource->payload, nullptr);
        EXPECT_EQ(ref->GetState(), State::Unloaded);
    }
}

// Destroying the manager while the loader is inside a load joins the loader before any resource is
// freed (the sanitizers would see one freed under it). The references outlive the manager here, as
// an object destroyed after the Game's resources would.
TEST(ResourceManagerThreads, DestroyingTheManagerWaitsForTheLoaderToLeaveItsLoad)
{
    for (int round = 0; round < 200; ++round) {
        Gate gate;
        std::thread opener;
        ResourceRef busy;
        std::vector<ResourceRef> more;
        {
            ResourceManager manager;
            manager.ResumeLoader();
            busy = manager.GetOrCreate<CountingResource>("busy.png");
            Counting(busy)->gate = &gate;
            busy->Request(Priority::Normal);
            for (int i = 0; i < 10; ++i) {
                more.push_back(manager.GetOrCreate<CountingResource>("more" + std::to_string(i)));
                more.back()->Request(Priority::Normal);
            }
            gate.WaitForArrival();
            opener = std::thread([&gate] { gate.Open(); });
        }
        opener.join();
        EXPECT_EQ(Counting(busy)->loads, 1);
        EXPECT_EQ(Counting(busy)->payload, nullptr);
        EXPECT_EQ(busy->GetManager(), nullptr);
        for (const ResourceRef& ref : more)
            EXPECT_EQ(ref->GetState(), State::Unloaded);
    }
}

} // namespace
} // namespace QOR
