#include "Platform/DebugOutput.h"

#include <gtest/gtest.h>

#include <string>

namespace QOR::Platform {
namespace {

TEST(DebugOutput, GoesToStandardErrorVerbatim)
{
    testing::internal::CaptureStderr();
    WriteDebugOutput("caf\xC3\xA9 <1>\n");
    WriteDebugOutput("");
    WriteDebugOutput(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "caf\xC3\xA9 <1>\n");
}

// The tests run without a tracer; the break must then be a no-op rather than a SIGTRAP.
TEST(DebugOutput, BreakWithoutDebuggerGoesOn)
{
    EXPECT_FALSE(IsDebuggerAttached());
    BreakIntoDebugger();
    SUCCEED();
}

} // namespace
} // namespace QOR::Platform
