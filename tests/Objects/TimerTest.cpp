#include "Foundation/Serialization/Serializer.h"
#include "Objects/Object.h"
#include "Objects/Scene.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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

// Once an update has found no timer running, updates pass the timers by until one is written. Each
// write below comes after such an update; the object must then count down exactly as an object that
// was never passed by, given the same write.
TEST(Timers, EveryWriteOfATimerIsCountedAfterIdleUpdates)
{
    struct Change {
        const char* name;
        std::function<void(Object&)> apply;
    };
    const auto readRecord = [](Object& object, const char* timers) {
        Serializer in;
        ASSERT_TRUE(in.BeginReadText(std::string("<object name=\"o\">") + timers + "</>"));
        object.Deserialize(in);
        in.End();
    };
    const Change changes[] = {
        {"the first timer set", [](Object& o) { o.SetTimer(0, 0.25); }},
        {"the last timer set", [](Object& o) { o.SetTimer(7, 0.15); }},
        {"a timer set to nothing, then another", [](Object& o) {
             o.SetTimer(2, 0.0);
             o.SetTimer(3, 0.05);
         }},
        {"a record read with running timers",
            [&](Object& o) {
                readRecord(o, "<Timers><elements count=\"8\"><e>0</><e>0.3</><e>0</><e>0</><e>0</><e>0.1</>"
                              "<e>0</><e>0</></></>");
            }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        Object passed;
        passed.UpdateTimers(0.1);
        passed.UpdateTimers(0.1);
        Object fresh;
        change.apply(passed);
        change.apply(fresh);
        for (int frame = 0; frame < 5; ++frame) {
            passed.UpdateTimers(0.1);
            fresh.UpdateTimers(0.1);
            for (int i = 0; i < Scriptable::kTimerCount; ++i)
                EXPECT_EQ(passed.GetTimer(i), fresh.GetTimer(i)) << "frame " << frame << ", timer " << i;
            EXPECT_EQ(TimerArguments(passed), TimerArguments(fresh)) << "frame " << frame;
        }
        EXPECT_FALSE(fresh.GetReceivedEvents().empty());
    }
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
