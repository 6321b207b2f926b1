/*
 * Checks the Test analytics back end: the parameter format, the line each operation prints to
 * stdout, and timed events measured with a settable clock. It also checks that the Test social API
 * creates only an Analytics module.
 */
#include "Foundation/Lua/LuaHost.h"
#include "Social/Test/TestAnalytics.h"
#include "Social/Test/TestSocialAPI.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace QOR::Social {
namespace {

// Time reported by FakeClock once it is passed to SetClock. Tests set it before each timed call,
// and it keeps its value from one test to the next.
double fakeNow = 0.0;
double FakeClock()
{
    return fakeNow;
}

// Runs action with stdout captured and returns what it printed.
std::string Logged(const std::function<void()>& action)
{
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}

TEST(TestAnalytics, ParametersAreWrittenInKeyOrderEachWithAComma)
{
    // Keys come out in byte order, so "" and uppercase "B" sort before "a". Quotes inside values
    // are not escaped, every pair ends with a comma, and an empty map gives an empty string.
    const std::pair<AnalyticsParams, const char*> cases[] = {
        {{}, ""},
        {{{"level", "1"}}, "'level'='1',"},
        {{{"mode", "easy"}, {"level", "1"}}, "'level'='1','mode'='easy',"},
        {{{"", ""}, {"B", "x y"}, {"a", "'"}}, "''='','B'='x y','a'=''',"},
    };
    for (const auto& [params, text] : cases)
        EXPECT_EQ(FormatAnalyticsParams(params), text);
}

TEST(TestAnalytics, EveryOperationWritesItsLineAndAnswersTrue)
{
    TestAnalytics analytics;
    analytics.SetClock(&FakeClock);
    bool answer = false;

    EXPECT_EQ(Logged([&] { answer = analytics.TrackEvent("Start", {{"level", "1"}}); }),
        "[TEST ANALYTICS] TrackEvent `Start`, params: `'level'='1',`\n");
    EXPECT_TRUE(answer);
    EXPECT_EQ(Logged([&] { answer = analytics.TrackError("Error", "Could not find object"); }),
        "[TEST ANALYTICS] TrackError `Error`:`Could not find object`\n");
    EXPECT_TRUE(answer);
    // A null event name prints as empty.
    EXPECT_EQ(Logged([&] { answer = analytics.TrackEvent(nullptr, {}); }),
        "[TEST ANALYTICS] TrackEvent ``, params: ``\n");
}

TEST(TestAnalytics, TimedEventsMeasureFromTheirLatestStart)
{
    TestAnalytics analytics;
    analytics.SetClock(&FakeClock);
    bool answer = false;

    fakeNow = 100.0;
    // Ending an event that was never started still answers true and prints "no such event!".
    EXPECT_EQ(Logged([&] { answer = analytics.EndTimedEvent("Level", {{"id", "3"}}); }),
        "[TEST ANALYTICS] EndTimedEvent `Level`, params: `'id'='3',`, no such event!\n");
    EXPECT_TRUE(answer);

    EXPECT_EQ(Logged([&] { analytics.StartTimedEvent("Level", {}); }),
        "[TEST ANALYTICS] StartTimedEvent `Level`, params: ``, start time: 100\n");
    fakeNow = 102.0;
    EXPECT_EQ(Logged([&] { answer = analytics.EndTimedEvent("Level", {}); }),
        "[TEST ANALYTICS] EndTimedEvent `Level`, params: ``, start time: 100, end time: 102, difference: 2\n");
    EXPECT_TRUE(answer);

    // The start time stays after an end, and a new start replaces it.
    fakeNow = 105.0;
    EXPECT_EQ(Logged([&] { analytics.EndTimedEvent("Level", {}); }),
        "[TEST ANALYTICS] EndTimedEvent `Level`, params: ``, start time: 100, end time: 105, difference: 5\n");
    analytics.StartTimedEvent("Level", {});
    fakeNow = 106.5;
    // Restarted at 105 and ended at 106.5, so the difference is 1.5.
    EXPECT_NE(Logged([&] { analytics.EndTimedEvent("Level", {}); }).find("difference: 1.5\n"), std::string::npos);
}

TEST(TestAnalytics, TheTestBackEndSuppliesOnlyAnalytics)
{
    TestSocialAPI api;
    LuaHost none;
    EXPECT_NE(api.CreateModule(none, "Analytics"), nullptr);
    // Only the exact name "Analytics" is served; a lowercase name or an empty name gives null.
    for (const char* other : {"Identity", "SocialOverlays", "Achievements", "analytics", ""})
        EXPECT_EQ(api.CreateModule(none, other), nullptr) << other;
}

} // namespace
} // namespace QOR::Social
