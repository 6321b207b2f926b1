#include "Objects/Object.h"
#include "Objects/Scene.h"

#include <gtest/gtest.h>

namespace QOR {
namespace {

std::vector<double> TimerArguments(const Scriptable& object)
{
    std::vector<double> indices;
    for (const EventCall& call : object.GetReceivedEvents()) {
        EXPECT_STREQ(call.name.c_str(), "Timer");
        indices.push_back(call.argument.GetNumber());
    }
    return indices;
}

TEST(Timers, HalfSecondTimerFiresOnTheThirdFifthOfASecond)
{
    Object object;
    object.SetTimer(3, 0.5);
    object.UpdateTimers(0.2);
    object.UpdateTimers(0.2);
    EXPECT_TRUE(object.GetReceivedEvents().empty());
    EXPECT_GT(object.GetTimer(3), 0.0);
    object.UpdateTimers(0.2);
    EXPECT_EQ(TimerArguments(object), (std::vector<double>{3.0}));
    EXPECT_EQ(object.GetTimer(3), 0.0);
    object.UpdateTimers(0.2);
    EXPECT_EQ(object.GetReceivedEvents().size(), 1u);
}

TEST(Timers, TimersEndingTogetherQueueInIndexOrder)
{
    Object object;
    object.SetTimer(6, 0.1);
    object.SetTimer(1, 0.3);
    object.SetTimer(4, 0.05);
    object.UpdateTimers(0.5);
    EXPECT_EQ(TimerArguments(object), (std::vector<double>{1.0, 4.0, 6.0}));
}

TEST(Timers, RunningTimerKeepsTheObjectDirty)
{
    Object object;
    object.SetTimer(0, 1.0);
    for (int frame = 0; frame < 4; ++frame) {
        object.ClearDirty();
        object.UpdateTimers(0.3);
        EXPECT_TRUE(object.IsDirty()) << frame;
    }
    object.ClearDirty();
    object.UpdateTimers(0.3);
    EXPECT_FALSE(object.IsDirty());
    // Indices outside the eight timers are ignored.
    object.SetTimer(8, 1.0);
    object.SetTimer(-1, 1.0);
    EXPECT_EQ(object.GetTimer(8), 0.0);
}

TEST(Flags, SixtyFourBits)
{
    Object object;
    object.SetFlag(0, true);
    object.SetFlag(63, true);
    EXPECT_EQ(object.GetFlags(), (uint64_t(1) << 63) | 1u);
    EXPECT_TRUE(object.GetFlag(63));
    object.SetFlag(0, false);
    object.SetFlag(64, true);
    EXPECT_EQ(object.GetFlags(), uint64_t(1) << 63);
    EXPECT_FALSE(object.GetFlag(64));
}

TEST(ClassChain, LoopsAreRefused)
{
    Object base;
    base.SetName("Base");
    Object middle;
    middle.SetName("Middle");
    Object object;
    object.SetName("Thing");
    EXPECT_TRUE(middle.SetClass(&base));
    EXPECT_TRUE(object.SetClass(&middle));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(object.SetClass(&object));
    EXPECT_FALSE(base.SetClass(&object)); // base -> object -> middle -> base
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Class `Thing` of `Base` inherits from the object itself"), std::string::npos) << printed;
    EXPECT_EQ(base.GetClass(), nullptr);
    EXPECT_EQ(object.GetClass(), &middle);
    EXPECT_EQ(object.FindEventHandler("Click"), nullptr);
}

} // namespace
} // namespace QOR
