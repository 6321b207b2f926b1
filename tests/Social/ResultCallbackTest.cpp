#include "Social/ResultCallback.h"

#include "SocialTestSupport.h"

#include <gtest/gtest.h>

namespace QOR::Social {
namespace {

using SocialTest::OutcomeLog;
using SocialTest::ReportRecorder;

TEST(ResultCallback, FreshRecordWarnsOnFailureAndHasNoSuccessFunction)
{
    ReportRecorder reports;
    ResultCallback record;
    EXPECT_EQ(record.failure, MakeDefaultFailureHandler().function);
    EXPECT_EQ(record.failureContext, nullptr);

    EXPECT_TRUE(record.ReportFailure(3, "m", "d"));
    EXPECT_FALSE(record.ReportSuccess(0, "d"));
    EXPECT_EQ(ReportRecorder::Warnings(), std::vector<std::string>{"Social API failure: m (code 3) (`d`, 0)"});
}

TEST(ResultCallback, InstalledFunctionsReceiveTheirContextCodeMessageAndDetail)
{
    ResultCallback record;
    OutcomeLog log;
    log.Attach(record);
    EXPECT_TRUE(record.ReportSuccess(1101, "detail"));
    EXPECT_TRUE(record.ReportFailure(7, "broken", ""));
    ASSERT_EQ(log.outcomes.size(), 2u);
    EXPECT_TRUE(log.outcomes[0].success);
    EXPECT_EQ(log.outcomes[0].code, 1101);
    EXPECT_EQ(log.outcomes[0].message, "Succeeded");
    EXPECT_EQ(log.outcomes[0].detail, "detail");
    EXPECT_EQ(log.outcomes[0].value, 0u);
    EXPECT_FALSE(log.outcomes[1].success);
    EXPECT_EQ(log.outcomes[1].message, "broken");

    // A copy reports to the same functions; a removed failure function answers false.
    ResultCallback copy = record;
    EXPECT_TRUE(copy.ReportSuccess(0, ""));
    EXPECT_EQ(log.outcomes.size(), 3u);
    copy.failure = nullptr;
    EXPECT_FALSE(copy.ReportFailure(1, "quiet", ""));
    EXPECT_EQ(log.outcomes.size(), 3u);
}

} // namespace
} // namespace QOR::Social
