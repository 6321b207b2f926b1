/*
 * Exercises SteamAchievementsModule's request queue directly against the client object, without a
 * manager. Requests such as RequestStats, Achieve, StoreStats and SetStat are queued. Each Frame
 * lets the client deliver its callbacks and then lets the module run its queue, which stops at a
 * request whose answer is still owed. Results land in one OutcomeLog per callback index, and the
 * client's Calls list shows what was sent and in what order. The last test runs the same module
 * through a SocialManager, where connecting asks for the statistics.
 */
#include "Social/Steam/SteamAchievementsModule.h"

#include "SocialTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace QOR::Social {
namespace {

using SocialTest::ConfigState;
using SocialTest::Outcome;
using SocialTest::OutcomeLog;
using SocialTest::ReportRecorder;
using Strings = std::vector<std::string>;

// A user id the fixture never gives the client, used to raise statistics answers the module must
// ignore.
constexpr uint64_t kOtherUser = 76561198999999999ull;

// The module on a running client with three achievements and their progress statistics; a frame
// runs the client's callbacks and then the queue, as the back end's update does.
class SteamAchievementsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        steam.SetClientRunning(true);
        steam.SetAppID(480);
        // B is hidden and has no description. Only WIN and A get progress statistics, and A's
        // starts at 4, which GetProgress reads later.
        steam.DefineAchievement("A", "First Steps", "Open the first door", false);
        steam.DefineAchievement("B", "Collector", "", true);
        steam.DefineAchievement("WIN", "Winner", "Finish the game", false);
        steam.DefineStatInt("ACH_WIN_PROGRESS", 0);
        steam.DefineStatInt("ACH_A_PROGRESS", 4);
        steam.DefineStatFloat("Playtime", 1.5f);
        // Init is asserted before the module is built, so every test starts against an initialised
        // client.
        ASSERT_TRUE(steam.Init());
        module = std::make_unique<SteamAchievementsModule>(steam);
        // Log i listens to callback i, so kStatsReceivedCallback and the other indices select the
        // matching log.
        for (size_t i = 0; i < kAchievementCallbackCount; ++i)
            logs[i].Attach(module->resultCallbacks[i]);
    }
    void TearDown() override
    {
        // The module goes first, while the client is still initialised.
        module.reset();
        steam.Shutdown();
    }

    void Frame()
    {
        // Callbacks run before the queue, so an answer arriving in a frame lets the requests
        // behind it run in that same frame.
        steam.RunCallbacks();
        module->ProcessRequests();
    }
    // Asks for the statistics and runs frames until they are in.
    void ReceiveStats()
    {
        module->RequestStats();
        // The first frame sends RequestCurrentStats and the second delivers its answer. The log
        // and call list are then cleared, so each test sees only its own outcomes and calls.
        Frame();
        Frame();
        ASSERT_TRUE(module->AreStatsReceived());
        logs[kStatsReceivedCallback].outcomes.clear();
        steam.ClearCalls();
    }
    // Successes carry the message "Succeeded"; failures carry an empty detail.
    static Outcome Success(int32_t code, const std::string& detail = "") { return Outcome{true, code, "Succeeded", detail, 0}; }
    static Outcome Failure(int32_t code, const std::string& message) { return Outcome{false, code, message, "", 0}; }
    void ExpectOutcomes(size_t callback, const std::vector<Outcome>& expected)
    {
        const std::vector<Outcome>& got = logs[callback].outcomes;
        ASSERT_EQ(got.size(), expected.size()) << "callback " << callback;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].success, expected[i].success) << "callback " << callback << " #" << i;
            EXPECT_EQ(got[i].code, expected[i].code) << "callback " << callback << " #" << i;
            EXPECT_EQ(got[i].message, expected[i].message) << "callback " << callback << " #" << i;
            EXPECT_EQ(got[i].detail, expected[i].detail) << "callback " << callback << " #" << i;
            // No callback in these tests reports a value, so every value is checked against 0.
            EXPECT_EQ(got[i].value, 0u);
        }
    }

    Platform::SteamStandIn steam;
    std::unique_ptr<SteamAchievementsModule> module;
    OutcomeLog logs[kAchievementCallbackCount];
};

TEST_F(SteamAchievementsTest, ChangesWaitForTheStatisticsAndTheStoreWaitsForItsAnswer)
{
    ReceiveStats();
    const uint64_t win = module->GetAchievementHandle("WIN");
    ASSERT_NE(win, 0u);
    // The answer to the next request comes three frames later.
    steam.SetCallbackDelay(3);
    module->RequestStats();
    module->Achieve(win);
    module->StoreStats();

    // Three requests are queued. Frame 1 sends only the request and leaves two pending, and frames
    // 2 to 4 send nothing. Frame 5 delivers the statistics and runs SetAchievement and StoreStats.
    Frame();
    EXPECT_EQ(steam.Calls(), Strings{"RequestCurrentStats"});
    EXPECT_EQ(module->PendingRequests(), 2u);
    for (int frame = 0; frame < 3; ++frame)
        Frame();
    EXPECT_EQ(steam.Calls(), Strings{"RequestCurrentStats"});
    Frame(); // the statistics arrive, and the queue runs up to the store
    EXPECT_EQ(steam.Calls(), (Strings{"RequestCurrentStats", "SetAchievement WIN", "StoreStats"}));
    ExpectOutcomes(kStatsReceivedCallback, {Success(1101)});
    ExpectOutcomes(kAchievementSetCallback, {Success(0)});
    EXPECT_TRUE(steam.IsAchievementStored("WIN"));
    // Not ready, because the store's answer is owed. It also holds back the ClearAchievement
    // queued next, which goes out only when that answer arrives four frames later.
    EXPECT_FALSE(module->IsReady());

    module->ClearAchievement(win);
    for (int frame = 0; frame < 3; ++frame)
        Frame();
    EXPECT_EQ(steam.Calls().size(), 3u); // still waiting for the store's answer
    Frame();
    ExpectOutcomes(kStatsStoredCallback, {Success(1102)});
    EXPECT_EQ(steam.Calls().back(), "ClearAchievement WIN");
    EXPECT_EQ(module->PendingRequests(), 0u);
}

TEST_F(SteamAchievementsTest, AStoreBeforeTheStatisticsFailsAndTheQueueGoesOn)
{
    const uint64_t playtime = module->GetStatHandle("Playtime");
    // The store fails at once because no statistics have arrived. The SetStat behind it, which
    // needs none, still goes out in the same frame.
    module->StoreStats();
    module->SetStatFloat(playtime, 2.5);
    Frame();
    ExpectOutcomes(kStatsStoredCallback, {Failure(0, "Stats have not been retrieved first!")});
    EXPECT_EQ(steam.Calls(), Strings{"SetStat Playtime 2.5"});
    EXPECT_TRUE(module->IsReady());
}

TEST_F(SteamAchievementsTest, ARefusedRequestDoesNotStopTheQueue)
{
    // The client refuses the request, so the module waits for no answer and runs the SetStat in
    // the same frame.
    steam.SetRequestsAccepted(false);
    const uint64_t progress = module->GetStatHandle("ACH_WIN_PROGRESS");
    module->RequestStats();
    module->SetStatInt(progress, 3);
    Frame();
    EXPECT_EQ(steam.Calls(), (Strings{"RequestCurrentStats", "SetStat ACH_WIN_PROGRESS 3"}));
    EXPECT_TRUE(module->IsReady());
    EXPECT_FALSE(module->AreStatsReceived());
}

TEST_F(SteamAchievementsTest, FailedStatisticsAreReportedAndTheQueueGoesOn)
{
    // The answer carries a failure result. ResetAllStats waits for it (not ready after frame 1).
    // Frame 2 reports the failure under code 1101 and then fails the reset, which is unsupported
    // in any case.
    steam.SetStatsReceivedResult(Platform::kSteamResultFail);
    module->RequestStats();
    module->ResetAllStats();
    Frame();
    EXPECT_FALSE(module->IsReady());
    Frame();
    ExpectOutcomes(kStatsReceivedCallback, {Failure(1101, "Stat retrieve failed: Steam Error 2")});
    EXPECT_FALSE(module->AreStatsReceived());
    ExpectOutcomes(kStatsResetCallback, {Failure(0, "Failed")});
}

TEST_F(SteamAchievementsTest, AFailedStoreIsReportedWithSteamsResult)
{
    ReceiveStats();
    // The store goes out in frame 1, and its failure arrives in frame 2 with code 1102 and the
    // client's result in the message.
    steam.SetStatsStoredResult(Platform::kSteamResultFail);
    module->StoreStats();
    Frame();
    Frame();
    ExpectOutcomes(kStatsStoredCallback, {Failure(1102, "Stat store failed: Steam Error 2")});
    EXPECT_TRUE(module->IsReady());
}

TEST_F(SteamAchievementsTest, AnotherUsersStatisticsAreIgnored)
{
    // The module's own statistics answer is held back. Answers for kOtherUser delivered meanwhile,
    // good and failed alike, change nothing: no outcome, no statistics, and the store stays
    // pending.
    steam.SetCallbackPolicy(Platform::kSteamUserStatsReceived, Platform::SteamCallbackPolicy::Hold);
    module->RequestStats();
    module->StoreStats();
    Frame();
    steam.SetCallbackPolicy(Platform::kSteamUserStatsReceived, Platform::SteamCallbackPolicy::Deliver);
    steam.RaiseUserStatsReceived(kOtherUser, Platform::kSteamResultOK);
    steam.RaiseUserStatsReceived(kOtherUser, Platform::kSteamResultFail);
    Frame();
    Frame();
    EXPECT_FALSE(module->AreStatsReceived());
    EXPECT_FALSE(module->IsReady());
    EXPECT_EQ(module->PendingRequests(), 1u);
    ExpectOutcomes(kStatsReceivedCallback, {});

    // Releasing the held answer completes the request, and the store runs in the same frame.
    steam.ReleaseHeldCallbacks();
    Frame();
    EXPECT_TRUE(module->AreStatsReceived());
    ExpectOutcomes(kStatsReceivedCallback, {Success(1101)});
    EXPECT_EQ(steam.Calls(), (Strings{"RequestCurrentStats", "StoreStats"}));
}

TEST_F(SteamAchievementsTest, ACallbackThatNeverComesLeavesTheQueueWaitingWithoutHoldingTheFrame)
{
    // The answer is dropped, so the request stays owed. Each frame still returns, and the client
    // has nothing left queued.
    steam.SetCallbackPolicy(Platform::kSteamUserStatsReceived, Platform::SteamCallbackPolicy::Drop);
    const uint64_t progress = module->GetStatHandle("ACH_WIN_PROGRESS");
    module->RequestStats();
    module->SetStatInt(progress, 1);
    for (int frame = 0; frame < 100; ++frame)
        Frame();
    EXPECT_EQ(steam.Calls(), Strings{"RequestCurrentStats"});
    EXPECT_EQ(module->PendingRequests(), 1u);
    EXPECT_EQ(steam.PendingCallbacks(), 0u);

    // A shutdown takes the owed answer with it; once the client is back the queue runs again.
    steam.Shutdown();
    module->OnClientShutdown();
    Frame();
    EXPECT_EQ(module->PendingRequests(), 1u); // no client, no statistics interface
    ASSERT_TRUE(steam.Init());
    Frame();
    // After the restart the queue resumes at the SetStat without asking for the statistics again.
    EXPECT_EQ(steam.Calls(), (Strings{"RequestCurrentStats", "SetStat ACH_WIN_PROGRESS 1"}));
}

TEST_F(SteamAchievementsTest, AStoreTheClientRefusesDoesNotStopTheQueue)
{
    ReceiveStats();
    // The client forgets the statistics it held; the module still believes it has them.
    steam.Shutdown();
    module->OnClientShutdown();
    ASSERT_TRUE(steam.Init());
    // Names share one handle across statistics and achievements, so this handle names achievement
    // WIN. The client refuses both requests; each reports Failed with code 0 and the queue ends
    // ready.
    const uint64_t win = module->GetStatHandle("WIN");
    module->StoreStats();
    module->Achieve(win);
    Frame();
    ExpectOutcomes(kStatsStoredCallback, {Failure(0, "Failed")});
    ExpectOutcomes(kAchievementSetCallback, {Failure(0, "Failed")});
    EXPECT_TRUE(module->IsReady());
}

TEST_F(SteamAchievementsTest, ProgressSetsTheProgressStatisticAndShowsIt)
{
    ReceiveStats();
    const uint64_t win = module->GetAchievementHandle("WIN");
    // A maximum of 0 is refused at once and nothing is queued.
    EXPECT_FALSE(module->SetProgress(win, 3, 0, true));
    EXPECT_EQ(module->PendingRequests(), 0u);

    // Progress goes to the statistic named ACH_<name>_PROGRESS. Showing it adds an
    // IndicateAchievementProgress call with value and maximum after the SetStat.
    EXPECT_TRUE(module->SetProgress(win, 3, 10, true));
    EXPECT_TRUE(module->SetProgress(win, 4, 10, false));
    Frame();
    EXPECT_EQ(steam.Calls(),
        (Strings{"SetStat ACH_WIN_PROGRESS 3", "IndicateAchievementProgress WIN 3 10", "SetStat ACH_WIN_PROGRESS 4"}));
    // GetProgress reads the progress statistic: WIN is now 4, and A is 4 from the value it was
    // defined with.
    EXPECT_EQ(module->GetProgress(win, 10), 4u);
    EXPECT_EQ(module->GetProgress(module->GetAchievementHandle("A"), 10), 4u);
    EXPECT_EQ(module->GetStatInt(module->GetStatHandle("ACH_WIN_PROGRESS")), 4);
    EXPECT_FLOAT_EQ(module->GetStatFloat(module->GetStatHandle("Playtime")), 1.5f);
    // A statistic the client does not have reads as 0.
    EXPECT_EQ(module->GetStatInt(module->GetStatHandle("Missing")), 0);
}

TEST_F(SteamAchievementsTest, HandlesNameKnownAchievementsOnly)
{
    EXPECT_EQ(module->GetAchievementHandle("WIN"), 0u); // the client knows nothing before the statistics
    ReceiveStats();
    const uint64_t win = module->GetAchievementHandle("WIN");
    EXPECT_NE(win, 0u);
    // The same name yields the same handle, and the name can be read back from it.
    EXPECT_EQ(module->GetAchievementHandle("WIN"), win);
    EXPECT_EQ(module->GetNameForHandle(win), "WIN");
    EXPECT_EQ(module->GetAchievementHandle("NOPE"), 0u);
    EXPECT_EQ(module->GetAchievementHandle(nullptr), 0u);
    EXPECT_NE(module->GetAchievementHandle("A"), win);
    EXPECT_EQ(module->GetStatHandle("WIN"), win);
    // Handle 0 and a handle never issued both give an empty name.
    EXPECT_EQ(module->GetNameForHandle(0), "");
    EXPECT_EQ(module->GetNameForHandle(999), "");
}

TEST_F(SteamAchievementsTest, AchievementListComesOnceTheStatisticsAreIn)
{
    // Before the statistics the list request fails synchronously, with no frame run.
    EXPECT_FALSE(module->RequestAchievementList());
    ExpectOutcomes(kAchievementListCallback, {Failure(0, "Stats have not been retrieved first!")});
    logs[kAchievementListCallback].outcomes.clear();
    ReceiveStats();
    EXPECT_TRUE(module->RequestAchievementList());
    // Answered synchronously: each name followed by a newline, in the order A, B, WIN, with
    // nothing queued.
    ExpectOutcomes(kAchievementListCallback, {Success(0, "A\nB\nWIN\n")});
    EXPECT_EQ(module->PendingRequests(), 0u);
}

TEST_F(SteamAchievementsTest, UnsupportedResetsFail)
{
    // Both resets fail with Failed and code 0, one outcome each in call order, without any
    // statistics requested.
    module->ResetAllStats();
    module->ResetAllStatsAndAchievements();
    Frame();
    ExpectOutcomes(kStatsResetCallback, {Failure(0, "Failed"), Failure(0, "Failed")});
}

TEST_F(SteamAchievementsTest, ResettingAllAchievementsClearsThemAndTheirProgressWithoutStoring)
{
    ReceiveStats();
    module->Achieve(module->GetAchievementHandle("A"));
    // Goes through every achievement in order, zeroing its progress statistic and then clearing
    // it. ACH_B_PROGRESS is included though it was never defined, and no StoreStats is sent.
    module->ResetAllAchievements();
    Frame();
    EXPECT_EQ(steam.Calls(), (Strings{"SetAchievement A", "SetStat ACH_A_PROGRESS 0", "ClearAchievement A",
                                 "SetStat ACH_B_PROGRESS 0", "ClearAchievement B", "SetStat ACH_WIN_PROGRESS 0",
                                 "ClearAchievement WIN"}));
    ExpectOutcomes(kAllAchievementsResetCallback, {Success(0)});
    EXPECT_FALSE(module->IsAchieved(module->GetAchievementHandle("A")));
}

TEST_F(SteamAchievementsTest, DisplayInfoFillsOnlyWhatTheClientHas)
{
    ReceiveStats();
    std::u16string name = u"old";
    std::u16string description = u"old";
    bool hidden = false;
    // B has no description, so the passed string keeps its old text while name and hidden flag are
    // filled.
    EXPECT_TRUE(module->GetDisplayInfo(module->GetAchievementHandle("B"), name, description, hidden));
    EXPECT_EQ(name, u"Collector");
    EXPECT_EQ(description, u"old"); // the client has no description for it
    EXPECT_TRUE(hidden);

    name = u"kept";
    hidden = true;
    // A handle that names no achievement still returns true but leaves the outputs as they were.
    EXPECT_TRUE(module->GetDisplayInfo(module->GetStatHandle("NOT_AN_ACHIEVEMENT"), name, description, hidden));
    EXPECT_EQ(name, u"kept");
    EXPECT_TRUE(hidden);
}

TEST_F(SteamAchievementsTest, SetAndClearReportThroughTheirCallbacks)
{
    ReceiveStats();
    const uint64_t a = module->GetAchievementHandle("A");
    const uint64_t unknown = module->GetStatHandle("UNKNOWN");
    module->Achieve(a);
    // A handle is issued for a name the client lacks, but set and clear fail on it. Each callback
    // gets its outcomes in call order.
    module->Achieve(unknown);
    module->ClearAchievement(a);
    module->ClearAchievement(unknown);
    Frame();
    ExpectOutcomes(kAchievementSetCallback, {Success(0), Failure(0, "Failed")});
    ExpectOutcomes(kAchievementClearedCallback, {Success(0), Failure(0, "Failed")});
    EXPECT_FALSE(module->IsAchieved(a));
    EXPECT_FALSE(module->ShareAchievement(a, "", "", "", "", ""));
}

TEST_F(SteamAchievementsTest, FloatStatisticsAreNarrowedWithoutOverflow)
{
    ReceiveStats();
    const uint64_t playtime = module->GetStatHandle("Playtime");
    // Values beyond float range narrow to infinity of the matching sign; 0.25 is exact in float.
    module->SetStatFloat(playtime, 1e300);
    module->SetStatFloat(playtime, -1e300);
    module->SetStatFloat(playtime, 0.25);
    Frame();
    EXPECT_EQ(steam.Calls(), (Strings{"SetStat Playtime inf", "SetStat Playtime -inf", "SetStat Playtime 0.25"}));
}

// The back end asks for the statistics when it connects; the game's changes then reach the
// client in order once they are in.
TEST(SteamAchievementsThroughTheBackEnd, AchievementsAreSetAndStoredInOrder)
{
    SocialTest::ReportRecorder reports;
    Platform::SteamStandIn steam;
    steam.SetClientRunning(true);
    steam.SetAppID(480);
    steam.DefineAchievement("A", "First", "", false);
    steam.DefineAchievement("B", "Second", "", false);
    RegisterBuiltInSocialAPIs();
    Platform::SteamStandIn* client = &steam;
    // The built-in factories are registered, and then Steam's is replaced by one that builds a
    // SteamAPI on this test's client.
    RegisterSocialAPIFactory("Steam", [client] { return std::unique_ptr<ISocialAPI>(std::make_unique<SteamAPI>(*client)); });
    {
        // The block ends the manager's life before the factories are registered again.
        ConfigState config("SocialModules = {Win32 = {Achievements = {API = 'Steam'},"
                           " APIConfig = {Steam = {AppID = 480}}}}");
        auto manager = config.Build();
        manager->ConnectAll();
        IAchievementsModule& achievements = CurrentAchievements();
        // Before the statistics the client names nothing: the game's bindings wait for them.
        EXPECT_EQ(achievements.GetAchievementHandle("A"), 0u);
        // The first update sends the corner (3, since the config sets none) and the request; the
        // second delivers the statistics.
        manager->Update();
        manager->Update();
        ASSERT_TRUE(achievements.AreStatsReceived());
        const uint64_t a = achievements.GetAchievementHandle("A");
        const uint64_t b = achievements.GetAchievementHandle("B");
        achievements.Achieve(b);
        achievements.StoreStats();
        achievements.Achieve(a);
        achievements.StoreStats();
        // One update sets B and stores it. Setting A waits behind the owed store answer and
        // reaches the client over the next two updates.
        manager->Update();
        EXPECT_TRUE(steam.IsAchievementStored("B"));
        EXPECT_FALSE(steam.IsAchievementStored("A"));
        manager->Update();
        manager->Update();
        EXPECT_TRUE(steam.IsAchievementStored("A"));
        EXPECT_EQ(steam.Calls(), (Strings{"SetOverlayNotificationPosition 3", "RequestCurrentStats", "SetAchievement B",
                                     "StoreStats", "SetAchievement A", "StoreStats"}));
        EXPECT_TRUE(ReportRecorder::Warnings().empty());
    }
    // Restores the built-in Steam factory, so no later test builds on this test's client after it
    // is destroyed.
    RegisterBuiltInSocialAPIs();
}

} // namespace
} // namespace QOR::Social
