#include "EffectTestSupport.h"
#include "Effects/Fog.h"
#include "Effects/RotatedAround.h"
#include "Effects/Shake.h"
#include "Effects/SlideTo.h"
#include "Effects/ZoomTo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace QOR {
namespace {

using EffectTest::EffectFixture;

constexpr double kTwoPi = 6.283185307179586;
constexpr double kQuarterTurn = 1.5707963267948966;

using SlideToRun = EffectFixture;

// From (0, 10) to (100, 10) in 1 s, steps of 0.25: the updates see Time 0 to 1.0; the last one
// lands exactly on the destination and ends.
TEST_F(SlideToRun, AlongEachCurveOverFixedSteps)
{
    struct Case {
        const char* curve;
        std::vector<float> x; // after Start, then after each frame
    };
    const Case cases[] = {
        {"Linear", {0, 0, 25, 50, 75, 100}},
        {"Overshoot", {0, 0, 90.625f, 112.5f, 103.125f, 100}},
        {"Quadratic [Speed up]", {0, 0, 6.25f, 25, 56.25f, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.curve);
        FreshOwner();
        owner->SetPosition({0, 10});
        auto* slide = Make<SlideTo>("slide");
        slide->SetParameter("Destination", Property(Point{100, 10}));
        slide->SetParameter("In time", Property(1.0));
        slide->SetParameter("Interpolation", Property(c.curve));
        slide->Start();
        EXPECT_EQ(owner->GetPosition(), (Point{c.x[0], 10}));
        for (size_t frame = 1; frame < c.x.size(); ++frame) {
            Frame(0.25);
            EXPECT_FLOAT_EQ(owner->GetPosition().x, c.x[frame]) << "frame " << frame;
            EXPECT_EQ(owner->GetPosition().y, 10.0f);
            EXPECT_EQ(slide->Started, frame + 1 < c.x.size());
        }
        EXPECT_EQ(owner->GetPosition(), (Point{100, 10}));
        EXPECT_EQ(EndEvents("slide"), 1);
    }
}

TEST_F(SlideToRun, ARestartSlidesFromWhereTheOwnerIsThen)
{
    auto* slide = Make<SlideTo>("slide");
    slide->SetParameter("Destination", Property(Point{100, 0}));
    slide->SetParameter("In time", Property(1.0));
    slide->Start();
    Frame(0.5);
    Frame(0.5); // half way
    slide->End();
    owner->SetPosition({50, 200});
    slide->Start();
    EXPECT_EQ(slide->StartPos, (Point{50, 200}));
    Frame(0.5);
    Frame(0.5);
    EXPECT_EQ(owner->GetPosition(), (Point{75, 100}));
}

TEST_F(SlideToRun, WithoutADurationItArrivesAtOnce)
{
    auto* slide = Make<SlideTo>("slide");
    slide->SetParameter("Destination", Property(Point{30, 40}));
    EffectTest::Printed([&] { slide->Start(); });
    EXPECT_EQ(owner->GetPosition(), (Point{30, 40}));
    EXPECT_FALSE(slide->Started);
}

using ZoomToRun = EffectFixture;

TEST_F(ZoomToRun, BringsThePointToTheMiddleOfTheScene)
{
    auto* zoom = Make<ZoomTo>("zoom");
    zoom->SetParameter("Zoom factor", Property(2.0));
    zoom->SetParameter("To point", Property(Point{50, 30}));
    zoom->SetParameter("In time", Property(1.0));
    zoom->Start();
    EXPECT_EQ(owner->GetPosition(), (Point{0, 0}));
    EXPECT_EQ(owner->GetScale(), (Point{1, 1}));
    Frame(0.5);
    Frame(0.5); // Time 0.5
    EXPECT_EQ(owner->GetPosition(), (Point{335.5f, 226}));
    EXPECT_EQ(owner->GetScale(), (Point{1.5f, 1.5f}));
    Frame(0.5); // Time 1.0
    EXPECT_EQ(owner->GetPosition(), (Point{671, 452}));
    EXPECT_EQ(owner->GetScale(), (Point{2, 2}));
    EXPECT_FALSE(zoom->Started);
    EXPECT_EQ(EndEvents("zoom"), 1);
}

TEST_F(ZoomToRun, AnObjectOutsideAnySceneStaysAndTheZoomStillEnds)
{
    Object loose;
    auto effect = std::make_unique<ZoomTo>();
    effect->Name = Symbol::Intern("zoom");
    auto* zoom = static_cast<ZoomTo*>(loose.AddEffect(std::move(effect)));
    zoom->ZoomFactor = 3.0;
    zoom->InTime = 0.5;
    loose.SetPosition({5, 6});
    zoom->Start();
    zoom->Advance(0.5);
    zoom->Advance(0.5);
    EXPECT_FALSE(zoom->Started);
    EXPECT_EQ(loose.GetPosition(), (Point{5, 6}));
    EXPECT_EQ(loose.GetScale(), (Point{1, 1}));
}

using ShakeRun = EffectFixture;

// Horizontal offset 10 and time 0.5, no vertical time, Slowdown 1, from (100, 50), steps of 1/8 s.
TEST_F(ShakeRun, ShakesInXOnlyAndDiesAwayAfterOneSecond)
{
    owner->SetPosition({100, 50});
    auto* shake = Make<Shake>("shake");
    shake->SetParameter("Horizontal offset", Property(10.0));
    shake->SetParameter("Horizontal time", Property(0.5));
    shake->SetParameter("Vertical offset", Property(8.0)); // no vertical time: no vertical motion
    shake->SetParameter("Slowdown speed", Property(1.0));
    shake->Start();
    double factor = 1.0;
    double time = 0.0;
    int frames = 0;
    while (shake->Started) {
        ASSERT_LT(++frames, 20);
        factor = std::max(0.0, factor - 0.125);
        const double dx = std::sin(std::fmod(time, 0.5) / 0.5 * kTwoPi) * 10.0 * factor;
        Frame(0.125);
        time += 0.125;
        EXPECT_FLOAT_EQ(owner->GetPosition().x, float(100.0 + dx)) << "frame " << frames;
        EXPECT_EQ(owner->GetPosition().y, 50.0f);
        EXPECT_LE(std::fabs(owner->GetPosition().x - 100.0f), 10.0f);
    }
    EXPECT_EQ(frames, 8);
    EXPECT_EQ(owner->GetPosition(), (Point{100, 50}));
    EXPECT_EQ(EndEvents("shake"), 1);
}

TEST_F(ShakeRun, StoppedEarlyItRestoresOnlyWhenAskedTo)
{
    for (bool restore : {true, false}) {
        SCOPED_TRACE(restore);
        FreshOwner();
        owner->SetPosition({100, 50});
        auto* shake = Make<Shake>("shake");
        shake->SetParameter("Vertical offset", Property(4.0));
        shake->SetParameter("Vertical time", Property(1.0));
        shake->SetParameter("Restore on end", Property(restore));
        shake->Start();
        Frame(0.25);
        Frame(0.25); // a quarter period: the full amplitude
        EXPECT_EQ(owner->GetPosition(), (Point{100, 54}));
        for (int i = 0; i < 50; ++i)
            Frame(0.25);
        EXPECT_TRUE(shake->Started); // no slowdown: it runs until stopped
        Frame(0.25);
        Frame(0.25); // Time 13.25: a quarter period in again
        shake->End();
        EXPECT_EQ(owner->GetPosition(), restore ? (Point{100, 50}) : (Point{100, 54}));
    }
}

using FogRun = EffectFixture;

TEST_F(FogRun, ScrollsWrappedByTheOwnersSize)
{
    struct Case {
        bool vertical;
        double speed;
        Point size;
        Point uv; // after 5 s in steps of 0.5
    };
    const Case cases[] = {
        {false, 100.0, {400, 300}, {100, 0}}, // 500 wrapped by 400
        {true, 100.0, {400, 300}, {0, 200}},  // 500 wrapped by 300
        {false, -100.0, {400, 300}, {-100, 0}}, // the remainder keeps the sign
        {false, 100.0, {0, 300}, {500, 0}},   // nothing to wrap by: it runs on unwrapped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vertical << " " << c.speed << " " << c.size.x);
        FreshOwner();
        owner->SetSize(c.size);
        auto* fog = Make<Fog>("fog");
        fog->SetParameter("Speed", Property(c.speed));
        fog->SetParameter("Vertical", Property(c.vertical));
        fog->Start();
        for (int i = 0; i < 10; ++i)
            Frame(0.5);
        EXPECT_EQ(owner->GetUVOffset(), c.uv);
        EXPECT_TRUE(fog->Started);
    }
}

TEST_F(FogRun, StartsFromItsStartOffset)
{
    owner->SetSize({400, 300});
    auto* fog = Make<Fog>("fog");
    fog->SetParameter("Start offset", Property(390.0));
    fog->SetParameter("Speed", Property(20.0));
    fog->Start();
    EXPECT_EQ(owner->GetUVOffset().x, 390.0f);
    Frame(1.0);
    EXPECT_EQ(owner->GetUVOffset().x, 10.0f);
}

using RotatedAroundRun = EffectFixture;

// Clockwise, In time 4, the pivot 100 to the left of the owner: once round every 4 s, for ever.
TEST_F(RotatedAroundRun, TurnsClockwiseAroundThePivotForEver)
{
    owner->SetPosition({200, 100});
    auto* turn = Make<RotatedAround>("turn");
    turn->SetParameter("Pivot", Property(Point{100, 100}));
    turn->SetParameter("In time", Property(4.0));
    turn->Start();
    EXPECT_EQ(turn->StopAngle, -1.0);
    Frame(0.5);
    Frame(0.5); // the angle grows in the update itself: this is the angle of 1 s
    EXPECT_NEAR(owner->GetPosition().x, 100.0f, 1e-3);
    EXPECT_NEAR(owner->GetPosition().y, 200.0f, 1e-3); // y grows downwards: clockwise on the screen
    for (int i = 0; i < 6; ++i)
        Frame(0.5);
    EXPECT_NEAR(owner->GetPosition().x, 200.0f, 1e-3);
    EXPECT_NEAR(owner->GetPosition().y, 100.0f, 1e-3);
    for (int i = 0; i < 100; ++i)
        Frame(0.5);
    EXPECT_TRUE(turn->Started);
}

TEST_F(RotatedAroundRun, AngleAndSpeedAreKeptAs32BitFloats)
{
    owner->SetPosition({200, 100});
    auto* turn = Make<RotatedAround>("turn");
    turn->SetParameter("Pivot", Property(Point{100, 100}));
    turn->SetParameter("In time", Property(3.0));
    turn->SetParameter("Acceleration", Property(0.3));
    turn->Start();
    float speed = float(kTwoPi / 3.0);
    float angle = 0.0f;
    for (int i = 0; i < 300; ++i) {
        const double step = 1.0 / 60.0;
        speed = float(speed + 0.3 * step);
        angle = float(angle + speed * step);
        Frame(step);
        ASSERT_EQ(turn->AngularSpeed, speed) << i;
        ASSERT_EQ(turn->CurrentAngle, angle) << i;
    }
    const Point d{100, 0};
    EXPECT_EQ(owner->GetPosition(),
        (Point{float(100.0 + d.x * std::cos(double(angle)) - d.y * std::sin(double(angle))),
            float(100.0 + d.y * std::cos(double(angle)) + d.x * std::sin(double(angle)))}));
}

TEST_F(RotatedAroundRun, ByAnAngleStopsExactlyOnTheQuarterTurn)
{
    struct Case {
        const char* direction;
        Point arrival;
    };
    const Case cases[] = {
        {"ClockwiseByAnAngle", {100, 200}},
        {"CounterclockwiseByAnAngle", {100, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        FreshOwner();
        owner->SetPosition({200, 100});
        auto* turn = Make<RotatedAround>("turn");
        turn->SetParameter("Rotation Direction", Property(c.direction));
        turn->SetParameter("Pivot", Property(Point{100, 100}));
        turn->SetParameter("StopAngle", Property(kQuarterTurn));
        turn->SetParameter("In time", Property(1.0));
        turn->Start();
        int frames = 0;
        float lastAngle = 0.0f;
        while (turn->Started) {
            ASSERT_LT(++frames, 20);
            lastAngle = turn->CurrentAngle;
            Frame(0.125);
        }
        EXPECT_LT(lastAngle, float(kQuarterTurn)); // it ended in the update that reached the angle
        EXPECT_EQ(turn->CurrentAngle, float(kQuarterTurn));
        // On the quarter-turn point, as far as the cosine of the float angle goes.
        EXPECT_NEAR(owner->GetPosition().x, c.arrival.x, 1e-4);
        EXPECT_NEAR(owner->GetPosition().y, c.arrival.y, 1e-4);
        EXPECT_EQ(EndEvents("turn"), 1);
    }
}

TEST_F(RotatedAroundRun, ADeceleratingTurnEndsWhenItReverses)
{
    owner->SetPosition({200, 100});
    auto* turn = Make<RotatedAround>("turn");
    turn->SetParameter("Pivot", Property(Point{100, 100}));
    turn->SetParameter("In time", Property(kTwoPi)); // 1 rad/s
    turn->SetParameter("Acceleration", Property(-1.0));
    turn->Start();
    double time = 0.0;
    while (turn->Started) {
        ASSERT_LT(time, 3.0);
        const float previous = turn->CurrentAngle;
        Frame(0.1);
        time += 0.1;
        // It ends in the first update that turns it back, and only then.
        EXPECT_EQ(turn->Started, !(turn->CurrentAngle < previous)) << time;
    }
    EXPECT_LT(turn->AngularSpeed, 0.0f);
    EXPECT_NEAR(time, 1.05, 0.06);

    // Without "Stop on change direction" the turn goes back the other way.
    FreshOwner();
    owner->SetPosition({200, 100});
    auto* back = Make<RotatedAround>("back");
    back->SetParameter("Pivot", Property(Point{100, 100}));
    back->SetParameter("In time", Property(kTwoPi));
    back->SetParameter("Acceleration", Property(-1.0));
    back->SetParameter("Stop on change direction", Property(false));
    back->Start();
    for (int i = 0; i < 30; ++i)
        Frame(0.1);
    EXPECT_TRUE(back->Started);
    EXPECT_LT(back->CurrentAngle, 0.0f);
}

TEST_F(RotatedAroundRun, ApproachingThePivotEndsOnIt)
{
    struct Case {
        Point parent; // the owner's parent object's translation; none when (0, 0)
    };
    for (const Case& c : {Case{{0, 0}}, Case{{1000, 500}}}) {
        SCOPED_TRACE(c.parent.x);
        FreshOwner();
        Object* turning = owner;
        if (c.parent.x != 0.0f) {
            FreshOwner();
            owner->SetPosition(c.parent);
            ASSERT_TRUE(turning->SetParentObject(owner));
            owner = turning;
        }
        owner->SetPosition({200, 100});
        auto* turn = Make<RotatedAround>("turn");
        turn->SetParameter("Pivot", Property(Point{100, 100}));
        turn->SetParameter("In time", Property(4.0));
        turn->SetParameter("Approach to pivot speed", Property(50.0));
        turn->Start();
        double time = 0.0;
        while (turn->Started) {
            ASSERT_LT(time, 3.0);
            Frame(0.1);
            time += 0.1;
            if (turn->Started) {
                const Point d = owner->GetPosition() - Point{100, 100};
                EXPECT_NEAR(std::hypot(d.x, d.y), 100.0 - 50.0 * time, 1e-3) << time;
            }
        }
        EXPECT_NEAR(time, 2.0, 0.11);
        // The pivot is in the owner's own translation space: a child stays relative to its parent.
        EXPECT_EQ(owner->GetPosition(), (Point{100, 100}));
        EXPECT_EQ(EndEvents("turn"), 1);
    }
}

TEST_F(RotatedAroundRun, WithoutADurationTheOwnerStays)
{
    owner->SetPosition({200, 100});
    auto* turn = Make<RotatedAround>("turn");
    turn->SetParameter("Pivot", Property(Point{100, 100}));
    EffectTest::Printed([&] { turn->Start(); });
    for (int i = 0; i < 5; ++i)
        Frame(0.5);
    EXPECT_EQ(owner->GetPosition(), (Point{200, 100}));

    // Starting on the pivot, an approach has already arrived.
    FreshOwner();
    owner->SetPosition({100, 100});
    auto* onPivot = Make<RotatedAround>("onPivot");
    onPivot->SetParameter("Pivot", Property(Point{100, 100}));
    onPivot->SetParameter("In time", Property(1.0));
    onPivot->SetParameter("Approach to pivot speed", Property(10.0));
    onPivot->Start();
    EXPECT_FALSE(onPivot->Started);
    EXPECT_EQ(owner->GetPosition(), (Point{100, 100}));
}

} // namespace
} // namespace QOR
