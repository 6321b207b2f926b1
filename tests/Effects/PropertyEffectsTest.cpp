#include "EffectTestSupport.h"
#include "Effects/Flicker.h"
#include "Effects/Interpolator.h"
#include "Effects/SoundFade.h"
#include "Effects/Waver.h"
#include "Foundation/Math/SimplexNoise.h"
#include "Resources/ResourceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace QOR {
namespace {

using EffectTest::Count;
using EffectTest::EffectFixture;
using EffectTest::Printed;

constexpr double kTwoPi = 6.283185307179586;

using InterpolatorRun = EffectFixture;

// Start 0, end 10, In time 2, Linear, on "X", steps of 0.5 s: the updates see Time 0, 0.5, 1.0, 1.5
// and 2.0; what the last one does depends on the rule.
TEST_F(InterpolatorRun, EachAtEndRuleOverFixedSteps)
{
    struct Case {
        const char* atEnd;
        std::vector<float> x; // after Start, then after each frame
        int endsAtFrame;      // 0: does not end
        double startValueAfter;
    };
    const Case cases[] = {
        {"Stop", {0, 0, 2.5f, 5, 7.5f, 10, 10}, 5, 0.0},
        {"Reverse", {0, 0, 2.5f, 5, 7.5f, 10, 7.5f, 5}, 0, 10.0},
        {"Restart", {0, 0, 2.5f, 5, 7.5f, 0, 2.5f, 5}, 0, 0.0},
        {"Reset", {0, 0, 2.5f, 5, 7.5f, 0, 0}, 5, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.atEnd);
        FreshOwner();
        owner->SetPosition({-3, -3});
        auto* run = Make<Interpolator>("run");
        run->SetParameter("Start value", Property(0.0));
        run->SetParameter("End value", Property(10.0));
        run->SetParameter("In time", Property(2.0));
        run->SetParameter("At end", Property(c.atEnd));
        run->SetParameter("Property", Property("X"));
        run->SetParameter("Interpolation", Property("Linear"));
        run->Start();
        EXPECT_EQ(owner->GetPosition().x, c.x[0]);
        for (size_t frame = 1; frame < c.x.size(); ++frame) {
            owner->ClearDirty();
            Frame(0.5);
            EXPECT_EQ(owner->GetPosition().x, c.x[frame]) << "frame " << frame;
            const bool ended = c.endsAtFrame != 0 && int(frame) >= c.endsAtFrame;
            EXPECT_EQ(run->Started, !ended) << "frame " << frame;
            // The frame that ends the run wrote its last value: the owner is to be saved.
            if (int(frame) <= c.endsAtFrame || c.endsAtFrame == 0) {
                EXPECT_TRUE(owner->IsDirty()) << "frame " << frame;
            }
        }
        EXPECT_EQ(EndEvents("run"), c.endsAtFrame ? 1 : 0);
        EXPECT_EQ(run->GetParameter("Start value").GetNumber(), c.startValueAfter);
        EXPECT_EQ(owner->GetPosition().y, -3.0f);
    }
}

TEST_F(InterpolatorRun, PauseHoldsTheValueAndTheTime)
{
    auto* run = Make<Interpolator>("run");
    run->SetParameter("End value", Property(1.0));
    run->SetParameter("In time", Property(1.0));
    run->SetParameter("Property", Property("Alpha"));
    run->Start();
    Frame(0.25);
    Frame(0.25); // alpha 0.25
    run->Pause();
    Frame(0.25);
    Frame(0.25);
    EXPECT_FLOAT_EQ(owner->GetAlpha(), 0.25f);
    EXPECT_EQ(run->Time, 0.5);
    run->Resume();
    Frame(0.25);
    EXPECT_FLOAT_EQ(owner->GetAlpha(), 0.5f);
}

TEST_F(InterpolatorRun, DrivesEveryOwnerValueByItsNumber)
{
    struct Row {
        const char* property;
        float (*read)(const Object&);
    };
    const Row rows[] = {
        {"X", [](const Object& o) { return o.GetPosition().x; }},
        {"Y", [](const Object& o) { return o.GetPosition().y; }},
        {"Rotation", [](const Object& o) { return o.GetRotation(); }},
        {"Width", [](const Object& o) { return o.GetSize().x; }},
        {"Height", [](const Object& o) { return o.GetSize().y; }},
        {"Scale X", [](const Object& o) { return o.GetScale().x; }},
        {"Scale Y", [](const Object& o) { return o.GetScale().y; }},
        {"Alpha", [](const Object& o) { return o.GetAlpha(); }},
        {"Offset U", [](const Object& o) { return o.GetUVOffset().x; }},
        {"Offset V", [](const Object& o) { return o.GetUVOffset().y; }},
        {"Clip LX", [](const Object& o) { return o.GetClipBounds().left; }},
        {"Clip LY", [](const Object& o) { return o.GetClipBounds().top; }},
        {"Clip RX", [](const Object& o) { return o.GetClipBounds().right; }},
        {"Clip RY", [](const Object& o) { return o.GetClipBounds().bottom; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.property);
        FreshOwner();
        auto* run = Make<Interpolator>("run");
        run->SetParameter("Start value", Property(20.0 + double(&row - rows)));
        run->SetParameter("Property", Property(row.property));
        run->SetParameter("In time", Property(1.0));
        run->Start();
        EXPECT_EQ(row.read(*owner), float(20.0 + double(&row - rows)));
    }
}

TEST_F(InterpolatorRun, APropertyNumberOutOfRangeIsFatalAndWritesNothing)
{
    ResourceTest::ContinueAfterFatalErrors continueAfterFatal;
    auto* waver = Make<Waver>("w");
    waver->WavableProperty = 10; // a Clip value: the Interpolator's, not the Waver's
    waver->InTime = 1.0;
    auto* run = Make<Interpolator>("i");
    run->WavableProperty = 14;
    run->InTime = 1.0;
    // Below the placement's numbers, which are written on a path of their own.
    auto* negative = Make<Interpolator>("n");
    negative->WavableProperty = -1;
    negative->InTime = 1.0;
    const Transformation before = owner->GetTransformation();
    const std::string printed = Printed([&] {
        waver->Start();
        run->Start();
        negative->Start();
    });
    EXPECT_NE(printed.find("Trying to wave an incorrect property: 10"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Trying to wave an incorrect property: 14"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Trying to wave an incorrect property: -1"), std::string::npos) << printed;
    EXPECT_EQ(owner->GetTransformation(), before);
    EXPECT_EQ(owner->GetClipBounds(), Rect{});
}

using WaverRun = EffectFixture;

// Start -1, end 1, In time 1, Sin, Slowdown 0.5 on "X", steps of 0.25: the swing is about 0 with
// amplitude 1 x factor; the factor reaches 0 two seconds after the start, leaving the value at 0.
TEST_F(WaverRun, SwingDiesAwayAndEndsAtTheMiddle)
{
    auto* waver = Make<Waver>("wave");
    waver->SetParameter("Start value", Property(-1.0));
    waver->SetParameter("End value", Property(1.0));
    waver->SetParameter("In time", Property(1.0));
    waver->SetParameter("Function", Property("Sin"));
    waver->SetParameter("Slowdown speed", Property(0.5));
    waver->SetParameter("Property", Property("X"));
    waver->Start();
    EXPECT_EQ(owner->GetPosition().x, 0.0f);

    double factor = 1.0;
    double time = 0.0;
    int frames = 0;
    while (waver->Started) {
        ASSERT_LT(++frames, 20);
        factor = std::max(0.0, factor - 0.5 * 0.25);
        const double expected = -1.0 + 1.0 + 1.0 * factor * std::sin(std::fmod(time, 1.0) / 1.0 * kTwoPi);
        Frame(0.25);
        time += 0.25;
        EXPECT_FLOAT_EQ(owner->GetPosition().x, float(expected)) << "frame " << frames;
        EXPECT_LE(std::fabs(owner->GetPosition().x), factor + 1e-6);
    }
    EXPECT_EQ(frames, 8);
    EXPECT_DOUBLE_EQ(time, 2.0);
    EXPECT_EQ(owner->GetPosition().x, 0.0f);
    EXPECT_EQ(EndEvents("wave"), 1);
    EXPECT_EQ(waver->Speed, 0.0);
}

TEST_F(WaverRun, CosineAndAnUndyingSwing)
{
    auto* waver = Make<Waver>("wave");
    waver->SetParameter("Start value", Property(10.0));
    waver->SetParameter("End value", Property(30.0));
    waver->SetParameter("In time", Property(2.0));
    waver->SetParameter("Function", Property("Cos"));
    waver->Start(); // rotation by default
    EXPECT_FLOAT_EQ(owner->GetRotation(), 30.0f);
    const double expected[] = {30.0, 20.0 + 10.0 * std::cos(0.5 / 2.0 * kTwoPi), 20.0 + 10.0 * std::cos(kTwoPi / 2.0),
        20.0 + 10.0 * std::cos(1.5 / 2.0 * kTwoPi), 30.0};
    for (double value : expected) {
        Frame(0.5);
        EXPECT_FLOAT_EQ(owner->GetRotation(), float(value));
    }
    for (int i = 0; i < 100; ++i)
        Frame(0.5);
    EXPECT_TRUE(waver->Started);
}

using FlickerRun = EffectFixture;

// Start 0, end 1 on "Alpha", Speed 1, Slowdown 1, steps of 0.25: the alpha follows the noise
// inside 0..1, and the effect ends one second after the start, with its Speed decayed to 0.
TEST_F(FlickerRun, FollowsTheNoiseAndEndsWhenItsSpeedDies)
{
    auto* flicker = Make<Flicker>("flick");
    flicker->SetParameter("Start value", Property(0.0));
    flicker->SetParameter("End value", Property(1.0));
    flicker->SetParameter("Slowdown speed", Property(1.0));
    flicker->Start();
    EXPECT_FLOAT_EQ(owner->GetAlpha(), 0.5f); // noise 0 at time 0
    double speed = 1.0;
    double time = 0.0;
    int frames = 0;
    while (flicker->Started) {
        ASSERT_LT(++frames, 10);
        speed = std::max(0.0, speed - 0.25);
        const double expected = 0.0 + 1.0 * (SimplexNoise1D(time * speed) + 1.0) * 0.5;
        Frame(0.25);
        time += 0.25;
        EXPECT_FLOAT_EQ(owner->GetAlpha(), float(expected));
        EXPECT_GE(owner->GetAlpha(), 0.0f);
        EXPECT_LE(owner->GetAlpha(), 1.0f);
    }
    EXPECT_EQ(frames, 4);
    EXPECT_EQ(EndEvents("flick"), 1);
    // Started again, the dead Speed ends it at once.
    flicker->Start();
    EXPECT_FALSE(flicker->Started);
    EXPECT_EQ(EndEvents("flick"), 2);
}

TEST_F(FlickerRun, AFlickerOfConstantSpeedNeverEnds)
{
    auto* flicker = Make<Flicker>("flick");
    flicker->SetParameter("Start value", Property(0.2));
    flicker->SetParameter("End value", Property(0.4));
    flicker->SetParameter("Speed", Property(3.0));
    flicker->Start();
    for (int i = 0; i < 200; ++i) {
        Frame(0.1);
        ASSERT_GE(owner->GetAlpha(), 0.2f - 1e-6f);
        ASSERT_LE(owner->GetAlpha(), 0.4f + 1e-6f);
    }
    EXPECT_TRUE(flicker->Started);
}

using SoundFadeRun = EffectFixture;

TEST_F(SoundFadeRun, VolumeFallsLinearlyAndTheLastWriteIsExactlyTheEnd)
{
    sounds->volumes["rain"] = 0.7f;
    auto* fade = Make<SoundFade>("fade");
    fade->SetParameter("Sound name", Property("rain"));
    fade->Start();
    for (int i = 0; i < 4; ++i)
        Frame(0.25);
    EXPECT_TRUE(fade->Started);
    owner->ClearDirty();
    Frame(0.25);
    EXPECT_FALSE(fade->Started);
    EXPECT_TRUE(owner->IsDirty());
    EXPECT_EQ(EndEvents("fade"), 1);
    const std::vector<std::pair<std::string, float>> expected = {
        {"rain", 1.0f}, {"rain", 1.0f}, {"rain", 0.75f}, {"rain", 0.5f}, {"rain", 0.25f}, {"rain", 0.0f}};
    EXPECT_EQ(sounds->written, expected);
    // The owner's own values are not touched.
    EXPECT_EQ(owner->GetTransformation(), Transformation{});
    EXPECT_EQ(owner->GetAlpha(), 1.0f);
}

TEST_F(SoundFadeRun, AnOvershootNeverPassesBelowSilence)
{
    sounds->volumes["rain"] = 1.0f;
    auto* fade = Make<SoundFade>("fade");
    fade->SetParameter("Sound name", Property("rain"));
    fade->SetParameter("Interpolation", Property("Overshoot"));
    fade->Start();
    float lowest = 1.0f;
    for (int i = 0; i < 8 && fade->Started; ++i) {
        Frame(0.125);
        lowest = std::min(lowest, sounds->volumes["rain"]);
        EXPECT_GE(sounds->volumes["rain"], 0.0f);
    }
    EXPECT_EQ(lowest, 0.0f); // 1 - 1.125 at half time, held at 0
    // Volumes set below 0 by a script are held at silence too.
    fade->SetParameter("Start volume", Property(-0.5));
    fade->SetParameter("At end", Property("Restart"));
    fade->End();
    fade->Start();
    EXPECT_EQ(sounds->written.back().second, 0.0f);
}

TEST_F(SoundFadeRun, ReverseRunsTheVolumeBackUp)
{
    sounds->volumes["wind"] = 1.0f;
    auto* fade = Make<SoundFade>("fade");
    fade->SetParameter("Sound name", Property("wind"));
    fade->SetParameter("At end", Property("Reverse"));
    fade->SetParameter("In time", Property(1.0));
    fade->Start();
    std::vector<float> volumes;
    for (int i = 0; i < 7; ++i) {
        Frame(0.5);
        volumes.push_back(sounds->volumes["wind"]);
    }
    EXPECT_EQ(volumes, (std::vector<float>{1.0f, 0.5f, 0.0f, 0.5f, 1.0f, 0.5f, 0.0f}));
    EXPECT_TRUE(fade->Started);
}

TEST_F(SoundFadeRun, AnUnknownSoundWarnsEachWriteAndTheFadeStillEnds)
{
    auto* fade = Make<SoundFade>("fade");
    fade->SetParameter("Sound name", Property("missing"));
    fade->SetParameter("In time", Property(0.5));
    const std::string printed = Printed([&] {
        fade->Start();
        Frame(0.25);
        Frame(0.25);
        Frame(0.25);
    });
    EXPECT_FALSE(fade->Started);
    EXPECT_EQ(EndEvents("fade"), 1);
    EXPECT_EQ(Count(printed, "Could not find sound `missing`"), 4u) << printed;

    // Without any table of sounds, every name is unknown in the same way.
    game.SetNamedSounds(nullptr);
    fade->End();
    const std::string printedWithout = Printed([&] { fade->Start(); });
    EXPECT_EQ(Count(printedWithout, "Could not find sound `missing`"), 1u) << printedWithout;
}

} // namespace
} // namespace QOR
