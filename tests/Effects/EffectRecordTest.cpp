#include "EffectTestSupport.h"
#include "Effects/Flicker.h"
#include "Effects/Fog.h"
#include "Effects/Interpolator.h"
#include "Effects/RotatedAround.h"
#include "Effects/Shake.h"
#include "Effects/SlideTo.h"
#include "Effects/SoundFade.h"
#include "Effects/Waver.h"
#include "Effects/ZoomTo.h"
#include "Foundation/Serialization/Serializer.h"
#include "Resources/ResourceTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace QOR {
namespace {

std::string Written(const Effect* effect)
{
    Serializer out;
    out.BeginWriteToMemory();
    out.WriteEffect(effect);
    std::string text = out.Output();
    out.End();
    return text;
}

std::unique_ptr<Effect> Read(const std::string& text)
{
    Serializer in;
    EXPECT_TRUE(in.BeginReadText(text));
    std::unique_ptr<Effect> effect;
    in.ReadEffect(effect);
    return effect;
}

const char* const kCommon = "<Name><![CDATA[fx]]></><Started>true</><Paused>true</><Time>0.5</>";

// Each kind with every field away from its default, and the text it must write, byte for byte.
struct Record {
    std::function<std::unique_ptr<Effect>()> make;
    std::string fields;
};

std::unique_ptr<Effect> Common(std::unique_ptr<Effect> effect)
{
    effect->Name = Symbol::Intern("fx");
    effect->Started = true;
    effect->Paused = true;
    effect->Time = 0.5;
    return effect;
}

TEST(EffectRecords, EachKindWritesItsFieldsInOrderAndReadsThemBack)
{
    const Record records[] = {
        {[] {
             auto e = std::make_unique<Waver>();
             e->StartValue = -1, e->EndValue = 2.5, e->InTime = 3, e->SlowdownSpeed = 0.25, e->WavableProperty = 9;
             e->Function = 1, e->Speed = 0.75;
             return Common(std::move(e));
         },
            "<effect type=\"Waver\">%<StartValue>-1</><EndValue>2.5</><InTime>3</><SlowdownSpeed>0.25</>"
            "<WavableProperty>9</><WaveFunction>1</><Speed>0.75</></>"},
        {[] {
             auto e = std::make_unique<Interpolator>();
             e->StartValue = 1, e->EndValue = 2, e->InTime = 3, e->AtEnd = 2, e->WavableProperty = 13;
             e->InterpolationFunction = 7;
             return Common(std::move(e));
         },
            "<effect type=\"Interpolator\">%<StartValue>1</><EndValue>2</><InTime>3</><AtEnd>2</>"
            "<WavableProperty>13</><InterpolationFunction>7</></>"},
        {[] {
             auto e = std::make_unique<SoundFade>();
             e->StartValue = 0.5, e->EndValue = 0.25, e->InTime = 2, e->SoundName = "rain]]>x", e->AtEnd = 1;
             e->InterpolationFunction = 3;
             return Common(std::move(e));
         },
            "<effect type=\"SoundFade\">%<StartValue>0.5</><EndValue>0.25</><InTime>2</>"
            "<SoundName><![CDATA[rain]]]]><![CDATA[>x]]></><AtEnd>1</><InterpolationFunction>3</></>"},
        {[] {
             auto e = std::make_unique<Flicker>();
             e->StartValue = 0.1, e->EndValue = 0.9, e->Speed = 2, e->SlowdownSpeed = 0.5, e->FlickeredProperty = 3;
             return Common(std::move(e));
         },
            "<effect type=\"Flicker\">%<StartValue>0.1</><EndValue>0.9</><Speed>2</><SlowdownSpeed>0.5</>"
            "<FlickeredProperty>3</></>"},
        {[] {
             auto e = std::make_unique<Fog>();
             e->Speed = -12.5, e->Vertical = true, e->StartOffset = 3, e->Offset = 7.25;
             return Common(std::move(e));
         },
            "<effect type=\"Fog\">%<Speed>-12.5</><Vertical>true</><StartOffset>3</><Offset>7.25</></>"},
        {[] {
             auto e = std::make_unique<Shake>();
             e->HorizontalOffset = 10, e->HorizontalTime = 0.5, e->VerticalOffset = 4, e->VerticalTime = 0.25;
             e->SlowdownSpeed = 1, e->RestoreOld = false, e->Speed = 0.5, e->OriginalPosition = {100, 50};
             return Common(std::move(e));
         },
            "<effect type=\"Shake\">%<HorizontalOffset>10</><HorizontalTime>0.5</><VerticalOffset>4</>"
            "<VerticalTime>0.25</><SlowdownSpeed>1</><RestoreOld>false</><Speed>0.5</>"
            "<OriginalPosition>100;50</></>"},
        {[] {
             auto e = std::make_unique<SlideTo>();
             e->Destination = {100, -20}, e->InTime = 1.5, e->InterpolationFunction = 4, e->StartPos = {3, 4};
             return Common(std::move(e));
         },
            "<effect type=\"SlideTo\">%<Destination>100;-20</><InTime>1.5</><InterpolationFunction>4</>"
            "<StartPos>3;4</></>"},
        {[] {
             auto e = std::make_unique<ZoomTo>();
             e->Center = {50, 30}, e->InTime = 2, e->ZoomFactor = 2.5, e->InterpolationFunction = 6;
             e->StartPos = {1, 2}, e->StartScale = {1, 1};
             return Common(std::move(e));
         },
            "<effect type=\"ZoomTo\">%<Center>50;30</><InTime>2</><ZoomFactor>2.5</><InterpolationFunction>6</>"
            "<StartPos>1;2</><StartScale>1;1</></>"},
        {[] {
             auto e = std::make_unique<RotatedAround>();
             e->RotationDirection = 3, e->Pivot = {100, 100}, e->StopAngle = 1.5, e->InTime = 4;
             e->Acceleration = -0.5, e->StopOnChangeDirection = false, e->GoToSpeed = 50;
             e->StartPos = {200, 100}, e->StartDistance = 100, e->AngularSpeed = 0.25f, e->CurrentAngle = 1.125f;
             return Common(std::move(e));
         },
            "<effect type=\"RotatedAround\">%<RotationDirection>3</><Pivot>100;100</><StopAngle>1.5</><InTime>4</>"
            "<Acceleration>-0.5</><StopOnChangeDirection>false</><GoToSpeed>50</><StartPos>200;100</>"
            "<StartDistance>100</><AngularSpeed>0.25</><CurrentAngle>1.125</></>"},
    };
    for (const Record& record : records) {
        std::string expected = record.fields;
        expected.replace(expected.find('%'), 1, kCommon);
        std::unique_ptr<Effect> effect = record.make();
        SCOPED_TRACE(effect->GetTypeName());
        EXPECT_EQ(Written(effect.get()), expected);

        std::unique_ptr<Effect> read = Read(expected);
        ASSERT_NE(read, nullptr);
        EXPECT_STREQ(read->GetTypeName(), effect->GetTypeName());
        EXPECT_EQ(read->Name, Symbol::Intern("fx"));
        EXPECT_TRUE(read->Started);
        EXPECT_TRUE(read->Paused);
        EXPECT_EQ(read->Time, 0.5);
        EXPECT_EQ(Written(read.get()), expected);
    }
    EXPECT_EQ(static_cast<SoundFade*>(Read(std::string("<effect type=\"SoundFade\">") +
                                          "<SoundName><![CDATA[rain]]]]><![CDATA[>x]]></></>")
                                          .get())
                  ->SoundName,
        "rain]]>x");
}

TEST(EffectRecords, AbsentFieldsKeepTheKindsDefaults)
{
    std::unique_ptr<Effect> fade = Read("<effect type=\"SoundFade\"><InTime>4</></>");
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(Written(fade.get()),
        "<effect type=\"SoundFade\"><Name><![CDATA[]]></><Started>false</><Paused>false</><Time>-1</>"
        "<StartValue>1</><EndValue>0</><InTime>4</><SoundName><![CDATA[]]></><AtEnd>0</>"
        "<InterpolationFunction>0</></>");
    std::unique_ptr<Effect> shake = Read("<effect type=\"Shake\"><Started>yes</></>");
    ASSERT_NE(shake, nullptr);
    EXPECT_FALSE(shake->Started); // only the exact text "true" is true
    EXPECT_TRUE(static_cast<Shake*>(shake.get())->RestoreOld);
}

TEST(EffectRecords, ASavedStateGoesOnWhereItStood)
{
    // A slide saved half way: read back into a new owner, it finishes from its saved start.
    Object owner;
    owner.SetPosition({50, 0});
    std::unique_ptr<Effect> read = Read(std::string("<effect type=\"SlideTo\"><Name><![CDATA[s]]></><Started>true</>") +
        "<Paused>false</><Time>0.5</><Destination>100;0</><InTime>1</><InterpolationFunction>0</>"
        "<StartPos>0;0</></>");
    Effect* slide = owner.AddEffect(std::move(read));
    slide->Advance(0.25);
    EXPECT_EQ(owner.GetPosition(), (Point{50, 0}));
    slide->Advance(0.25);
    EXPECT_EQ(owner.GetPosition(), (Point{75, 0}));
    slide->Advance(0.25);
    EXPECT_EQ(owner.GetPosition(), (Point{100, 0}));
    EXPECT_FALSE(slide->Started);
}

TEST(EffectRecords, AnUnknownTypeIsReportedAndLeavesNoEffect)
{
    ResourceTest::ContinueAfterFatalErrors continueAfterFatal;
    std::unique_ptr<Effect> effect = Effect::Create("Waver");
    Serializer in;
    ASSERT_TRUE(in.BeginReadText("<effect type=\"Wobble\"><Time>1</></>"));
    const std::string printed = EffectTest::Printed([&] { in.ReadEffect(effect); });
    EXPECT_EQ(effect, nullptr);
    EXPECT_NE(printed.find("Unrecognized effect type: `Wobble`"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Tried to load unsupported effect type"), std::string::npos) << printed;
}

} // namespace
} // namespace QOR
