#include "EffectTestSupport.h"
#include "Effects/Flicker.h"
#include "Effects/Fog.h"
#include "Effects/Interpolation.h"
#include "Effects/Interpolator.h"
#include "Effects/RotatedAround.h"
#include "Effects/Shake.h"
#include "Effects/SlideTo.h"
#include "Effects/SoundFade.h"
#include "Effects/Waver.h"
#include "Effects/ZoomTo.h"
#include "Foundation/Serialization/Serializer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace QOR {
namespace {

using EffectTest::Count;
using EffectTest::EffectFixture;
using EffectTest::Printed;

// Counts what the lifecycle calls on it; each update reports a change.
class CountingEffect : public Effect {
public:
    void SetParameter(const char*, const Property&) override {}
    Property GetParameter(const char*) override { return Property(); }
    void OnStart() override { ++starts; }
    void OnEnd() override { ++ends; }
    bool Update(double step) override
    {
        updates.push_back(Time);
        steps.push_back(step);
        if (endAtUpdate && int(updates.size()) == endAtUpdate)
            End();
        return changes;
    }

    int starts = 0;
    int ends = 0;
    int endAtUpdate = 0;
    bool changes = true; // what each update answers
    std::vector<double> updates; // the Time each update saw
    std::vector<double> steps;
};

TEST(EffectFactory, MakesEachKindByItsExactName)
{
    for (const char* name : {"Waver", "Interpolator", "SoundFade", "Fog", "Shake", "SlideTo", "ZoomTo", "RotatedAround",
             "Flicker"}) {
        std::unique_ptr<Effect> effect = Effect::Create(name);
        ASSERT_NE(effect, nullptr) << name;
        EXPECT_STREQ(effect->GetTypeName(), name);
        EXPECT_FALSE(effect->Started);
        EXPECT_FALSE(effect->Paused);
        EXPECT_EQ(effect->Time, -1.0);
        EXPECT_TRUE(effect->Name.empty());
        EXPECT_EQ(effect->Owner, nullptr);
        // The owners' frame loop calls the Interpolator's update directly, as that kind's own; a
        // kind taken for another would be updated as the wrong one.
        EXPECT_EQ(effect->GetDirectKind() == Effect::DirectKind::Interpolator, std::string(name) == "Interpolator")
            << name;
    }
    for (const char* name : {"waver", "WAVER", "Waver ", "", "Effect"}) {
        std::unique_ptr<Effect> effect;
        const std::string printed = Printed([&] { effect = Effect::Create(name); });
        EXPECT_EQ(effect, nullptr) << name;
        EXPECT_NE(printed.find(std::string("Unrecognized effect type: `") + name + "`"), std::string::npos) << printed;
    }
    const std::string printed = Printed([] { EXPECT_EQ(Effect::Create(nullptr), nullptr); });
    EXPECT_NE(printed.find("Unrecognized effect type: ``"), std::string::npos) << printed;
}

using EffectLifecycle = EffectFixture;

TEST_F(EffectLifecycle, StartAppliesTheFirstFrameAndRunsOnce)
{
    CountingEffect* effect = Make<CountingEffect>("fx");
    effect->Start();
    EXPECT_TRUE(effect->Started);
    EXPECT_EQ(effect->Time, 0.0);
    EXPECT_EQ(effect->starts, 1);
    EXPECT_EQ(effect->updates, (std::vector<double>{0.0}));
    EXPECT_EQ(effect->steps, (std::vector<double>{0.0}));
    EXPECT_TRUE(owner->IsDirty());

    // A running effect is not restarted.
    effect->Start();
    EXPECT_EQ(effect->starts, 1);
    EXPECT_EQ(effect->updates.size(), 1u);

    // The first frame sees Time 0 again; Time then grows by each step after the update.
    Frame(0.25);
    Frame(0.5);
    EXPECT_EQ(effect->updates, (std::vector<double>{0.0, 0.0, 0.25}));
    EXPECT_EQ(effect->Time, 0.75);
}

TEST_F(EffectLifecycle, EndQueuesOneEventAndLeavesTheEffectIdle)
{
    CountingEffect* effect = Make<CountingEffect>("fx");
    effect->End(); // not started: nothing
    EXPECT_EQ(EndEvents("fx"), 0);
    EXPECT_EQ(effect->ends, 0);

    effect->Start();
    effect->End();
    effect->End();
    EXPECT_FALSE(effect->Started);
    EXPECT_EQ(effect->Time, -1.0);
    EXPECT_EQ(EndEvents("fx"), 1);
    EXPECT_EQ(effect->ends, 1);

    // Started again after its end: OnStart runs once more.
    effect->Start();
    EXPECT_EQ(effect->starts, 2);
}

TEST_F(EffectLifecycle, AStepAfterTheEndChangesNothing)
{
    CountingEffect* effect = Make<CountingEffect>("fx");
    effect->endAtUpdate = 3; // the start's update, then two frames
    effect->Start();
    Frame(0.5);
    Frame(1.0); // ends inside this update, with a step that would take Time from -1 to 0
    EXPECT_FALSE(effect->Started);
    EXPECT_EQ(effect->Time, -1.0);
    Frame(1.0);
    EXPECT_EQ(effect->updates.size(), 3u);
    EXPECT_EQ(effect->Time, -1.0);
    EXPECT_EQ(EndEvents("fx"), 1);
}

TEST_F(EffectLifecycle, PausedEffectsWaitWithTheirTime)
{
    CountingEffect* effect = Make<CountingEffect>("fx");
    effect->Pause();
    effect->Start(); // reset and OnStart, but no frame applied
    EXPECT_TRUE(effect->Started);
    EXPECT_EQ(effect->Time, 0.0);
    EXPECT_EQ(effect->starts, 1);
    EXPECT_TRUE(effect->updates.empty());
    Frame(0.5);
    EXPECT_TRUE(effect->updates.empty());
    EXPECT_EQ(effect->Time, 0.0);

    effect->Resume();
    Frame(0.5);
    Frame(0.5);
    effect->Pause();
    Frame(0.5);
    EXPECT_EQ(effect->updates, (std::vector<double>{0.0, 0.5}));
    EXPECT_EQ(effect->Time, 1.0);
}

TEST_F(EffectLifecycle, TheOwnersUpdateDrivesEffectsWithItsPauseMask)
{
    CountingEffect* effect = Make<CountingEffect>("fx");
    effect->Start();
    owner->Update(0.25);
    owner->SetPause(ObjectPause::PauseEffects);
    owner->Update(0.25);
    EXPECT_EQ(effect->steps, (std::vector<double>{0.0, 0.25, 0.0}));
    EXPECT_EQ(effect->Time, 0.25);
}

TEST_F(EffectLifecycle, TheOwnersListIsSteppedWholeAndMarksTheOwnerOnlyForAChange)
{
    // An idle effect between running ones, one that ends in the middle of the list, and effects
    // that report no change: every started one steps once per frame, in order, whatever the others do.
    CountingEffect* first = Make<CountingEffect>("a");
    CountingEffect* idle = Make<CountingEffect>("b");
    CountingEffect* ending = Make<CountingEffect>("c");
    CountingEffect* last = Make<CountingEffect>("d");
    for (CountingEffect* effect : {first, ending, last}) {
        effect->changes = false;
        effect->Start();
    }
    ending->endAtUpdate = 2;
    owner->ClearDirty();
    Frame(0.5);
    EXPECT_FALSE(owner->IsDirty());
    EXPECT_EQ(first->updates, (std::vector<double>{0.0, 0.0}));
    EXPECT_TRUE(idle->updates.empty());
    EXPECT_EQ(ending->updates, (std::vector<double>{0.0, 0.0}));
    EXPECT_FALSE(ending->Started);
    EXPECT_EQ(last->updates, (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(EndEvents("c"), 1);

    // One change marks the owner, and the effects after it still step.
    first->changes = true;
    Frame(0.5);
    EXPECT_TRUE(owner->IsDirty());
    EXPECT_EQ(first->updates, (std::vector<double>{0.0, 0.0, 0.5}));
    EXPECT_EQ(ending->updates.size(), 2u);
    EXPECT_EQ(last->Time, 1.0);
}

TEST_F(EffectLifecycle, SavedStateDecidesWhetherActivationStarts)
{
    struct Case {
        const char* started;
        const char* time;
        int startsOnActivation;
        double timeAfter;
    };
    const Case cases[] = {
        {"true", "-1", 1, 0.0},    // waiting to start
        {"true", "2.5", 0, 2.5},   // running: goes on from its saved time
        {"false", "-1", 0, -1.0},  // idle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.started) + " " + c.time);
        auto object = std::make_unique<Object>();
        object->SetName("Loaded");
        Object* loaded = scene->AddObject(std::move(object));
        Serializer in;
        ASSERT_TRUE(in.BeginReadText(std::string("<effect type=\"Shake\"><Name><![CDATA[s]]></><Started>") + c.started +
            "</><Paused>false</><Time>" + c.time + "</><HorizontalOffset>5</><HorizontalTime>1</></>"));
        std::unique_ptr<Effect> effect;
        in.ReadEffect(effect);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->Started, std::string(c.started) == "true");
        Effect* raw = loaded->AddEffect(std::move(effect));
        loaded->Activate();
        EXPECT_DOUBLE_EQ(raw->Time, c.timeAfter);
    }
}

TEST(EffectParameters, CheckParameterTypeWarnsOnlyForTheSameName)
{
    std::string printed = Printed([] {
        EXPECT_TRUE(Effect::CheckParameterType("In time", Property(2.0), "In time", Property::kNumber));
        EXPECT_FALSE(Effect::CheckParameterType("In Time", Property(2.0), "In time", Property::kNumber));
    });
    EXPECT_EQ(printed.find("expected"), std::string::npos) << printed;
    printed = Printed([] {
        EXPECT_FALSE(Effect::CheckParameterType("In time", Property("2"), "In time", Property::kNumber));
    });
    EXPECT_NE(printed.find("Effect parameter `In time` expected to have type number, got type string"),
        std::string::npos)
        << printed;
}

using EffectParameterTable = EffectFixture;

// Every display name of every kind, set with its kind of value and read back; enumerations are set
// by text and read as their numbers.
TEST_F(EffectParameterTable, EveryDisplayNameReachesItsParameter)
{
    struct Row {
        const char* type;
        const char* name;
        Property value;
        Property expected;
    };
    const Row rows[] = {
        {"Waver", "Start value", Property(-1.5), Property(-1.5)},
        {"Waver", "End value", Property(2.0), Property(2.0)},
        {"Waver", "In time", Property(3.0), Property(3.0)},
        {"Waver", "Slowdown speed", Property(0.5), Property(0.5)},
        {"Waver", "Property", Property("Offset V"), Property(9)},
        {"Waver", "Function", Property("Cos"), Property(1)},
        {"Interpolator", "Start value", Property(4.0), Property(4.0)},
        {"Interpolator", "End value", Property(8.0), Property(8.0)},
        {"Interpolator", "In time", Property(2.0), Property(2.0)},
        {"Interpolator", "At end", Property("Reset"), Property(3)},
        {"Interpolator", "Property", Property("Clip RY"), Property(13)},
        {"Interpolator", "Interpolation", Property("Overshoot"), Property(7)},
        {"SoundFade", "Start volume", Property(0.2), Property(0.2)},
        {"SoundFade", "End volume", Property(0.9), Property(0.9)},
        {"SoundFade", "In time", Property(4.0), Property(4.0)},
        {"SoundFade", "Sound name", Property("rain"), Property("rain")},
        {"SoundFade", "At end", Property("Reverse"), Property(1)},
        {"SoundFade", "Interpolation", Property("Inverse Quadratic [Slow down]"), Property(3)},
        {"Flicker", "Start value", Property(0.25), Property(0.25)},
        {"Flicker", "End value", Property(0.75), Property(0.75)},
        {"Flicker", "Speed", Property(3.0), Property(3.0)},
        {"Flicker", "Slowdown speed", Property(0.1), Property(0.1)},
        {"Flicker", "Property", Property("Scale X"), Property(5)},
        {"Fog", "Speed", Property(20.0), Property(20.0)},
        {"Fog", "Vertical", Property(true), Property(true)},
        {"Fog", "Start offset", Property(7.0), Property(7.0)},
        {"Shake", "Horizontal offset", Property(10.0), Property(10.0)},
        {"Shake", "Horizontal time", Property(0.5), Property(0.5)},
        {"Shake", "Vertical offset", Property(3.0), Property(3.0)},
        {"Shake", "Vertical time", Property(0.25), Property(0.25)},
        {"Shake", "Slowdown speed", Property(1.0), Property(1.0)},
        {"Shake", "Restore on end", Property(false), Property(false)},
        {"SlideTo", "Destination", Property(Point{100, -20}), Property(Point{100, -20})},
        {"SlideTo", "In time", Property(1.0), Property(1.0)},
        {"SlideTo", "Interpolation", Property("Smooth x2"), Property(5)},
        {"ZoomTo", "To point", Property(Point{50, 30}), Property(Point{50, 30})},
        {"ZoomTo", "In time", Property(2.0), Property(2.0)},
        {"ZoomTo", "Zoom factor", Property(2.0), Property(2.0)},
        {"ZoomTo", "Interpolation", Property("Cubic [Speed up]"), Property(2)},
        {"RotatedAround", "Rotation Direction", Property("CounterclockwiseByAnAngle"), Property(3)},
        {"RotatedAround", "Pivot", Property(Point{1, 2}), Property(Point{1, 2})},
        {"RotatedAround", "StopAngle", Property(1.5), Property(1.5)},
        {"RotatedAround", "In time", Property(4.0), Property(4.0)},
        {"RotatedAround", "Acceleration", Property(-1.0), Property(-1.0)},
        {"RotatedAround", "Stop on change direction", Property(false), Property(false)},
        {"RotatedAround", "Approach to pivot speed", Property(50.0), Property(50.0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.type) + " / " + row.name);
        std::unique_ptr<Effect> effect = Effect::Create(row.type);
        ASSERT_NE(effect, nullptr);
        const std::string printed = Printed([&] { effect->SetParameter(row.name, row.value); });
        EXPECT_EQ(printed, "");
        const Property read = effect->GetParameter(row.name);
        EXPECT_EQ(read.GetKind(), row.expected.GetKind());
        EXPECT_EQ(read.ToString(), row.expected.ToString());
    }
}

TEST_F(EffectParameterTable, DefaultsReadAsTheirNumbers)
{
    EXPECT_EQ(Effect::Create("Interpolator")->GetParameter("Property").GetNumber(), 2.0);
    EXPECT_EQ(Effect::Create("Waver")->GetParameter("Function").GetNumber(), 0.0);
    EXPECT_EQ(Effect::Create("Flicker")->GetParameter("Property").GetNumber(), 7.0);
    EXPECT_EQ(Effect::Create("SoundFade")->GetParameter("In time").GetNumber(), 1.0);
    EXPECT_TRUE(Effect::Create("Shake")->GetParameter("Restore on end").GetBool());
    EXPECT_TRUE(Effect::Create("RotatedAround")->GetParameter("Stop on change direction").GetBool());
}

TEST_F(EffectParameterTable, RefusedValuesWarnOnceAndChangeNothing)
{
    struct Row {
        const char* type;
        const char* name;
        Property value;
        const char* warning;
    };
    const Row rows[] = {
        {"Interpolator", "In time", Property("3"),
            "Effect parameter `In time` expected to have type number, got type string"},
        {"Interpolator", "In Time", Property(3.0), "Unexpected parameter key in effect `Interpolator`: In Time"},
        {"Interpolator", "Interpolation", Property(7.0),
            "Effect parameter `Interpolation` expected to have type string, got type number"},
        {"Interpolator", "Interpolation", Property("overshoot"),
            "Unexpected enum value in effect `Interpolator` for parameter key `Interpolation`: overshoot"},
        {"Waver", "Property", Property("Clip LX"),
            "Unexpected enum value in effect `Waver` for parameter key `Property`: Clip LX"},
        {"Fog", "Vertical", Property(1.0), "Effect parameter `Vertical` expected to have type bool, got type number"},
        {"SlideTo", "Destination", Property(5.0),
            "Effect parameter `Destination` expected to have type point, got type number"},
        {"SoundFade", "Sound name", Property(), "Effect parameter `Sound name` expected to have type string, got type null"},
        {"ZoomTo", "Speed", Property(1.0), "Unexpected parameter key in effect `ZoomTo`: Speed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.type) + " / " + row.name);
        std::unique_ptr<Effect> effect = Effect::Create(row.type);
        Serializer before;
        before.BeginWriteToMemory();
        effect->Save(before);
        const std::string saved = before.Output();
        before.End();

        const std::string printed = Printed([&] { effect->SetParameter(row.name, row.value); });
        EXPECT_EQ(Count(printed, "Effect parameter") + Count(printed, "Unexpected"), 1u) << printed;
        EXPECT_NE(printed.find(row.warning), std::string::npos) << printed;

        Serializer after;
        after.BeginWriteToMemory();
        effect->Save(after);
        EXPECT_EQ(after.Output(), saved);
        after.End();
    }
    std::unique_ptr<Effect> effect = Effect::Create("Shake");
    Property read;
    const std::string printed = Printed([&] { read = effect->GetParameter("Speed"); });
    EXPECT_TRUE(read.IsNull());
    EXPECT_NE(printed.find("Unexpected parameter key in effect `Shake`: Speed"), std::string::npos) << printed;
}

TEST_F(EffectParameterTable, AParameterSetWhileRunningIsTakenUpByTheNextFrame)
{
    auto* slide = Make<SlideTo>("slide");
    slide->SetParameter("Destination", Property(Point{100, 0}));
    slide->SetParameter("In time", Property(1.0));
    slide->Start();
    Frame(0.5);
    slide->SetParameter("Destination", Property(Point{0, 100}));
    EXPECT_EQ(owner->GetPosition(), (Point{0, 0}));
    EXPECT_TRUE(slide->Started);
    Frame(0.5); // Time 0.5: half way to the new destination, from the same start
    EXPECT_EQ(owner->GetPosition(), (Point{0, 50}));
}

TEST_F(EffectParameterTable, KindsWithADurationWarnAboutAnInTimeOfZeroOrLess)
{
    struct Row {
        const char* type;
        bool warns;
    };
    const Row rows[] = {{"Waver", true}, {"Interpolator", true}, {"SoundFade", true}, {"SlideTo", true},
        {"RotatedAround", true}, {"ZoomTo", false}, {"Fog", false}, {"Shake", false}, {"Flicker", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        auto effect = Effect::Create(row.type);
        effect->Name = Symbol::Intern("quick");
        Effect* raw = owner->AddEffect(std::move(effect));
        // Kinds without a duration only warn about the key here.
        Printed([&] { raw->SetParameter("In time", Property(0.0)); });
        const std::string printed = Printed([&] { raw->Start(); });
        EXPECT_EQ(printed.find("`In Time` value of effect `quick` is 0 (in obj [/Hall/Owner])!") != std::string::npos,
            row.warns)
            << printed;
        // Whatever each kind does without a duration, it writes numbers.
        const Transformation& t = owner->GetTransformation();
        EXPECT_TRUE(std::isfinite(t.Translation.x) && std::isfinite(t.Translation.y) && std::isfinite(t.Rotation) &&
            std::isfinite(t.Scale.x) && std::isfinite(owner->GetAlpha()));
        raw->End();
    }
}

TEST(InterpolationCurves, EndsAndMiddles)
{
    struct Row {
        int kind;
        double middle; // f(0.5)
    };
    const Row rows[] = {
        {0, 0.5}, {1, 0.25}, {2, 0.125}, {3, 0.75}, {4, 0.5}, {5, 0.5}, {6, 0.5}, {7, 1.125},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        EXPECT_EQ(Interpolate(row.kind, 3.0, 4.0, 0.0), 3.0);
        EXPECT_DOUBLE_EQ(Interpolate(row.kind, 3.0, 4.0, 1.0), 7.0);
        EXPECT_DOUBLE_EQ(Interpolate(row.kind, 3.0, 4.0, 0.5), 3.0 + 4.0 * row.middle);
    }
    // Where the curves differ from a plain power: s(0.25), s(s(0.25)), and the overshoot's dip.
    const double s = (3.0 - 2.0 * 0.25) * 0.25 * 0.25;
    EXPECT_DOUBLE_EQ(Interpolate(4, 0.0, 1.0, 0.25), s);
    EXPECT_DOUBLE_EQ(Interpolate(5, 0.0, 1.0, 0.25), (3.0 - 2.0 * s) * s * s);
    EXPECT_NEAR(Interpolate(7, 0.0, 1.0, 11.0 / 12.0), 0.9803, 1e-4);
    // A kind no table names is linear: start + delta x t, not t alone.
    for (int kind : {-1, 8, 9, 1000})
        EXPECT_DOUBLE_EQ(Interpolate(kind, 3.0, 4.0, 0.25), 4.0) << kind;
}

} // namespace
} // namespace QOR
