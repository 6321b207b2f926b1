#include "Scripting/ObjectFunctions.h"

#include "Effects/Effect.h"
#include "Graphics/AnimationList.h"
#include "Graphics/Label.h"
#include "Graphics/ParticlePool.h"
#include "Graphics/ParticleSystem.h"
#include "Graphics/Video.h"
#include "Objects/Object.h"
#include "Objects/ObjectTestParts.h"
#include "Objects/Scene.h"
#include "Objects/Sequence.h"
#include "ScriptingTestState.h"

#include <memory>
#include <string>

namespace QOR {
namespace {

using ScriptingTest::boxes;

// The room "/Room/" with the objects "A" and "B" (script globals a and b), and the scene
// "/Window/" that may be shown inside an object.
class ObjectScripts : public ScriptingTest::TableTest {
protected:
    void SetUp() override
    {
        TableTest::SetUp();
        Register("Object", Scripting::kObjectFunctions);
        Run("PointMetatable = {}");
        MakeRoom();
        a = Add("A");
        b = Add("B");
        SetGlobalObject("a", a);
        SetGlobalObject("b", b);
        window = std::make_unique<Scene>();
        window->SetName("Window");
        ObjectRegistry::Register("/Window/", window.get());
        SetGlobalObject("window", window.get());
    }
    void TearDown() override
    {
        window.reset();
        TableTest::TearDown();
    }
    Object* Add(const char* name)
    {
        auto made = std::make_unique<Object>();
        made->SetName(name);
        Object* added = scene->AddObject(std::move(made));
        ObjectRegistry::Register(added->GetPath(), added);
        return added;
    }
    // Whether the Lua expression holds, with the reports swallowed.
    bool Holds(const std::string& expression) { return CallAndCheck("nil", expression); }

    Object* a = nullptr;
    Object* b = nullptr;
    std::unique_ptr<Scene> window;
};

TEST_F(ObjectScripts, NewObjectsAnswerWithEmptyValuesNotNil)
{
    object->SetSize({100.0f, 50.0f});
    const char* const checks[] = {
        "Object.GetCurrentSequence(o) == ''",
        "Object.GetCursor(o) == 'default_cursor'",
        "Object.GetGroupName(o) == ''",
        "Object.GetLabelUTF8Text(o) == ''",
        "Object.GetCurrentAnimationName(o) == ''",
        "Object.BytesToLoad(o) == 0",
        "Object.GetCurrentSequencePointType(o) == -1",
        "Object.GetParentObject(o) == nil",
        "#Object.GetChildObjects(o) == 0",
        "Object.GetBoundsInLocal(o)[1] == 0 and Object.GetBoundsInLocal(o)[2] == 0 and "
        "Object.GetBoundsInLocal(o)[3] == 100 and Object.GetBoundsInLocal(o)[4] == 50",
    };
    for (const char* check : checks)
        EXPECT_TRUE(Holds(check)) << check << "\n" << Boxes();
    EXPECT_TRUE(boxes.empty()) << Boxes();

    // A trace needs a polygon: other shapes warn, and the miss is nil.
    EXPECT_TRUE(CallAndCheck("Object.TracePolygon(o, {0, 0}, {10, 10})", "n == 1 and r == nil"));
    EXPECT_FALSE(boxes.empty());
}

TEST_F(ObjectScripts, HitTestsAndTracesAnswerWithoutMovingTheMouse)
{
    // A square of 10 at (100, 100), picked by its hit shape.
    Quiet("Object.SetPosition(a, {100, 100})\nObject.SetSize(a, {10, 10})\nObject.SetPickingType(a, 1)");
    EXPECT_TRUE(Holds("Object.IsInside(a, {105, 105}) and not Object.IsInside(a, {95, 105})"));
    EXPECT_TRUE(Holds("Object.GetLocalMousePos(a)[1] == 0 and Object.GetLocalMousePos(a)[2] == 0"));
    EXPECT_TRUE(Holds("Object.GetShapeArea(a) == 100"));

    // The same square as a polygon of two triangles; the type alone changes, the points stay.
    Polygon square;
    square.points = {{0.0f, 0.0f}, {10.0f, 0.0f}, {10.0f, 10.0f}, {0.0f, 10.0f}};
    square.triangles.resize(2);
    square.triangles[0] = {{0, 1, 2}, 50.0};
    square.triangles[1] = {{0, 2, 3}, 50.0};
    a->SetShape(square);
    EXPECT_TRUE(Holds("Object.SetShapeType(a, 2) == nil and Object.GetShapeType(a) == 2"));
    EXPECT_TRUE(Holds("Object.GetPolygonPointCount(a) == 4 and Object.GetPolygonPoint(a, 1)[1] == 10 and "
                      "Object.GetPolygonPoint(a, 1)[2] == 0"));
    EXPECT_TRUE(Holds("Object.GetShapeArea(a) == 100"));
    const char* const traces[] = {
        // Out through the right edge.
        "(function() local t = Object.TracePolygon(a, {5, 5}, {20, 5}) "
        "return t ~= nil and t[1] == 10 and t[2] == 5 and getmetatable(t) == PointMetatable end)()",
        // A segment far outside meets nothing.
        "Object.TracePolygon(a, {20, 20}, {30, 30}) == nil",
    };
    boxes.clear();
    for (const char* trace : traces)
        EXPECT_TRUE(Holds(trace)) << trace;
    EXPECT_TRUE(boxes.empty()) << Boxes();
    // Past the points: a warning and (0, 0).
    EXPECT_TRUE(Holds("Object.GetPolygonPoint(a, 4)[1] == 0"));
    EXPECT_TRUE(Said("outside of point count")) << Boxes();
    EXPECT_TRUE(Holds("Object.SetShapeType(a, 0) == nil and Object.GetPolygonPointCount(a) == 4"));
}

TEST_F(ObjectScripts, LoadRequestsOutsideTheLoadersAreTakenAsTheNearest)
{
    a->SetGraphic(GraphicTypes::AnimationList, std::make_unique<ObjectsTest::JournalGraphic>("g"));
    a->SetGraphic(GraphicTypes::ParticlesList, std::make_unique<ObjectsTest::JournalGraphic>("p"));
    for (const auto& [given, taken] : {std::pair{-3, "0"}, {0, "0"}, {1, "1"}, {2, "2"}, {7, "2"}}) {
        SCOPED_TRACE(given);
        ObjectsTest::Journal().clear();
        Quiet("Object.LoadGraphics(a, " + std::to_string(given) + ")");
        EXPECT_EQ(ObjectsTest::Journal(), std::string("g.load(") + taken + ") p.load(" + taken + ")");
        ObjectsTest::Journal().clear();
        Quiet("Object.LoadParticleSystem(a, " + std::to_string(given) + ")");
        EXPECT_EQ(ObjectsTest::Journal(), std::string("p.load(") + taken + ")");
    }
}

TEST_F(ObjectScripts, CallsOfTheWrongShapeChangeNothing)
{
    // One argument too many.
    EXPECT_TRUE(CallAndCheck("Object.Show(a, 1)", "n == 1 and r == nil"));
    EXPECT_TRUE(Said("Too much arguments (wanted 1, got 2)!")) << Boxes();
    EXPECT_TRUE(Said("    in call to function Show"));
    // The called object by its path.
    a->SetShown(false);
    boxes.clear();
    EXPECT_TRUE(Holds("Object.Show('/Room/A') == nil and Object.GetShown(a)"));
    EXPECT_TRUE(boxes.empty()) << Boxes();
    // A scene where an object is called.
    EXPECT_TRUE(CallAndCheck("Object.GetAlpha(s)", "n == 1 and r == nil"));
    EXPECT_EQ(ErrorCount(), 1) << Boxes();
    EXPECT_TRUE(Said("    in call to function GetAlpha"));
}

TEST_F(ObjectScripts, ParentObjectsNeverMakeARing)
{
    EXPECT_TRUE(Holds("Object.SetPosition(b, {10, 20}) == nil and Object.SetPosition(a, {1, 2}) == nil"));
    EXPECT_TRUE(Holds("Object.SetParentObject(a, b) == nil and Object.GetParentObject(a) == b"));
    EXPECT_TRUE(Holds("#Object.GetChildObjects(b) == 1 and Object.GetChildObjects(b)[1] == a"));
    EXPECT_TRUE(Holds("Object.GetAbsolutePosition(a)[1] == 11 and Object.GetAbsolutePosition(a)[2] == 22"));
    EXPECT_TRUE(Holds("Object.SetAbsolutePosition(a, {5, 5}) == nil and Object.GetPosition(a)[1] == -5 and "
                      "Object.GetPosition(a)[2] == -15"));
    // Back onto itself, directly or through the other: refused with a warning, nothing changes.
    for (const char* ring : {"Object.SetParentObject(b, a)", "Object.SetParentObject(a, a)"}) {
        SCOPED_TRACE(ring);
        boxes.clear();
        a->ClearDirty();
        b->ClearDirty();
        EXPECT_TRUE(CallAndCheck(ring, "n == 1 and r == nil"));
        EXPECT_TRUE(Said("follows the object itself")) << Boxes();
        EXPECT_TRUE(Holds("Object.GetParentObject(b) == nil and Object.GetParentObject(a) == b"));
        EXPECT_FALSE(a->IsDirty() || b->IsDirty());
    }
    // Only an Object may be a parent; nil clears.
    boxes.clear();
    EXPECT_TRUE(CallAndCheck("Object.SetParentObject(a, s)", "n == 1 and r == nil"));
    EXPECT_TRUE(Said("Argument 2 is Scriptable, but not type Object")) << Boxes();
    EXPECT_TRUE(Holds("Object.GetParentObject(a) == b"));
    EXPECT_TRUE(Holds("Object.SetParentObject(a, nil) == nil and Object.GetParentObject(a) == nil"));
    EXPECT_TRUE(Holds("Object.GetAbsolutePosition(a)[1] == Object.GetPosition(a)[1] and "
                      "Object.GetAbsolutePosition(a)[2] == Object.GetPosition(a)[2]"));
    EXPECT_TRUE(Holds("Object.GetSibling(a, 'B') == b and Object.GetSibling(a, 'C') == nil"));
}

TEST_F(ObjectScripts, WindowedScenesAreScenesThatDoNotHoldTheObject)
{
    EXPECT_TRUE(Holds("Object.SetWindowedScene(a, window) == nil and Object.GetWindowedScene(a) == window"));
    boxes.clear();
    EXPECT_TRUE(CallAndCheck("Object.SetWindowedScene(a, b)", "n == 1 and r == nil"));
    EXPECT_TRUE(Said("Argument 2 is Scriptable, but not type Object")) << Boxes();
    boxes.clear();
    EXPECT_TRUE(CallAndCheck("Object.SetWindowedScene(a, s)", "n == 1 and r == nil"));
    EXPECT_TRUE(Said("cannot be shown in its window")) << Boxes();
    EXPECT_TRUE(Holds("Object.GetWindowedScene(a) == window"));
    EXPECT_TRUE(Holds("Object.SetWindowedScene(a, nil) == nil and Object.GetWindowedScene(a) == nil"));
}

TEST_F(ObjectScripts, FadingOutCountsAsHiddenAtOnce)
{
    a->Activate();
    EXPECT_TRUE(Holds("Object.SetAlpha(a, 0.5) == nil and Object.SetFadeSpeed(a, 1) == nil and Object.Hide(a) == nil"));
    a->Update(0.5);
    EXPECT_TRUE(Holds("Object.GetTotalAlpha(a) == 0.25 and Object.GetAlpha(a) == 0.5"));
    EXPECT_TRUE(Holds("Object.GetShown(a) == false and Object.IsPickable(a) == false"));
    EXPECT_TRUE(Holds("Object.Show(a) == nil and Object.GetShown(a) == true and Object.IsPickable(a) == true"));
}

TEST_F(ObjectScripts, EffectsByName)
{
    EXPECT_TRUE(Holds("Object.EnsureEffect(a, 'Waver', 'w') == true"));  // made
    EXPECT_TRUE(Holds("Object.EnsureEffect(a, 'Waver', 'w') == false")); // there, same type
    EXPECT_TRUE(Holds("Object.EnsureEffect(a, 'Shake', 'w') == true"));  // there, another type
    EXPECT_TRUE(Holds("Object.EnsureEffect(a, 'NoSuchEffect', 'z') == false"));
    ASSERT_EQ(a->GetEffects().size(), 1u);

    EXPECT_TRUE(Holds("not Object.IsEffectStarted(a, 'w')"));
    EXPECT_TRUE(Holds("Object.StartEffect(a, 'w') == nil and Object.IsEffectStarted(a, 'w')"));
    EXPECT_TRUE(Holds("Object.PauseEffect(a, 'w') == nil and Object.IsEffectPaused(a, 'w')"));
    EXPECT_TRUE(Holds("Object.UnpauseEffect(a, 'w') == nil and not Object.IsEffectPaused(a, 'w')"));
    EXPECT_TRUE(Holds("Object.StopEffect(a, 'w') == nil and not Object.IsEffectStarted(a, 'w')"));

    a->ClearDirty();
    EXPECT_TRUE(Holds("Object.SetEffectParam(a, 'w', 'End value', 3) == nil and "
                      "Object.GetEffectParam(a, 'w', 'End value') == 3"));
    EXPECT_TRUE(a->IsDirty());
    // A name no effect has: silent, clean, nil.
    a->ClearDirty();
    boxes.clear();
    EXPECT_TRUE(Holds("Object.SetEffectParam(a, 'zz', 'End value', 3) == nil and "
                      "Object.GetEffectParam(a, 'zz', 'End value') == nil and not Object.IsEffectStarted(a, 'zz')"));
    EXPECT_FALSE(a->IsDirty());
    EXPECT_TRUE(boxes.empty()) << Boxes();
}

TEST_F(ObjectScripts, SequencesStartAdvanceAndStop)
{
    Sequence intro;
    intro.Name = Symbol::Intern("intro");
    intro.Points.resize(2);
    intro.Points[0].Type = TimeEvents::Pause;
    intro.Points[1].Type = TimeEvents::Pause;
    intro.Owner = a;
    a->MutableSequences().push_back(std::move(intro));

    EXPECT_TRUE(Holds("Object.StartSequence(a, 'intro') == nil and Object.IsSequenceStarted(a) and "
                      "Object.GetCurrentSequence(a) == 'intro'"));
    EXPECT_TRUE(Holds("Object.GetCurrentSequencePointType(a) == 8"));
    EXPECT_EQ(a->GetSequences()[0].NextPoint, 0);
    EXPECT_TRUE(Holds("Object.AdvanceSequence(a) == nil and Object.IsSequenceStarted(a)"));
    EXPECT_EQ(a->GetSequences()[0].NextPoint, 1);
    EXPECT_TRUE(Holds("Object.RestartSequence(a) == nil and Object.GetCurrentSequencePointType(a) == 8"));
    EXPECT_EQ(a->GetSequences()[0].NextPoint, 0);
    EXPECT_TRUE(Holds("Object.StopSequence(a) == nil and not Object.IsSequenceStarted(a) and "
                      "Object.GetCurrentSequence(a) == ''"));
    // Run to its end: the sequence is current no more.
    EXPECT_TRUE(Holds("Object.StartSequence(a, 'intro') == nil and Object.AdvanceSequence(a) == nil and "
                      "Object.AdvanceSequence(a) == nil"));
    EXPECT_TRUE(Holds("not Object.IsSequenceStarted(a) and Object.GetCurrentSequence(a) == ''"));
    EXPECT_TRUE(Holds("Object.StartSequence(a, 'none') == nil and not Object.IsSequenceStarted(a)"));
}

// "/Room/A" holds an animation list: "walk" of three frames side by side, "idle" of one.
TEST_F(ObjectScripts, AnimationFramesAndSlotsAreChecked)
{
    auto list = std::make_unique<AnimationList>();
    Animation walk;
    walk.Name = Symbol::Intern("walk");
    for (int i = 0; i < 3; ++i) {
        Frame frame;
        frame.Size = {20.0f, 40.0f};
        frame.Transformation.Translation = {float(i) * 25.0f, 5.0f};
        walk.Frames.push_back(frame);
    }
    list->AddAnimation(std::move(walk));
    Animation idle;
    idle.Name = Symbol::Intern("idle");
    idle.Frames.resize(1);
    list->AddAnimation(std::move(idle));
    list->SetCurrentAnimation("walk");
    a->SetGraphic(GraphicTypes::AnimationList, std::move(list));

    EXPECT_TRUE(Holds("Object.GetAnimationCount(a) == 2 and Object.HasAnimation(a, 'idle') and "
                      "not Object.HasAnimation(a, 'run') and Object.GetCurrentAnimationName(a) == 'walk'"));
    EXPECT_TRUE(Holds("Object.SetAnimationFrame(a, 'walk', 2) == nil and Object.GetAnimationFrame(a, 'walk') == 2"));
    EXPECT_TRUE(Holds("Object.GetAnimationFramesCount(a, 'walk') == 3"));
    EXPECT_TRUE(Holds("Object.GetFrameBounds(a, 'walk', 1)[1] == 25 and Object.GetFrameBounds(a, 'walk', 1)[4] == 45"));
    EXPECT_TRUE(Holds("Object.SetFramePosition(a, 'walk', 1, {100, 200}) == nil and "
                      "Object.GetFrameBounds(a, 'walk', 1)[1] == 100"));

    // Numbers outside what the object has: a warning each, and nothing changes.
    struct Case {
        const char* call;
        const char* warning;
    };
    const Case refused[] = {
        {"Object.SetAnimationFrame(a, 'walk', 3)", "No frame 3 in animation `walk`"},
        {"Object.SetAnimationFrame(a, 'walk', -1)", "No frame -1 in animation `walk`"},
        {"Object.SetAnimationFrame(a, 'run', 0)", "No animation called `run`"},
        {"Object.SetFrameScale(a, 'walk', 7, {2, 2})", "No frame 7 in animation `walk`"},
        {"Object.SetGraphicSlotPosition(a, 4, 0)", "Graphic slot position 4 or slot 0"},
        {"Object.SetGraphicSlotPosition(a, 0, -1)", "Graphic slot position 0 or slot -1"},
        {"Object.SetExternalFrames(a, 'run', b, 'walk')", "No animation called `run`"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.call);
        a->ClearDirty();
        boxes.clear();
        EXPECT_TRUE(CallAndCheck(c.call, "n == 1 and r == nil"));
        EXPECT_TRUE(Said(c.warning)) << Boxes();
        EXPECT_FALSE(a->IsDirty());
    }
    EXPECT_TRUE(Holds("Object.GetAnimationFrame(a, 'walk') == 2"));
    EXPECT_EQ(a->GetGraphicSlotMap(), (std::array<int, 4>{0, 1, 2, 3}));
    EXPECT_TRUE(Holds("Object.SetGraphicSlotPosition(a, 0, 3) == nil"));
    EXPECT_EQ(a->GetGraphicSlotMap()[0], 3);

    // The source of external frames must be an Object.
    boxes.clear();
    EXPECT_TRUE(CallAndCheck("Object.SetExternalFrames(a, 'walk', s, 'walk')", "n == 1 and r == nil"));
    EXPECT_TRUE(Said("Argument 3 is Scriptable, but not type Object")) << Boxes();
}

// "/Room/A" holds a particle system of one type "spark" and one emitter "jet".
class ObjectParticleScripts : public ObjectScripts {
protected:
    void SetUp() override
    {
        ObjectScripts::SetUp();
        a->SetSize({10.0f, 10.0f});
        auto owned = std::make_unique<ParticleSystem>();
        system = owned.get();
        a->SetGraphic(GraphicTypes::ParticlesList, std::move(owned));
        ParticleType spark;
        spark.Name = Symbol::Intern("spark");
        spark.InitialLife = 5.0f;
        system->AddParticleType(spark);
        ParticleEmitter jet;
        jet.Name = Symbol::Intern("jet");
        system->AddEmitter(jet);
    }
    ParticleSystem* system = nullptr;
};

TEST_F(ObjectParticleScripts, EmittersAndTypesByName)
{
    EXPECT_TRUE(Holds("Object.HasParticleType(a, 'spark') and not Object.HasParticleType(a, 'smoke')"));
    a->ClearDirty();
    Quiet("Object.SetEmitterParticleType(a, 'jet', a, 'spark')\n"
          "Object.SetEmitterTarget(a, 'jet', s, a)\n"
          "Object.SetEmitterRunning(a, 'jet', true)\n"
          "Object.SetEmitterPPS(a, 'jet', 20)");
    EXPECT_TRUE(boxes.empty()) << Boxes();
    EXPECT_TRUE(a->IsDirty());
    const ParticleEmitter& jet = system->GetEmitters()[0];
    EXPECT_EQ(jet.Target.Get(), scene.get());
    EXPECT_EQ(jet.ShapeSourceObject.Get(), a);
    a->Update(0.1);
    EXPECT_EQ(scene->GetParticles().GetLiveCount(), 2u);
    Quiet("Object.EmitParticles(a, 'jet', 3)\nObject.EmitParticlesTo(a, 'jet', a, {4, 5}, 2)");
    EXPECT_EQ(scene->GetParticles().GetLiveCount(), 5u);
    ASSERT_EQ(a->GetParticles().GetLiveCount(), 2u);
    EXPECT_FLOAT_EQ(a->GetParticles().GetSlot(1).x, 4.0f);

    Quiet("Object.SetParticleTypeParamNumber(a, 'spark', 'SpeedX', 7)\n"
          "Object.SetParticleTypeParamPoint(a, 'spark', 'InitialAcceleration', {1, 2})\n"
          "Object.SetParticleTypeParamColor(a, 'spark', 'StartColor', {0.5, 0.5, 0.5, 1})");
    const ParticleType& spark = *system->GetParticleType(0);
    EXPECT_FLOAT_EQ(spark.SpeedX, 7.0f);
    EXPECT_EQ(spark.InitialAcceleration, (Point{1.0f, 2.0f}));
    EXPECT_EQ(spark.StartColor, (Color{0.5f, 0.5f, 0.5f, 1.0f}));

    // The shape's object must be an Object; the target may be any scriptable.
    boxes.clear();
    EXPECT_TRUE(CallAndCheck("Object.SetEmitterTarget(a, 'jet', a, s)", "n == 1 and r == nil"));
    EXPECT_TRUE(Said("Argument 4 is Scriptable, but not type Object")) << Boxes();
    EXPECT_EQ(jet.Target.Get(), scene.get());
    // Names the system lacks are fatal.
    boxes.clear();
    Quiet("Object.SetEmitterRunning(a, 'none', false)\nObject.SetParticleTypeParamNumber(a, 'smoke', 'SpeedX', 1)");
    EXPECT_TRUE(Said("Emitter `none` not present in [/Room/A]")) << Boxes();
    EXPECT_TRUE(Said("Type `smoke` not present in [/Room/A]")) << Boxes();
    EXPECT_TRUE(jet.Running);
}

TEST_F(ObjectParticleScripts, RatesThatWouldHangOrFloodEmitNothing)
{
    Quiet("Object.SetEmitterParticleType(a, 'jet', a, 'spark')\n"
          "Object.SetEmitterTarget(a, 'jet', s, a)\n"
          "Object.SetEmitterRunning(a, 'jet', true)");
    for (const char* rate : {"0", "-5", "1/0", "-1/0", "0/0"}) {
        SCOPED_TRACE(rate);
        boxes.clear();
        Quiet(std::string("Object.SetEmitterPPS(a, 'jet', ") + rate + ")");
        EXPECT_TRUE(Said("particles per second emits nothing")) << Boxes();
        const size_t before = scene->GetParticles().GetLiveCount();
        a->Update(1.0);
        EXPECT_EQ(scene->GetParticles().GetLiveCount(), before);
    }
}

TEST_F(ObjectScripts, VideoSlotIsMadeByItsParameters)
{
    // Without a video, the orders do nothing and make none.
    EXPECT_TRUE(Holds("Object.PlayVideo(a) == nil and Object.SetVideoLooped(a, true) == nil and "
                      "Object.StopVideo(a) == nil"));
    EXPECT_EQ(a->GetGraphic(GraphicTypes::Video), nullptr);

    EXPECT_TRUE(Holds("Object.Temp_SetVideoParams(a, 'Videos/intro.ogv', true) == nil"));
    auto* video = dynamic_cast<Video*>(a->GetGraphic(GraphicTypes::Video));
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(video->GetPreload());
    EXPECT_FALSE(video->IsLooped());
    EXPECT_TRUE(Holds("Object.SetVideoLooped(a, true) == nil and Object.PlayVideo(a) == nil"));
    EXPECT_TRUE(video->IsLooped());
    EXPECT_TRUE(video->IsPlaying());
    EXPECT_TRUE(Holds("Object.StopVideo(a) == nil"));
    EXPECT_FALSE(video->IsPlaying());
}

TEST_F(ObjectScripts, SetLabelTakesAnyNumberOfValuesAndGivesNone)
{
    ASSERT_TRUE(a->SetGraphic(GraphicTypes::Label, std::make_unique<Label>()));
    // Without a translation table every key is missing.
    EXPECT_TRUE(CallAndCheck("Object.SetLabel(a, '[hud]coins', 1, 2, 3)", "n == 0"));
    EXPECT_TRUE(Holds("Object.GetLabelUTF8Text(a) == '#NOTEXT#' and Object.GetLabelTextLength(a) == 8"));
    EXPECT_TRUE(CallAndCheck("Object.SetLabel(a, '')", "n == 0"));
    EXPECT_TRUE(Holds("Object.GetLabelUTF8Text(a) == ''"));
    // No object: fatal, and the label stays.
    boxes.clear();
    EXPECT_TRUE(CallAndCheck("Object.SetLabel(nil, '[hud]coins')", "n == 0"));
    EXPECT_TRUE(Said("`this` is null!")) << Boxes();
    EXPECT_TRUE(Said("    in call to function SetLabel")) << Boxes();
    EXPECT_TRUE(Holds("Object.GetLabelUTF8Text(a) == ''"));
}

} // namespace
} // namespace QOR
