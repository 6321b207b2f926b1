#include "Effects/EffectTestSupport.h"
#include "Foundation/Serialization/Serializer.h"
#include "Graphics/AnimationList.h"
#include "Objects/Object.h"
#include "Objects/Scene.h"
#include "Objects/Sequence.h"
#include "Records/CompiledCode.h"
#include "ScriptTestState.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace QOR {
namespace {

std::string journal;

void Note(const std::string& text)
{
    if (!journal.empty())
        journal += ' ';
    journal += text;
}

Object* ObjectArgument(lua_State* state)
{
    return dynamic_cast<Object*>(Typeable::FromAddress(lua_touserdata(state, 1)));
}

// Small script functions for the points' code: the script tables of the Object come later.
int NoteFromLua(lua_State* state)
{
    Note(lua_tostring(state, 1));
    return 0;
}
int StartFromLua(lua_State* state)
{
    ObjectArgument(state)->StartSequence(lua_tostring(state, 2));
    return 0;
}
int StopFromLua(lua_State* state)
{
    ObjectArgument(state)->StopSequence();
    return 0;
}
int RestartFromLua(lua_State* state)
{
    ObjectArgument(state)->RestartSequence();
    return 0;
}
int AdvanceFromLua(lua_State* state)
{
    ObjectArgument(state)->AdvanceSequence();
    return 0;
}
int ClearSequencesFromLua(lua_State* state)
{
    ObjectArgument(state)->MutableSequences().clear();
    return 0;
}
int DestroyFromLua(lua_State* state)
{
    delete Typeable::FromAddress(lua_touserdata(state, 1));
    return 0;
}

// The animation list as a sequence sees it: whether its current animation is over.
class AnimationStub : public Graphic {
public:
    int Update(GraphicOwner&, double) override { return 0; }
    void Draw(const DrawingModifications&, float, const Color&, int) override {}
    const char* GetTypeName() const override { return "AnimationList"; }
    bool IsCurrentAnimationOver() const override { return over; }
    bool over = false;
};

class StubEffect : public Effect {
public:
    void SetParameter(const char*, const Property&) override {}
    Property GetParameter(const char*) override { return Property(); }
    bool Update(double) override { return false; }
};

// An actor in an active scene whose "SequencePoint" and "SequenceEnd" handlers note their
// arguments ("SP1", "END intro"), and points whose code notes and runs script lines.
class SequenceFixture : public ObjectsTest::ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        journal.clear();
        lua_register(state, "Note", NoteFromLua);
        lua_register(state, "Start", StartFromLua);
        lua_register(state, "Stop", StopFromLua);
        lua_register(state, "Restart", RestartFromLua);
        lua_register(state, "Advance", AdvanceFromLua);
        lua_register(state, "ClearSequences", ClearSequencesFromLua);
        lua_register(state, "Destroy", DestroyFromLua);
        auto fake = std::make_unique<EffectTest::FakeSounds>();
        sounds = fake.get();
        game.SetNamedSounds(std::move(fake));
        auto hall = std::make_unique<Scene>();
        hall->SetName("Hall");
        hall->SetActive(true);
        scene = game.AddScene(std::move(hall));
        actor = Add("Actor");
        Listen(actor);
    }

    Object* Add(const char* name)
    {
        auto object = std::make_unique<Object>();
        object->SetName(name);
        return scene->AddObject(std::move(object));
    }
    void Listen(Object* object)
    {
        ASSERT_TRUE(object->AddEventHandler("SequencePoint", "return function(self, t) Note('SP' .. t) end"));
        ASSERT_TRUE(object->AddEventHandler("SequenceEnd", "return function(self, n) Note('END ' .. n) end"));
    }
    static SequencePoint Point(int type, const char* code = "", Property arg0 = Property(), Property arg1 = Property())
    {
        SequencePoint point;
        point.Type = type;
        point.Arg0 = arg0;
        point.Arg1 = arg1;
        point.Code = CompileScriptCode(std::string("return function(self, arg) ") + code + " end");
        return point;
    }
    Sequence& Give(Object* object, const char* name, std::vector<SequencePoint> points, bool blocks = false)
    {
        Sequence sequence;
        sequence.Name = Symbol::Intern(name);
        sequence.Points = std::move(points);
        sequence.BlockInputDuring = blocks;
        sequence.Owner = object;
        object->MutableSequences().push_back(std::move(sequence));
        return object->MutableSequences().back();
    }

    Scene* scene = nullptr;
    Object* actor = nullptr;
    EffectTest::FakeSounds* sounds = nullptr;
};

using SequenceWaits = SequenceFixture;

// Each kind of wait: it holds the sequence for three frames while its condition is false, and
// lets it take the point in the first frame after the condition came true.
TEST_F(SequenceWaits, EveryKindOfWaitEndsWhenItsConditionHolds)
{
    Object* target = Add("Target");
    auto* animation = new AnimationStub;
    target->SetGraphic(GraphicTypes::AnimationList, std::unique_ptr<Graphic>(animation));
    auto stub = std::make_unique<StubEffect>();
    stub->Name = Symbol::Intern("fx");
    Effect* effect = target->AddEffect(std::move(stub));

    struct Row {
        const char* name;
        int type;
        Property arg0;
        Property arg1;
        std::function<void()> hold;
        std::function<void()> release;
    };
    const Row rows[] = {
        {"Time", TimeEvents::Time, Property(2.0), Property(), [] {}, [] {}},
        {"AnimationEnd", TimeEvents::AnimationEnd, Property(target), Property(), [&] { animation->over = false; },
            [&] { animation->over = true; }},
        {"EffectEnd", TimeEvents::EffectEnd, Property(target), Property("fx"), [&] { effect->Start(); },
            [&] { effect->End(); }},
        {"FadeEnd", TimeEvents::FadeEnd, Property(target), Property(),
            [&] {
                target->Activate();
                target->Hide();
            },
            [&] {
                while (target->IsFading())
                    target->Update(0.5);
            }},
        {"SoundEnd", TimeEvents::SoundEnd, Property("rain"), Property(), [&] { sounds->playing.insert("rain"); },
            [&] { sounds->playing.erase("rain"); }},
        {"UserInput", TimeEvents::UserInput, Property(), Property(), [&] { game.SetMouseButtons(1, 1); },
            [&] { game.SetMouseButtons(1, 0); }},
        {"TimerEnd", TimeEvents::TimerEnd, Property(target), Property(3.0), [&] { target->SetTimer(3, 100.0); },
            [&] { target->SetTimer(3, 0.0); }},
        {"Pause", TimeEvents::Pause, Property(), Property(), [] {}, [&] { actor->AdvanceSequence(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        actor->MutableSequences().clear();
        Give(actor, row.name, {Point(row.type, "Note('taken')", row.arg0, row.arg1), Point(TimeEvents::Pause)});
        row.hold();
        journal.clear();
        actor->StartSequence(row.name);
        EXPECT_EQ(actor->GetCurrentSequencePointType(), row.type);
        for (int frame = 0; frame < 3; ++frame)
            actor->Update(0.5);
        EXPECT_EQ(journal, "SP" + std::to_string(row.type));
        row.release();
        actor->Update(0.5);
        EXPECT_EQ(journal, "SP" + std::to_string(row.type) + " taken SP8");
        EXPECT_EQ(actor->GetCurrentSequencePointType(), TimeEvents::Pause);
        actor->StopSequence();
    }
}

TEST_F(SequenceWaits, AnAnimationWaitAsksTheAnimationList)
{
    Object* target = Add("Target");
    auto* list = new AnimationList;
    target->SetGraphic(GraphicTypes::AnimationList, std::unique_ptr<Graphic>(list));
    Animation walk;
    walk.Name = Symbol::Intern("walk");
    list->AddAnimation(walk);
    ASSERT_TRUE(list->SetCurrentAnimation("walk"));
    Give(actor, "s", {Point(TimeEvents::AnimationEnd, "Note('taken')", Property(target)), Point(TimeEvents::Pause)});
    actor->StartSequence("s");
    actor->Update(0.1);
    EXPECT_EQ(journal, "SP2");
    list->GetCurrentAnimation()->AnimationEnded = true;
    actor->Update(0.1);
    EXPECT_EQ(journal, "SP2 taken SP8");
}

TEST_F(SequenceWaits, SoundAndInputWaitWhileTheGameIsPaused)
{
    for (int type : {TimeEvents::SoundEnd, TimeEvents::UserInput}) {
        SCOPED_TRACE(type);
        actor->MutableSequences().clear();
        Give(actor, "s", {Point(type, "Note('taken')", Property("rain")), Point(TimeEvents::Pause)});
        game.SetMouseButtons(4, 0);
        game.SetPaused(PauseType::PauseSelf);
        journal.clear();
        actor->StartSequence("s");
        actor->Update(0.5);
        EXPECT_EQ(journal, "SP" + std::to_string(type));
        game.SetPaused(PauseType::NoPause);
        actor->Update(0.5);
        EXPECT_EQ(journal, "SP" + std::to_string(type) + " taken SP8");
        actor->StopSequence();
    }
}

TEST_F(SequenceWaits, ATimeWaitStandsStillUnderPauseSequences)
{
    Give(actor, "s", {Point(TimeEvents::Time, "Note('taken')", Property(2.0)), Point(TimeEvents::Pause)});
    actor->StartSequence("s");
    actor->SetPause(ObjectPause::PauseSequences);
    for (int frame = 0; frame < 10; ++frame)
        actor->Update(0.5);
    EXPECT_EQ(journal, "SP1");
    EXPECT_EQ(actor->GetSequences()[0].PointTime, 0.0);
    actor->SetPause(ObjectPause::PauseNone);
    for (int frame = 0; frame < 4; ++frame)
        actor->Update(0.5);
    EXPECT_EQ(journal, "SP1 taken SP8");
    EXPECT_EQ(actor->GetSequences()[0].SequenceTime, 2.0);
}

TEST_F(SequenceWaits, WaitsOnObjectsThatAreGoneOrTimersThatDoNotExistEnd)
{
    auto* doomed = new Object;
    doomed->SetName("Doomed");
    const Property gone(doomed);
    delete doomed;
    struct Row {
        int type;
        Property arg0;
        Property arg1;
        const char* warning;
    };
    const Row rows[] = {
        {TimeEvents::EffectEnd, gone, Property("fx"), "waits on an object that does not exist"},
        {TimeEvents::AnimationEnd, Property("/Hall/Target"), Property(), "waits on an object that does not exist"},
        {TimeEvents::FadeEnd, Property(), Property(), "waits on an object that does not exist"},
        {TimeEvents::TimerEnd, Property(actor), Property(8.0), "waits for timer 8, which does not exist"},
        {TimeEvents::TimerEnd, Property(actor), Property(-1.0), "waits for timer -1, which does not exist"},
        {TimeEvents::TimerEnd, Property(actor), Property("2"), "waits for timer 2, which does not exist"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.warning);
        actor->MutableSequences().clear();
        Give(actor, "s", {Point(row.type, "Note('taken')", row.arg0, row.arg1), Point(TimeEvents::Pause)});
        actor->StartSequence("s");
        journal.clear();
        const std::string printed = EffectTest::Printed([&] { actor->Update(0.1); });
        EXPECT_EQ(journal, "taken SP8");
        EXPECT_NE(printed.find(row.warning), std::string::npos) << printed;
        actor->StopSequence();
    }
    // A timer number is rounded to the nearest whole.
    actor->MutableSequences().clear();
    Give(actor, "s", {Point(TimeEvents::TimerEnd, "Note('taken')", Property(actor), Property(2.6)),
                         Point(TimeEvents::Pause)});
    actor->SetTimer(3, 100.0);
    actor->StartSequence("s");
    journal.clear();
    actor->Update(0.1);
    EXPECT_EQ(journal, "");
    actor->SetTimer(3, 0.0);
    actor->Update(0.1);
    EXPECT_EQ(journal, "taken SP8");
}

using SequenceSteps = SequenceFixture;

TEST_F(SequenceSteps, ImmediatePointsTakeOnePerUpdateAfterTheFirst)
{
    Give(actor, "intro",
        {Point(TimeEvents::Immediate, "Note('a')"), Point(TimeEvents::Immediate, "Note('b')"),
            Point(TimeEvents::Immediate, "Note('c')")});
    actor->StartSequence("intro");
    EXPECT_EQ(journal, "SP0 a SP0");
    actor->Update(0.1);
    EXPECT_EQ(journal, "SP0 a SP0 b SP0");
    EXPECT_TRUE(actor->IsSequenceStarted());
    actor->Update(0.1); // "SequenceEnd" is queued, and runs at the end of this update
    EXPECT_EQ(journal, "SP0 a SP0 b SP0 c END intro");
    EXPECT_FALSE(actor->IsSequenceStarted());
    EXPECT_STREQ(actor->GetCurrentSequenceName(), "");
    EXPECT_EQ(actor->GetCurrentSequencePointType(), -1);
}

TEST_F(SequenceSteps, StartingTheCurrentNameDoesNotRestartButRestartDoes)
{
    Give(actor, "a", {Point(TimeEvents::Time, "", Property(5.0))});
    Give(actor, "b", {Point(TimeEvents::Pause)});
    actor->StartSequence("missing");
    EXPECT_FALSE(actor->IsSequenceStarted());
    actor->StartSequence("a");
    actor->Update(1.0);
    actor->StartSequence("a");
    EXPECT_EQ(actor->GetSequences()[0].PointTime, 1.0);
    EXPECT_STREQ(actor->GetCurrentSequenceName(), "a");
    actor->RestartSequence();
    EXPECT_EQ(actor->GetSequences()[0].PointTime, 0.0);
    EXPECT_EQ(journal, "SP1 SP1");
    // Another name drops the current sequence without its end event.
    actor->StartSequence("b");
    EXPECT_FALSE(actor->GetSequences()[0].IsRunning());
    EXPECT_STREQ(actor->GetCurrentSequenceName(), "b");
    actor->Update(0.1);
    EXPECT_EQ(journal, "SP1 SP1 SP8");
    // A stopped sequence still named current starts by its name.
    actor->StopSequence();
    actor->SetCurrentSequence(0);
    actor->StartSequence("a");
    EXPECT_TRUE(actor->GetSequences()[0].IsRunning());
    EXPECT_EQ(journal, "SP1 SP1 SP8 SP1");
}

TEST_F(SequenceSteps, ASequenceWithoutPointsEndsAtOnce)
{
    game.SetBlockInputCounter(1);
    Give(actor, "empty", {}, true);
    actor->StartSequence("empty");
    EXPECT_FALSE(actor->IsSequenceStarted());
    EXPECT_EQ(game.GetBlockInputCounter(), 1);
    EXPECT_EQ(actor->GetSequences()[0].NextPoint, -1);
    actor->Update(0.1);
    EXPECT_EQ(journal, "END empty");
}

TEST_F(SequenceSteps, BlockingLeavesTheCounterWhereItWas)
{
    game.SetBlockInputCounter(1); // someone else's block
    Give(actor, "cut", {Point(TimeEvents::Time, "", Property(1.0)), Point(TimeEvents::Time, "", Property(1.0))}, true);
    Give(actor, "other", {Point(TimeEvents::Pause)}, true);
    actor->StartSequence("cut");
    EXPECT_EQ(game.GetBlockInputCounter(), 2);
    actor->RestartSequence();
    EXPECT_EQ(game.GetBlockInputCounter(), 2);
    actor->StopSequence();
    EXPECT_EQ(game.GetBlockInputCounter(), 1);
    actor->StopSequence(); // nothing current: nothing given back twice
    EXPECT_EQ(game.GetBlockInputCounter(), 1);

    actor->StartSequence("cut");
    actor->StartSequence("other"); // "cut" is dropped and gives its block back
    EXPECT_EQ(game.GetBlockInputCounter(), 2);
    actor->StopSequence();

    actor->StartSequence("cut");
    for (int frame = 0; frame < 4; ++frame)
        actor->Update(0.5);
    EXPECT_FALSE(actor->IsSequenceStarted());
    EXPECT_EQ(game.GetBlockInputCounter(), 1);

    // A stopped sequence that is still named current gives back nothing it does not hold.
    actor->SetCurrentSequence(0);
    actor->StartSequence("other");
    actor->StopSequence();
    EXPECT_EQ(game.GetBlockInputCounter(), 1);
}

using SequenceScripts = SequenceFixture;

// Point code and "SequencePoint" handlers that stop, restart, start, advance or replace the
// sequence that runs them, or destroy its owner: the sequence stops touching what they changed.
TEST_F(SequenceScripts, PointCodeThatStopsItsOwnSequence)
{
    Give(actor, "s", {Point(TimeEvents::Immediate, "Note('a'); Stop(self); Note('after')"), Point(TimeEvents::Pause)});
    actor->StartSequence("s");
    EXPECT_EQ(journal, "SP0 a after");
    EXPECT_FALSE(actor->IsSequenceStarted());
    EXPECT_EQ(actor->GetSequences()[0].NextPoint, -1);

    // The same from a frame's wait.
    actor->MutableSequences().clear();
    Give(actor, "t", {Point(TimeEvents::Time, "Stop(self)", Property(0.5)), Point(TimeEvents::Pause)});
    actor->StartSequence("t");
    journal.clear();
    actor->Update(0.5);
    actor->Update(0.5);
    EXPECT_EQ(journal, ""); // neither the next point's event nor "SequenceEnd"
    EXPECT_FALSE(actor->IsSequenceStarted());
}

TEST_F(SequenceScripts, PointCodeThatRestartsOrStartsAnother)
{
    Run("n = 0");
    Give(actor, "a", {Point(TimeEvents::Immediate, "n = n + 1; Note('a' .. n); if n == 1 then Restart(self) end"),
                         Point(TimeEvents::Pause)});
    Give(actor, "b", {Point(TimeEvents::Time, "Note('b')", Property(1.0)), Point(TimeEvents::Pause)});
    actor->StartSequence("a");
    EXPECT_EQ(journal, "SP0 a1 SP0 a2 SP8");
    EXPECT_EQ(actor->GetSequences()[0].NextPoint, 1);

    journal.clear();
    actor->StopSequence();
    actor->MutableSequences()[0].Points[0] = Point(TimeEvents::Immediate, "Start(self, 'b'); Note('started')");
    actor->StartSequence("a");
    EXPECT_EQ(journal, "SP0 SP1 started");
    EXPECT_STREQ(actor->GetCurrentSequenceName(), "b");
    EXPECT_FALSE(actor->GetSequences()[0].IsRunning());
    actor->Update(1.0);
    EXPECT_EQ(journal, "SP0 SP1 started b SP8");
}

TEST_F(SequenceScripts, PointCodeThatAdvancesTakesTheNextPointAfterIt)
{
    Give(actor, "s",
        {Point(TimeEvents::Immediate, "Note('a'); Advance(self); Note('a done')"),
            Point(TimeEvents::Time, "Note('b')", Property(100.0)), Point(TimeEvents::Pause, "Note('c')")});
    actor->StartSequence("s");
    EXPECT_EQ(journal, "SP0 a a done SP1 b SP8");
    EXPECT_EQ(actor->GetCurrentSequencePointType(), TimeEvents::Pause);
    // Advanced from outside, the Pause point is taken and the sequence ends.
    actor->AdvanceSequence();
    EXPECT_FALSE(actor->IsSequenceStarted());
    actor->Update(0.1);
    EXPECT_EQ(journal, "SP0 a a done SP1 b SP8 c END s");
}

TEST_F(SequenceScripts, HandlersThatStopOrAdvanceAtTheNextPoint)
{
    Object* other = Add("Other");
    ASSERT_TRUE(other->AddEventHandler("SequencePoint", "return function(self, t) if t == 1 then Stop(self) end end"));
    Give(other, "s", {Point(TimeEvents::Immediate, "Note('a')"), Point(TimeEvents::Time, "Note('b')", Property(0.1))});
    other->StartSequence("s");
    EXPECT_EQ(journal, "a");
    EXPECT_FALSE(other->IsSequenceStarted());

    Object* third = Add("Third");
    ASSERT_TRUE(third->AddEventHandler("SequencePoint", "return function(self, t) if t == 8 then Advance(self) end end"));
    Give(third, "s", {Point(TimeEvents::Immediate, "Note('x')"), Point(TimeEvents::Pause, "Note('y')")});
    journal.clear();
    third->StartSequence("s");
    EXPECT_EQ(journal, "x y");
    EXPECT_FALSE(third->IsSequenceStarted());
}

TEST_F(SequenceScripts, PointCodeThatReplacesTheListOrDestroysTheOwner)
{
    Give(actor, "s", {Point(TimeEvents::Immediate, "ClearSequences(self); Note('cleared')"), Point(TimeEvents::Pause)});
    actor->StartSequence("s");
    EXPECT_EQ(journal, "SP0 cleared");
    EXPECT_TRUE(actor->GetSequences().empty());
    EXPECT_FALSE(actor->IsSequenceStarted());
    actor->Update(0.1);

    auto* loose = new Object;
    loose->SetName("Loose");
    Listen(loose);
    Give(loose, "s", {Point(TimeEvents::Time, "Note('bye'); Destroy(self)", Property(1.0)), Point(TimeEvents::Pause)});
    const WeakRef<Object> alive(loose);
    loose->StartSequence("s");
    loose->Update(0.5);
    EXPECT_TRUE(alive);
    loose->Update(0.5); // the owner dies inside its own update
    EXPECT_FALSE(alive);
    EXPECT_EQ(journal, "SP0 cleared SP1 bye");

    auto* immediate = new Object;
    Give(immediate, "s", {Point(TimeEvents::Immediate, "Destroy(self)"), Point(TimeEvents::Pause)});
    const WeakRef<Object> alsoAlive(immediate);
    immediate->StartSequence("s");
    EXPECT_FALSE(alsoAlive);
}

using SequenceRecords = SequenceFixture;

std::string Written(const Sequence& sequence)
{
    Serializer out;
    out.BeginWriteToMemory();
    WriteSequence(out, sequence);
    std::string text = out.Output();
    out.End();
    return text;
}

TEST_F(SequenceRecords, WrittenAndReadBack)
{
    ObjectRegistry::Register(actor->GetPath(), actor);
    Sequence& saved = Give(actor, "intro",
        {Point(TimeEvents::Time, "Note('t')", Property(2.5)), Point(TimeEvents::EffectEnd, "", Property(actor),
                                                                 Property("fx"))},
        true);
    saved.NextPoint = 1;
    saved.PointTime = 0.25;
    saved.SequenceTime = 2.75;
    const std::string text = Written(saved);
    EXPECT_EQ(text.rfind("<Sequence><Name><![CDATA[intro]]></><Points><elements count=\"2\"><e><Point><Type>1</>"
                         "<Arg0><property type=\"number\" name=\"\">2.5</></><Arg1><property type=\"null\" name=\"\">nil</>"
                         "</><Code><ByteCode><![CDATA[",
                  0),
        0u)
        << text;
    EXPECT_NE(text.find("<Type>3</><Arg0><property type=\"scriptable\" name=\"\"><![CDATA[/Hall/Actor]]></></>"
                        "<Arg1><property type=\"string\" name=\"\"><![CDATA[fx]]></></>"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("</></></></></><NextPoint>1</><PointTime>0.25</><SequenceTime>2.75</>"
                        "<BlockInputDuring>true</></>"),
        std::string::npos)
        << text;

    Serializer in;
    ASSERT_TRUE(in.BeginReadText(text));
    Sequence read;
    read.Points.resize(5); // replaced by the record's two
    ReadSequence(in, read);
    EXPECT_EQ(Written(read), text);
    ASSERT_EQ(read.Points.size(), 2u);
    EXPECT_EQ(read.Points[1].Arg0.GetObject(), actor);

    // The code read back runs.
    read.Owner = actor;
    read.NextPoint = 0;
    actor->MutableSequences().push_back(read);
    journal.clear();
    actor->MutableSequences().back().Update(3.0);
    EXPECT_EQ(journal, "t SP3");
}

TEST_F(SequenceRecords, EmptyPointsClearTheListAndABadAwaitedPointStops)
{
    Serializer in;
    ASSERT_TRUE(in.BeginReadText("<Sequence><Name><![CDATA[s]]></><Points></><NextPoint>0</></>"));
    Sequence read;
    read.Points.resize(3);
    const std::string printed = EffectTest::Printed([&] { ReadSequence(in, read); });
    EXPECT_TRUE(read.Points.empty());
    EXPECT_EQ(read.NextPoint, -1);
    EXPECT_NE(printed.find("Sequence `s` awaits point 0 but has 0 points; it is stopped"), std::string::npos)
        << printed;

    for (const char* next : {"2", "-7", "99999999999"}) {
        Serializer again;
        ASSERT_TRUE(again.BeginReadText(std::string("<Sequence><Points><elements count=\"9\"><e></><e></></></>"
                                                    "<NextPoint>") +
            next + "</></>"));
        Sequence other;
        EffectTest::Printed([&] { ReadSequence(again, other); });
        EXPECT_EQ(other.Points.size(), 2u);
        EXPECT_EQ(other.NextPoint, -1) << next;
    }
}

} // namespace
} // namespace QOR
