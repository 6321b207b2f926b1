/*
 * Logs analytics calls for tests and keeps the start time of each timed event by name, so that
 * ending one can log the elapsed seconds. Time comes from a settable clock or, by default, the C
 * library's time. Every call returns true, even an end that finds no start.
 */
#include "Social/Test/TestAnalytics.h"

#include "Foundation/Report/Report.h"

#include <ctime>

namespace QOR::Social {

std::string FormatAnalyticsParams(const AnalyticsParams& params)
{
    std::string text;
    // Nothing is escaped, so quotes inside keys or values appear as they are; {a:1, b:2} gives
    // 'a'='1','b'='2',.
    for (const auto& [key, value] : params) {
        text += '\'';
        text += key;
        text += "'='";
        text += value;
        text += "',";
    }
    return text;
}

bool TestAnalytics::TrackEvent(const char* name, const AnalyticsParams& params)
{
    Log("[TEST ANALYTICS] TrackEvent `%s`, params: `%s`\n", NameOrEmpty(name), FormatAnalyticsParams(params).c_str());
    return true;
}

bool TestAnalytics::StartTimedEvent(const char* name, const AnalyticsParams& params)
{
    const double now = Now();
    Log("[TEST ANALYTICS] StartTimedEvent `%s`, params: `%s`, start time: %g\n", NameOrEmpty(name),
        FormatAnalyticsParams(params).c_str(), now);
    // Starting the same name again overwrites the earlier start time.
    startTimes_[NameOrEmpty(name)] = now;
    return true;
}

bool TestAnalytics::EndTimedEvent(const char* name, const AnalyticsParams& params)
{
    const double now = Now();
    const std::string paramsText = FormatAnalyticsParams(params);
    auto found = startTimes_.find(std::string_view(NameOrEmpty(name)));
    if (found == startTimes_.end()) {
        Log("[TEST ANALYTICS] EndTimedEvent `%s`, params: `%s`, no such event!\n", NameOrEmpty(name),
            paramsText.c_str());
        return true;
    }
    // The entry is kept, so a second end of the same name logs the same start against a later end.
    Log("[TEST ANALYTICS] EndTimedEvent `%s`, params: `%s`, start time: %g, end time: %g, difference: %g\n",
        NameOrEmpty(name), paramsText.c_str(), found->second, now, now - found->second);
    return true;
}

bool TestAnalytics::TrackError(const char* category, const char* text)
{
    Log("[TEST ANALYTICS] TrackError `%s`:`%s`\n", NameOrEmpty(category), NameOrEmpty(text));
    return true;
}

void TestAnalytics::SetClock(Clock clock)
{
    clock_ = clock;
}

double TestAnalytics::Now() const
{
    // time() counts whole seconds, so default differences are whole: a start at 100 and an end at
    // 103 log 3.
    return clock_ != nullptr ? clock_() : static_cast<double>(std::time(nullptr));
}

} // namespace QOR::Social
