#include "Platform/SteamStandIn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace QOR::Platform {
namespace {

using Strings = std::vector<std::string>;

// Writes each callback it hears as text, with the thread it arrived on.
class Listener final : public SteamCallbackListener {
public:
    void OnSteamCallback(int number, const void* data) override
    {
        threads.push_back(std::this_thread::get_id());
        switch (number) {
        case kSteamGameOverlayActivated:
            heard.push_back("overlay " + std::to_string(static_cast<const SteamGameOverlayActivated*>(data)->active));
            break;
        case kSteamUserStatsReceived: {
            const auto* event = static_cast<const SteamUserStatsReceived*>(data);
            heard.push_back("received " + std::to_string(event->result) + " " + std::to_string(event->userId));
            break;
        }
        case kSteamUserStatsStored:
            heard.push_back("stored " + std::to_string(static_cast<const SteamUserStatsStored*>(data)->result));
            break;
        default: heard.push_back("unknown"); break;
        }
    }
    Strings heard;
    std::vector<std::thread::id> threads;
};

class SteamStandInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        client.SetClientRunning(true);
        client.SetUser(42, "Ada", true);
        client.DefineAchievement("WIN", "Winner", "Finish", false);
        client.DefineStatInt("Score", 7);
        for (int number : {kSteamGameOverlayActivated, kSteamUserStatsReceived, kSteamUserStatsStored})
            client.RegisterCallback(&listener, number);
    }

    SteamStandIn client;
    Listener listener;
};

TEST_F(SteamStandInTest, InterfacesExistOnlyWhileInitialised)
{
    SteamStandIn absent;
    EXPECT_FALSE(absent.IsSteamRunning());
    EXPECT_FALSE(absent.Init());
    EXPECT_EQ(absent.UserStats(), nullptr);

    EXPECT_EQ(client.Utils(), nullptr);
    ASSERT_TRUE(client.Init());
    EXPECT_NE(client.Utils(), nullptr);
    EXPECT_NE(client.Friends(), nullptr);
    EXPECT_NE(client.User(), nullptr);
    EXPECT_NE(client.Apps(), nullptr);
    EXPECT_NE(client.UserStats(), nullptr);
    EXPECT_STREQ(client.Friends()->GetPersonaName(), "Ada");
    EXPECT_EQ(client.User()->GetSteamID(), 42u);
    client.Shutdown();
    EXPECT_EQ(client.UserStats(), nullptr);
    EXPECT_EQ(client.Friends(), nullptr);
}

TEST_F(SteamStandInTest, CallbacksArriveOnlyInTheCallbackRunAfterTheirDelay)
{
    ASSERT_TRUE(client.Init());
    client.SetCallbackDelay(2);
    ASSERT_TRUE(client.UserStats()->RequestCurrentStats());
    client.RaiseOverlayActivated(true);
    EXPECT_TRUE(listener.heard.empty());
    client.RunCallbacks();
    client.RunCallbacks();
    EXPECT_TRUE(listener.heard.empty());
    EXPECT_EQ(client.PendingCallbacks(), 2u);
    client.RunCallbacks();
    EXPECT_EQ(listener.heard, (Strings{"received 1 42", "overlay 1"}));
    EXPECT_EQ(client.PendingCallbacks(), 0u);
}

TEST_F(SteamStandInTest, HeldCallbacksWaitAndDroppedOnesNeverCome)
{
    ASSERT_TRUE(client.Init());
    client.SetCallbackPolicy(kSteamUserStatsReceived, SteamCallbackPolicy::Hold);
    client.SetCallbackPolicy(kSteamGameOverlayActivated, SteamCallbackPolicy::Drop);
    client.UserStats()->RequestCurrentStats();
    client.RaiseOverlayActivated(true);
    client.RunCallbacks();
    EXPECT_TRUE(listener.heard.empty());
    EXPECT_EQ(client.PendingCallbacks(), 1u);
    client.ReleaseHeldCallbacks();
    client.RunCallbacks();
    EXPECT_EQ(listener.heard, Strings{"received 1 42"});

    // An unregistered listener hears nothing more; nothing is kept across a shutdown.
    client.SetCallbackPolicy(kSteamGameOverlayActivated, SteamCallbackPolicy::Deliver);
    client.UnregisterCallback(&listener, kSteamGameOverlayActivated);
    client.RaiseOverlayActivated(true);
    client.RunCallbacks();
    client.UserStats()->RequestCurrentStats();
    client.Shutdown();
    ASSERT_TRUE(client.Init());
    client.RunCallbacks();
    EXPECT_EQ(listener.heard, Strings{"received 1 42"});
}

TEST_F(SteamStandInTest, StatisticsAreUsableOnceReceivedAndStoredOnRequest)
{
    ASSERT_TRUE(client.Init());
    SteamUserStatsPort* stats = client.UserStats();
    EXPECT_FALSE(stats->SetAchievement("WIN"));
    EXPECT_FALSE(stats->StoreStats());
    EXPECT_EQ(stats->GetNumAchievements(), 0u);

    stats->RequestCurrentStats();
    client.RunCallbacks();
    ASSERT_TRUE(client.AreStatsLoaded());
    EXPECT_TRUE(stats->SetAchievement("WIN"));
    EXPECT_FALSE(stats->SetAchievement("LOSE"));
    EXPECT_TRUE(stats->SetStat("Score", int32_t(9)));
    EXPECT_FALSE(stats->SetStat("Score", 9.0f));
    EXPECT_FALSE(client.IsAchievementStored("WIN"));

    client.SetStatsStoredResult(kSteamResultFail);
    EXPECT_TRUE(stats->StoreStats());
    EXPECT_FALSE(client.IsAchievementStored("WIN"));
    client.SetStatsStoredResult(kSteamResultOK);
    EXPECT_TRUE(stats->StoreStats());
    EXPECT_TRUE(client.IsAchievementStored("WIN"));
    EXPECT_EQ(client.StoredStatInt("Score"), 9);
    client.RunCallbacks();
    EXPECT_EQ(listener.heard, (Strings{"received 1 42", "stored 2", "stored 1"}));

    // What was not stored is gone after a shutdown.
    stats->ClearAchievement("WIN");
    client.Shutdown();
    ASSERT_TRUE(client.Init());
    client.UserStats()->RequestCurrentStats();
    client.RunCallbacks();
    bool achieved = false;
    EXPECT_TRUE(client.UserStats()->GetAchievement("WIN", &achieved));
    EXPECT_TRUE(achieved);
}

TEST_F(SteamStandInTest, RequestsOfALoggedOffUserAreRefused)
{
    client.SetUser(42, "Ada", false);
    ASSERT_TRUE(client.Init());
    EXPECT_FALSE(client.UserStats()->RequestCurrentStats());
    EXPECT_EQ(client.PendingCallbacks(), 0u);
}

// Events raised on other threads are delivered once each, in the callback run of the thread that
// runs it, while that thread keeps running frames.
class SteamStandInThreads : public SteamStandInTest {};

std::atomic<int> warningsHeard{0};
std::thread::id warningThread;
void CountWarning(int, const char*)
{
    warningThread = std::this_thread::get_id();
    ++warningsHeard;
}

TEST_F(SteamStandInThreads, EventsRaisedElsewhereArriveOnceEachOnTheCallbackThread)
{
    ASSERT_TRUE(client.Init());
    client.Utils()->SetWarningMessageHook(&CountWarning);
    warningsHeard = 0;
    constexpr int kThreads = 4;
    constexpr int kEach = 200;
    std::atomic<int> finished{0};
    std::vector<std::thread> raisers;
    for (int t = 0; t < kThreads; ++t)
        raisers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                client.RaiseOverlayActivated((i + t) % 2 == 0);
                client.RaiseWarning(1, "slow");
            }
            ++finished;
        });
    while (finished.load() < kThreads)
        client.RunCallbacks();
    for (std::thread& raiser : raisers)
        raiser.join();
    client.RunCallbacks();

    EXPECT_EQ(listener.heard.size(), size_t(kThreads * kEach));
    EXPECT_EQ(warningsHeard.load(), kThreads * kEach);
    EXPECT_EQ(warningThread, std::this_thread::get_id());
    for (std::thread::id id : listener.threads)
        ASSERT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(client.PendingCallbacks(), 0u);
}

} // namespace
} // namespace QOR::Platform
