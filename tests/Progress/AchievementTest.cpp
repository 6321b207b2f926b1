/*
 * Tests AchievementList against a fake platform module that knows achievements by name and records
 * each write call as a string, with an event log that collects the events the list raises and a
 * clock that always returns 1234. Each test adds achievements built by Make, then drives the list
 * through start, progress, fail, reset and achieve, and compares the raised event names, the
 * achievement's own state and the platform's recorded calls. Binding is exercised by filling the
 * fake's known map and then firing the statistics callback the list installed. Saved records are
 * written with WriteListField, read back with ReadListField, and damaged texts are read too.
 */
#include "Foundation/Files/FileSystemTestSupport.h"
#include "Foundation/Serialization/Serializer.h"
#include "Progress/AchievementList.h"
#include "ProgressTestSupport.h"
#include "Social/SocialModules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace QOR {
namespace {

using Events = std::vector<std::string>;
using FileTests::CaptureReports;
using ProgressTest::EventLog;

// A platform that knows some achievements by name and logs every call it gets.
class FakeAchievements : public Social::IAchievementsModule {
public:
    // One achievement as the platform reports it, found either by name through known or by handle
    // through Find.
    struct Entry {
        uint64_t handle;
        bool achieved;
        uint32_t progress;
        bool hidden;
    };
    // Keyed by achievement name; tests fill it just before binding so that the list can look up
    // handles.
    std::map<std::string, Entry> known;
    // Only the write calls are logged, in the order they arrive; reads such as IsAchieved or
    // GetProgress leave no trace, so tests compare the writes alone.
    std::vector<std::string> calls;
    // When false, GetDisplayInfo returns false without touching hidden, which the binding test
    // uses to show that the revealed flag is then kept.
    bool givesDisplayInfo = true;

    // An unknown name gives handle 0, which the binding test expects to leave that achievement
    // unbound.
    uint64_t GetAchievementHandle(const char* name) override
    {
        auto it = known.find(name);
        return it == known.end() ? 0 : it->second.handle;
    }
    bool IsAchieved(uint64_t handle) override { return Find(handle).achieved; }
    uint32_t GetProgress(uint64_t handle, uint32_t) override { return Find(handle).progress; }
    // The two text outputs are never filled; only the hidden flag is reported.
    bool GetDisplayInfo(uint64_t handle, std::u16string&, std::u16string&, bool& hidden) override
    {
        if (!givesDisplayInfo)
            return false;
        hidden = Find(handle).hidden;
        return true;
    }
    bool Achieve(uint64_t handle) override { return Log("Achieve " + std::to_string(handle)); }
    bool ClearAchievement(uint64_t handle) override { return Log("Clear " + std::to_string(handle)); }
    // For example, handle 7 with current 7, maximum 10 and show true is logged as "SetProgress 7
    // 7/10 shown".
    bool SetProgress(uint64_t handle, uint32_t current, uint32_t maximum, bool show) override
    {
        return Log("SetProgress " + std::to_string(handle) + " " + std::to_string(current) + "/" +
            std::to_string(maximum) + (show ? " shown" : " quiet"));
    }
    bool StoreStats() override { return Log("StoreStats"); }
    bool RequestStats() override { return Log("RequestStats"); }
    bool ResetAllAchievements() override { return Log("ResetAllAchievements"); }
    bool ResetAllStatsAndAchievements() override { return Log("ResetAllStatsAndAchievements"); }

private:
    // Every write reports success, so the list never sees a failing platform in these tests.
    bool Log(std::string call)
    {
        calls.push_back(std::move(call));
        return true;
    }
    // A linear scan by handle; an unknown handle yields a value-initialised Entry, meaning not
    // achieved, progress 0 and not hidden.
    Entry Find(uint64_t handle)
    {
        for (auto& [name, entry] : known) {
            if (entry.handle == handle)
                return entry;
        }
        return Entry{};
    }
};

// Only the name and maximum are set; the default maximum of 0 is what the zero-maximum test relies
// on.
std::unique_ptr<Achievement> Make(const char* name, uint32_t maxProgress = 0)
{
    auto achievement = std::make_unique<Achievement>();
    achievement->SetName(name);
    achievement->SetMaxProgress(maxProgress);
    return achievement;
}

class AchievementTest : public ::testing::Test {
protected:
    // The platform, event sink and clock are all given before any test touches the list; the fixed
    // clock makes start times checkable as 1234.
    void SetUp() override
    {
        list.SetPlatform(&platform);
        list.SetEventSink(events.Sink());
        list.SetClock([]() -> uint64_t { return 1234; });
    }

    // Members are destroyed in reverse order, so the list goes first, before the platform and
    // event log it was handed.
    FakeAchievements platform;
    EventLog events;
    AchievementList list;
};

// A maximum of 3 reached by three single steps: the first two steps raise Progress, while the
// third raises Achieved instead of a further Progress.
TEST_F(AchievementTest, ProgressRaisesItsEventsAndAchievesAtTheMaximum)
{
    Achievement& a = *list.AddAchievement(Make("Collector", 3));
    list.Start(a);
    EXPECT_EQ(a.GetStartedTime(), 1234u);
    for (int i = 0; i < 3; ++i)
        list.AddProgress(a, 1);
    EXPECT_EQ(events.Take(), (Events{"AchievementStarted(Collector)", "AchievementProgress(Collector)",
                                 "AchievementProgress(Collector)", "AchievementAchieved(Collector)"}));
    EXPECT_EQ(a.GetCurrentProgress(), 3u);
    EXPECT_TRUE(a.IsAchieved());
    EXPECT_TRUE(platform.calls.empty()); // unbound: everything stays local
}

// Refused amounts leave progress untouched and produce a report; accepted ones drop their fraction
// and are capped at the maximum. For example, 4 plus 2.9 gives 6, and 4000000000 plus 4000000000
// would pass UINT32_MAX (4294967295), so the result is held there instead of wrapping.
TEST_F(AchievementTest, ProgressAmountsAreCheckedAndSaturate)
{
    struct Case {
        const char* name;
        uint32_t maximum;
        uint32_t start;
        double amount;
        bool accepted;
        uint32_t progress;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"negative", 10, 4, -1, false, 4},
        {"not a number", 10, 4, nan, false, 4},
        {"fraction dropped", 10, 4, 2.9, true, 6},
        {"past the 32-bit range stays at the maximum", UINT32_MAX, UINT32_MAX - 1, 1e12, true, UINT32_MAX},
        {"near the end does not wrap", UINT32_MAX, 4000000000u, 4000000000.0, true, UINT32_MAX},
    };
    // Each case adds a new achievement to the same list and checks only that achievement.
    for (const Case& c : cases) {
        Achievement& a = *list.AddAchievement(Make(c.name, c.maximum));
        a.SetCurrentProgress(c.start);
        // A report is expected exactly when the amount is refused, as the last check of the loop
        // asserts.
        std::string reports = CaptureReports([&] { EXPECT_EQ(list.AddProgress(a, c.amount), c.accepted) << c.name; });
        EXPECT_EQ(a.GetCurrentProgress(), c.progress) << c.name;
        EXPECT_EQ(!reports.empty(), !c.accepted) << c.name << reports;
    }
}

// Progress added to a maximum-0 achievement warns, yet still achieves it while leaving its
// progress at 0. SetProgress with the flag true refuses to repeat or lower a value and raises
// nothing; with false it lowers the value, and a value of 9 is clamped to the maximum of 5.
TEST_F(AchievementTest, ZeroMaximumWarnsAndAchievesAndIncrementOnlyNeverLowers)
{
    Achievement& plain = *list.AddAchievement(Make("Plain"));
    const std::string reports = CaptureReports([&] { list.AddProgress(plain, 1); });
    EXPECT_NE(reports.find("Trying to add progress (1) to achievement `Plain` which has 0 maximum progress."),
        std::string::npos)
        << reports;
    EXPECT_TRUE(plain.IsAchieved());
    EXPECT_EQ(plain.GetCurrentProgress(), 0u);

    Achievement& counted = *list.AddAchievement(Make("Counted", 5));
    list.SetProgress(counted, 2, true);
    // Discards the first set's events so that the check below sees only those raised by the
    // repeated and the lower values.
    events.Take();
    list.SetProgress(counted, 2, true);
    list.SetProgress(counted, 1, true);
    EXPECT_TRUE(events.Take().empty());
    EXPECT_EQ(counted.GetCurrentProgress(), 2u);
    list.SetProgress(counted, 1, false);
    EXPECT_EQ(counted.GetCurrentProgress(), 1u);
    // 9 exceeds the maximum of 5, so it is held at 5, which also achieves it.
    list.SetProgress(counted, 9, false);
    EXPECT_EQ(counted.GetCurrentProgress(), 5u);
    EXPECT_TRUE(counted.IsAchieved());
}

// Failing an achievement that is not failable reports the problem but fails it anyway. While it is
// failed, a second fail, start, progress and achieve all change nothing and raise no events. Reset
// then clears the failure and hides a secret achievement again.
TEST_F(AchievementTest, FailingBlocksEverythingUntilAReset)
{
    Achievement& a = *list.AddAchievement(Make("Speedy", 2));
    a.SetSecret(true);
    const std::string reports = CaptureReports([&] { list.Fail(a); });
    EXPECT_NE(reports.find("Trying to fail achievement `Speedy` which is not marked as failable."), std::string::npos);
    EXPECT_TRUE(a.IsFailed()); // it fails all the same
    list.Fail(a);
    list.Start(a);
    list.AddProgress(a, 1);
    // Across these four calls only the single Failed event is expected.
    list.Achieve(a);
    EXPECT_EQ(events.Take(), (Events{"AchievementFailed(Speedy)"}));
    EXPECT_FALSE(a.IsAchieved());
    // The start time stays 0 because Start was refused while the achievement was failed.
    EXPECT_EQ(a.GetStartedTime(), 0u);

    list.Reveal(a);
    list.Reset(a);
    EXPECT_FALSE(a.IsFailed());
    EXPECT_FALSE(a.IsRevealed()); // a secret one is hidden again
    list.Achieve(a);
    EXPECT_EQ(events.Take(), (Events{"AchievementRevealed(Speedy)", "AchievementReset(Speedy)", "AchievementAchieved(Speedy)"}));
    EXPECT_TRUE(a.IsRevealed()); // achieving reveals a secret one
}

// The Progress event is raised before the Revealed event.
TEST_F(AchievementTest, ASecretOneIsRevealedByItsFirstProgress)
{
    Achievement& a = *list.AddAchievement(Make("Hidden", 3));
    a.SetSecret(true);
    a.SetRevealedOnProgress(true);
    list.AddProgress(a, 1);
    EXPECT_TRUE(a.IsRevealed());
    EXPECT_EQ(events.Take(), (Events{"AchievementProgress(Hidden)", "AchievementRevealed(Hidden)"}));
}

// Before binding, achieve and progress stay local, with no platform calls. Once the callback
// fires, Known (handle 7) takes the platform's values, so its earlier local achievement is
// cleared. LocalOnly, unknown to the platform, stays unbound with its local progress, and Secret
// loses its revealed flag because the platform reports it as hidden.
TEST_F(AchievementTest, PlatformValuesArrivingLaterBindAndReplaceLocalOnes)
{
    Achievement& known = *list.AddAchievement(Make("Known", 10));
    Achievement& local = *list.AddAchievement(Make("LocalOnly", 10));
    Achievement& secret = *list.AddAchievement(Make("Secret"));
    secret.SetSecret(true);
    secret.SetRevealed(true);
    list.Achieve(known);     // locally achieved before the statistics came
    list.AddProgress(local, 4);
    EXPECT_TRUE(platform.calls.empty());

    // The fields, in order, are handle, achieved, progress and hidden.
    platform.known["Known"] = {7, false, 6, false};
    platform.known["Secret"] = {9, false, 0, true};
    list.InstallStatsReceivedCallback();
    // The platform's module reports the statistics through the callback the list installed.
    platform.resultCallbacks[Social::kStatsReceivedCallback].ReportSuccess(0, "");

    EXPECT_TRUE(known.IsBound());
    EXPECT_FALSE(known.IsAchieved()); // the platform says not achieved: that clears it
    EXPECT_EQ(known.GetCurrentProgress(), 6u);
    EXPECT_FALSE(local.IsBound());
    EXPECT_EQ(local.GetCurrentProgress(), 4u);
    EXPECT_FALSE(secret.IsRevealed());

    // Progress 6 plus 1 sends "7/10 shown"; ResetProgress sends "0/10 quiet"; adding 10 to 0
    // reaches the maximum, which sends Achieve and StoreStats rather than another SetProgress.
    list.AddProgress(known, 1);
    list.ResetProgress(known);
    list.Reset(local); // unbound: no call
    list.AddProgress(known, 10);
    EXPECT_EQ(platform.calls, (std::vector<std::string>{"SetProgress 7 7/10 shown", "SetProgress 7 0/10 quiet",
                                  "Achieve 7", "StoreStats"}));

    // A platform that gives no display information leaves the revealed flag as it was.
    platform.givesDisplayInfo = false;
    secret.SetRevealed(true);
    list.SyncFromPlatform();
    EXPECT_TRUE(secret.IsRevealed());
}

// Once its list is destroyed, the installed callback is expected to report false when the platform
// fires it.
TEST_F(AchievementTest, TheStatisticsCallbackDiesWithItsList)
{
    {
        AchievementList shortLived;
        shortLived.SetPlatform(&platform);
        shortLived.InstallStatsReceivedCallback();
    }
    EXPECT_FALSE(platform.resultCallbacks[Social::kStatsReceivedCallback].ReportSuccess(0, ""));
}

// Base achievements act as definitions. ResetAchievements replaces the entries with fresh, reset
// copies, raises one Reset event for each entry, and asks the platform to reset, store and request
// its statistics. DebugResetAllAchievements copies the definitions unchanged (started time 55) and
// resets the platform's statistics as well.
TEST_F(AchievementTest, ResetsCopyTheDefinitionsAndOldHandlesResolveToNothing)
{
    Achievement* definition = list.AddBaseAchievement(Make("First", 3));
    definition->SetStartedTime(55);
    list.AddAchievement(Make("First", 3));
    // The handle is taken from the live entry; FromHandle maps it back to that entry only while
    // the entry exists.
    void* oldHandle = list.Get("First");
    EXPECT_EQ(Achievement::FromHandle(oldHandle), list.Get("First"));

    list.ResetAchievements();
    // After the reset the old handle resolves to null instead of to the replaced entry.
    EXPECT_EQ(Achievement::FromHandle(oldHandle), nullptr);
    ASSERT_NE(list.Get("First"), nullptr);
    EXPECT_NE(list.Get("First"), definition);
    EXPECT_EQ(list.Get("First")->GetStartedTime(), 0u); // each entry reset
    EXPECT_EQ(platform.calls, (std::vector<std::string>{"ResetAllAchievements", "StoreStats", "RequestStats"}));
    EXPECT_EQ(events.Take(), (Events{"AchievementReset(First)"}));

    platform.calls.clear();
    list.DebugResetAllAchievements();
    EXPECT_EQ(list.Get("First")->GetStartedTime(), 55u); // copies as they are
    EXPECT_EQ(platform.calls,
        (std::vector<std::string>{"ResetAllStatsAndAchievements", "StoreStats", "RequestStats"}));
    EXPECT_EQ(list.Get("Missing"), nullptr);
    // Only one entry remains, so each reset replaced the entries rather than adding to them.
    EXPECT_EQ(list.GetAll().size(), 1u);
}

// Round-trips every saved field at edge values (a name with angle brackets, a UINT64_MAX start
// time, progress just below a maximum near the 32-bit top), then reads damaged records.
TEST_F(AchievementTest, RecordsRoundTripAndDamagedOnesGiveDefaults)
{
    Achievement& a = *list.AddAchievement(Make("Round <trip>", 4000000000u));
    a.SetSecret(true);
    a.SetFailable(true);
    a.SetShowProgress(false);
    a.SetStartedTime(UINT64_MAX);
    a.SetCurrentProgress(3999999999u);
    a.SetProperty("note", Property("kept"));
    a.SetPlatformHandle(5);

    // Written inside a root element "r", the same root the damaged texts below use.
    const std::string text = ProgressTest::WrittenInside(
        "r", [&](Serializer& out) { AchievementList::WriteListField(out, "Achievements", list.GetAchievements()); });

    AchievementEntries read;
    Serializer in;
    ASSERT_TRUE(in.BeginReadText(text));
    ASSERT_TRUE(AchievementList::ReadListField(in, "Achievements", read));
    in.End();
    ASSERT_EQ(read.size(), 1u);
    const Achievement& b = *read[0];
    EXPECT_EQ(b.GetName(), "Round <trip>");
    EXPECT_TRUE(b.IsSecret());
    EXPECT_TRUE(b.IsFailable());
    EXPECT_FALSE(b.GetShowProgress());
    EXPECT_EQ(b.GetMaxProgress(), 4000000000u);
    EXPECT_EQ(b.GetStartedTime(), UINT64_MAX);
    EXPECT_EQ(b.GetCurrentProgress(), 3999999999u);
    ASSERT_NE(read[0]->FindProperty("note"), nullptr);
    EXPECT_EQ(read[0]->FindProperty("note")->GetText(), "kept");
    EXPECT_FALSE(b.IsBound()); // the binding is never saved

    // Expected results of the damaged texts: a negative or non-numeric maximum reads as 0; a
    // current progress of 99999999999 reads as UINT32_MAX and is not clamped to the maximum of 0;
    // "yes" for ShowProgress reads as false; an entry holding text instead of an Achievement gets
    // all defaults, including ShowProgress true.
    struct Case {
        const char* text;
        uint32_t maxProgress;
        uint32_t progress;
        bool showProgress;
    };
    const Case damaged[] = {
        {"<r><Achievements><elements count=\"1\"><e><Achievement><MaxProgress>-5</><CurrentProgress>99999999999</></></></></></>",
         0, UINT32_MAX, true},
        {"<r><Achievements><elements count=\"1\"><e><Achievement><MaxProgress>x</><ShowProgress>yes</></></></></></>", 0, 0, false},
        {"<r><Achievements><elements count=\"1\"><e>text</></></></>", 0, 0, true},
    };
    // The same read vector is reused, and each read must replace its contents, since the size is
    // expected to be 1 every time.
    for (const Case& c : damaged) {
        Serializer bad;
        ASSERT_TRUE(bad.BeginReadText(c.text));
        ASSERT_TRUE(AchievementList::ReadListField(bad, "Achievements", read));
        bad.End();
        ASSERT_EQ(read.size(), 1u) << c.text;
        EXPECT_EQ(read[0]->GetMaxProgress(), c.maxProgress) << c.text;
        EXPECT_EQ(read[0]->GetCurrentProgress(), c.progress) << c.text;
        EXPECT_EQ(read[0]->GetShowProgress(), c.showProgress) << c.text;
    }
}

} // namespace
} // namespace QOR
