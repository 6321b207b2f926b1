#pragma once

#include "Social/SocialModules.h"

#include <map>
#include <string>

namespace QOR::Social {

// Analytics that write each event as a "[TEST ANALYTICS]" line to the log and answer true.
class TestAnalytics final : public IAnalyticsModule {
public:
    // Seconds since 1970; the C library's clock unless a test gives another.
    using Clock = double (*)();

    bool TrackEvent(const char* name, const AnalyticsParams& params) override;
    bool StartTimedEvent(const char* name, const AnalyticsParams& params) override;
    bool EndTimedEvent(const char* name, const AnalyticsParams& params) override;
    // Touches no state of the module, so any thread may report an error.
    bool TrackError(const char* category, const char* text) override;

    void SetClock(Clock clock);

private:
    double Now() const;

    Clock clock_ = nullptr;
    std::map<std::string, double, std::less<>> startTimes_; // main thread only
};

// 'key'='value', for every entry in key order, each followed by a comma; "" for none.
std::string FormatAnalyticsParams(const AnalyticsParams& params);

} // namespace QOR::Social
