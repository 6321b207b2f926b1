#include "Foundation/Math/TransformStack.h"
#include "Foundation/Renderer/Projection.h"
#include "ObjectTestParts.h"
#include "Objects/Object.h"
#include "Objects/Scene.h"
#include "ScriptTestState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace QOR {
namespace {

using ObjectsTest::Journal;
using ObjectsTest::JournalEffect;
using ObjectsTest::JournalGraphic;

int NoteFromLua(lua_State* state)
{
    ObjectsTest::Note(lua_tostring(state, 1));
    return 0;
}

int DestroyFromLua(lua_State* state)
{
    delete Typeable::FromAddress(lua_touserdata(state, 1));
    return 0;
}

// An active scene in the Game's tree, with the helpers the object tests share.
class ObjectFixture : public ObjectsTest::ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        Journal().clear();
        lua_register(state, "Note", NoteFromLua);
        lua_register(state, "Destroy", DestroyFromLua);
        auto owned = std::make_unique<Scene>();
        owned->SetName("Hall");
        owned->SetActive(true);
        scene = game.AddScene(std::move(owned));
    }
    void TearDown() override
    {
        InitTransformStack();
        ScriptTest::TearDown();
    }

    Object* Add(const char* name)
    {
        auto object = std::make_unique<Object>();
        object->SetName(name);
        return scene->AddObject(std::move(object));
    }
    JournalGraphic* Give(Object* object, int slot, const char* tag)
    {
        auto graphic = std::make_unique<JournalGraphic>(tag);
        JournalGraphic* raw = graphic.get();
        EXPECT_TRUE(object->SetGraphic(slot, std::move(graphic)));
        return raw;
    }
    JournalEffect* GiveEffect(Object* object, const char* name)
    {
        auto effect = std::make_unique<JournalEffect>();
        effect->Name = Symbol::Intern(name);
        return static_cast<JournalEffect*>(object->AddEffect(std::move(effect)));
    }
    // A handler that notes the event (and its argument when it has one) in the journal.
    void Handle(Scriptable* object, const char* event)
    {
        ASSERT_TRUE(object->AddEventHandler(event,
            std::string("return function(self, arg)\n"
                        "  if type(arg) == 'table' then arg = arg[1] .. ';' .. arg[2] end\n"
                        "  Note('") + event + "' .. (arg ~= nil and ('(' .. tostring(arg) .. ')') or ''))\n"
                        "end"));
    }

    Scene* scene = nullptr;
};

using ObjectUpdate = ObjectFixture;

TEST_F(ObjectUpdate, PartsRunInOrder)
{
    Object* object = Add("Lamp");
    object->SetTimer(0, 0.005);
    JournalEffect* effect = GiveEffect(object, "fx");
    effect->Start();
    JournalGraphic* animations = Give(object, GraphicTypes::AnimationList, "anim");
    Give(object, GraphicTypes::Label, "label");
    JournalGraphic* video = Give(object, GraphicTypes::Video, "video");
    // Drawing order does not change the update order.
    ASSERT_TRUE(object->SetGraphicSlotPosition(0, GraphicTypes::Label));
    ASSERT_TRUE(object->SetGraphicSlotPosition(1, GraphicTypes::AnimationList));
    object->Activate();
    object->Hide(); // a fade-out runs
    for (const char* event : {"Timer", "AnimationEnd", "VideoEnd", "Update"})
        Handle(object, event);
    effect->onUpdate = [](Object& owner) { ObjectsTest::Note("timer=" + ObjectsTest::Number(owner.GetTimer(0))); };
    animations->onUpdate = [effect](Object& owner) {
        ObjectsTest::Note("fxTime=" + ObjectsTest::Number(effect->Time) + ",fade=" + ObjectsTest::Number(owner.GetFadeAlpha()));
    };
    animations->nextUpdate = Graphic::kEnded;
    video->nextUpdate = Graphic::kEnded;
    Journal().clear();

    object->Update(0.01);
    EXPECT_EQ(Journal(),
        "fx.update(0.01,t=0) timer=0 anim.update(0.01) fxTime=0.01,fade=1 label.update(0.01) video.update(0.01) "
        "Timer(0) AnimationEnd() VideoEnd Update(0.01)");
    EXPECT_FLOAT_EQ(object->GetFadeAlpha(), 1.0f - 16.0f * 0.01f);
}

TEST_F(ObjectUpdate, PauseBitsStopTheirPartOnly)
{
    struct Case {
        int pause;
        const char* journal; // effect, graphic and "Update" steps
        bool timerRuns;
        bool fadeMoves;
    };
    const Case cases[] = {
        {ObjectPause::PauseNone, "fx.update(0.1,t=0) g.update(0.1) Update(0.1)", true, true},
        {ObjectPause::PauseEffects, "fx.update(0,t=0) g.update(0.1) Update(0.1)", true, true},
        {ObjectPause::PauseGraphics, "fx.update(0.1,t=0) g.update(0) Update(0.1)", true, true},
        {ObjectPause::PauseTimers, "fx.update(0.1,t=0) g.update(0.1) Update(0.1)", false, true},
        {ObjectPause::PauseFade, "fx.update(0.1,t=0) g.update(0.1) Update(0.1)", true, false},
        {ObjectPause::PauseUpdate, "fx.update(0.1,t=0) g.update(0.1) Update(0)", true, true},
        {ObjectPause::PauseSequences | ObjectPause::PauseParticles, "fx.update(0.1,t=0) g.update(0.1) Update(0.1)",
            true, true},
        {ObjectPause::PauseFreeze, "Update(0.1)", false, false},
        {ObjectPause::PauseAll, "Update(0)", false, false},
    };
    for (const Case& c : cases) {
        Object* object = Add("Paused");
        GiveEffect(object, "fx")->Start();
        Give(object, GraphicTypes::AnimationList, "g");
        Handle(object, "Update");
        object->Activate();
        object->Hide();
        object->SetTimer(1, 5.0);
        object->SetPause(c.pause);
        Journal().clear();
        object->Update(0.1);
        EXPECT_EQ(Journal(), c.journal) << c.pause;
        EXPECT_EQ(object->GetTimer(1) < 5.0, c.timerRuns) << c.pause;
        EXPECT_EQ(object->GetFadeAlpha() < 1.0f, c.fadeMoves) << c.pause;
    }
}

TEST_F(ObjectUpdate, GraphicChangeMarksDirtyAndEndsQueueTheirEvents)
{
    Object* object = Add("Clip");
    JournalGraphic* particles = Give(object, GraphicTypes::ParticlesList, "p");
    JournalGraphic* video = Give(object, GraphicTypes::Video, "v");
    object->ClearDirty();
    object->Update(0.0);
    EXPECT_FALSE(object->IsDirty());
    particles->nextUpdate = Graphic::kChanged | Graphic::kEnded; // an end from this slot means nothing
    video->nextUpdate = Graphic::kEnded;
    object->Update(0.0);
    EXPECT_TRUE(object->IsDirty());
    // The handlers ran in the same update: nothing is left queued, and only VideoEnd was queued.
    EXPECT_TRUE(object->GetReceivedEvents().empty());
    Handle(object, "VideoEnd");
    Handle(object, "ParticlesEnd");
    particles->nextUpdate = Graphic::kEnded;
    video->nextUpdate = Graphic::kEnded;
    Journal().clear();
    object->Update(0.0);
    EXPECT_EQ(Journal(), "p.update(0) v.update(0) VideoEnd");
}

// Most objects have neither queued events nor an "Update" handler, and their update skips that step;
// each way of having one must still reach it, whatever else the object lacks.
TEST_F(ObjectUpdate, QueuedEventsAndUpdateHandlersRunHoweverTheyCome)
{
    Object* base = Add("Base");
    Handle(base, "Update");
    struct Case {
        const char* name;
        std::function<void(Object*)> prepare;
        const char* journal;
    };
    const Case cases[] = {
        {"own handler", [&](Object* o) { Handle(o, "Update"); }, "Update(0.25)"},
        {"handler of its class", [&](Object* o) { ASSERT_TRUE(o->SetClass(base)); }, "Update(0.25)"},
        {"event queued from outside",
            [&](Object* o) {
                Handle(o, "Ring");
                o->CallEvent("Ring", Property(2.0));
            },
            "Ring(2)"},
        {"event queued by its timer",
            [&](Object* o) {
                Handle(o, "Timer");
                o->SetTimer(3, 0.1);
            },
            "Timer(3)"},
        {"nothing to run", [](Object*) {}, ""},
    };
    for (const Case& c : cases) {
        Object* object = Add(c.name);
        c.prepare(object);
        Journal().clear();
        object->Update(0.25);
        EXPECT_EQ(Journal(), c.journal) << c.name;
        EXPECT_TRUE(object->GetReceivedEvents().empty()) << c.name;
    }
}

using ObjectFade = ObjectFixture;

TEST_F(ObjectFade, HideFadesOutThenHidesOneUpdateLater)
{
    Object* object = Add("Ghost");
    Handle(object, "Hide");
    object->Activate();
    object->Hide();
    EXPECT_FALSE(object->GetShown());
    EXPECT_TRUE(object->IsShownNow());
    EXPECT_TRUE(object->IsFading());
    object->Update(1.0 / 32.0);
    EXPECT_FLOAT_EQ(object->GetFadeAlpha(), 0.5f);
    object->Update(1.0 / 32.0); // 1/16 s: the target is reached
    EXPECT_EQ(object->GetFadeAlpha(), 0.0f);
    EXPECT_TRUE(object->IsShownNow());
    EXPECT_TRUE(object->IsFading());
    Journal().clear();
    object->Update(1.0 / 32.0); // the end is seen one update later
    EXPECT_FALSE(object->IsShownNow());
    EXPECT_FALSE(object->IsFading());
    EXPECT_FALSE(object->IsHidingAfterFade());
    EXPECT_EQ(Journal(), "Hide");
}

TEST_F(ObjectFade, ShowDuringAHideFadeKeepsTheObject)
{
    for (bool activeWhenShown : {true, false}) {
        Object* object = Add("Stays");
        object->Activate();
        object->Hide();
        object->Update(1.0 / 32.0);
        if (!activeWhenShown)
            object->Deactivate();
        object->Show();
        EXPECT_TRUE(object->GetShown()) << activeWhenShown;
        for (int i = 0; i < 10; ++i)
            object->Update(1.0 / 32.0);
        EXPECT_TRUE(object->IsShownNow()) << activeWhenShown;
        EXPECT_TRUE(object->GetShown()) << activeWhenShown;
        EXPECT_FALSE(object->IsFading()) << activeWhenShown;
        EXPECT_EQ(object->GetFadeAlpha(), 1.0f) << activeWhenShown;
    }
}

TEST_F(ObjectFade, ShowOnAHiddenActiveObjectFadesItIn)
{
    Object* object = Add("Appears");
    Handle(object, "Show");
    object->SetShown(false);
    object->Activate();
    object->Show();
    EXPECT_TRUE(object->IsShownNow());
    EXPECT_EQ(object->GetFadeAlpha(), 0.0f);
    EXPECT_FLOAT_EQ(object->GetTotalAlpha(), 0.0f);
    Journal().clear();
    object->Update(1.0 / 32.0);
    EXPECT_EQ(Journal(), "Show");
    EXPECT_FLOAT_EQ(object->GetFadeAlpha(), 0.5f);
    object->Update(1.0 / 32.0);
    object->Update(1.0 / 32.0);
    EXPECT_FALSE(object->IsFading());
    EXPECT_EQ(object->GetTotalAlpha(), 1.0f);
}

TEST_F(ObjectFade, InactiveObjectsChangeAtOnce)
{
    Object* object = Add("Plain");
    object->Hide();
    EXPECT_FALSE(object->IsShownNow());
    EXPECT_FALSE(object->IsFading());
    object->Show();
    EXPECT_TRUE(object->IsShownNow());
    EXPECT_FALSE(object->IsFading());
    // A fade speed that is not a number cannot leave the opacity undefined.
    object->Activate();
    object->SetFadeSpeed(std::nanf(""));
    object->Hide();
    object->Update(0.1);
    EXPECT_EQ(object->GetFadeAlpha(), 0.0f);
}

using ObjectGroups = ObjectFixture;

TEST_F(ObjectGroups, LastMemberToComeIntoLineRaisesTheGroupEvent)
{
    Object* members[] = {Add("a"), Add("b"), Add("c")};
    // Another group's members neither count nor hear: "d" is hidden, "e" of its group is not.
    Object* outsider = Add("d");
    Add("e")->SetGroupName(Symbol::Intern("other"));
    const Symbol group = Symbol::Intern("doors");
    for (Object* member : members)
        member->SetGroupName(group);
    outsider->SetGroupName(Symbol::Intern("other"));
    auto queued = [](const Scriptable& object) {
        std::string names;
        for (const EventCall& call : object.GetReceivedEvents())
            names += std::string(call.name.c_str()) + "(" + call.argument.ToString() + ");";
        return names;
    };
    auto drain = [&] {
        for (Scriptable* s : {static_cast<Scriptable*>(scene), static_cast<Scriptable*>(members[0]),
                 static_cast<Scriptable*>(members[1]), static_cast<Scriptable*>(members[2]),
                 static_cast<Scriptable*>(outsider)})
            s->MutableReceivedEvents().clear();
    };

    members[0]->Hide();
    members[1]->Hide();
    outsider->Hide();
    EXPECT_EQ(queued(*members[0]) + queued(*members[1]) + queued(*scene), "");
    members[2]->Hide();
    for (Object* member : members)
        EXPECT_EQ(queued(*member), "Group Hidden(doors);") << member->GetName();
    EXPECT_EQ(queued(*scene), "Group Hidden(doors);");
    EXPECT_EQ(queued(*outsider), "");
    drain();

    members[1]->Show(); // they disagree again: nothing
    EXPECT_EQ(queued(*scene), "");
    members[1]->Hide();
    EXPECT_EQ(queued(*scene), "Group Hidden(doors);");
    drain();

    for (Object* member : members)
        member->SetLocked(true);
    EXPECT_EQ(queued(*members[0]), "Group Locked(doors);");
    EXPECT_EQ(queued(*scene), "Group Locked(doors);");
    drain();
    members[0]->SetLocked(true); // no change, no event
    members[0]->SetLocked(false);
    EXPECT_EQ(queued(*scene), "");
    members[1]->SetLocked(false);
    members[2]->SetLocked(false);
    EXPECT_EQ(queued(*members[2]), "Group Unlocked(doors);");
}

TEST_F(ObjectGroups, LockAndShowQueueTheirEventsOnlyWhenHandled)
{
    Object* object = Add("Chest");
    object->SetLocked(true);
    object->SetShown(false);
    EXPECT_TRUE(object->GetReceivedEvents().empty());
    Handle(object, "Unlock");
    Handle(object, "Show");
    object->SetLocked(false);
    object->SetShown(true);
    ASSERT_EQ(object->GetReceivedEvents().size(), 2u);
    EXPECT_STREQ(object->GetReceivedEvents()[0].name.c_str(), "Unlock");
    EXPECT_STREQ(object->GetReceivedEvents()[1].name.c_str(), "Show");
}

using ObjectDraw = ObjectFixture;

TEST_F(ObjectDraw, ParentPlacementAlphaAndDrawingOrder)
{
    Object* parent = Add("Frame");
    parent->SetPosition({100.0f, 0.0f});
    parent->SetAlpha(0.5f);
    Object* child = Add("Picture");
    ASSERT_TRUE(child->SetParentObject(parent));
    child->SetPosition({10.0f, 20.0f});
    child->SetAlpha(0.5f);
    child->SetBlendingMode(7);
    child->SetBlendingColor({1.0f, 0.5f, 0.25f, 1.0f});
    JournalGraphic* animations = Give(child, GraphicTypes::AnimationList, "anim");
    Give(child, GraphicTypes::Label, "label");
    ASSERT_TRUE(child->SetGraphicSlotPosition(0, GraphicTypes::Label));
    ASSERT_TRUE(child->SetGraphicSlotPosition(1, GraphicTypes::AnimationList));
    ASSERT_TRUE(child->SetGraphicSlotPosition(2, GraphicTypes::ParticlesList));
    Handle(child, "BeginDraw");
    Handle(child, "EndDraw");

    InitTransformStack();
    PushTransform(Matrix3::Translation(1000.0f, 0.0f)); // the scene's placement
    child->Draw(0.8f);
    EXPECT_EQ(TransformStackDepth(), 1u);
    EXPECT_EQ(Journal(), "BeginDraw(1110;20) label.draw anim.draw EndDraw(1110;20)");
    EXPECT_FLOAT_EQ(animations->drawnAlpha, 0.8f * 0.25f);
    EXPECT_EQ(animations->drawnBlend, 7);
    EXPECT_EQ(animations->drawnColor, (Color{1.0f, 0.5f, 0.25f, 1.0f}));
    EXPECT_EQ(animations->drawnTransform.TranslationPart(), (Point{1110.0f, 20.0f}));
    EXPECT_EQ(child->GetCachedGlobalTranslation(), (Point{1110.0f, 20.0f}));

    // Only the direct parent's visibility counts, and a fading parent passes its fade on.
    Journal().clear();
    parent->SetShown(false);
    child->Draw(1.0f);
    EXPECT_EQ(Journal(), "");
    parent->SetShown(true);
    parent->Activate();
    parent->Hide();
    parent->Update(1.0 / 64.0);
    child->Draw(1.0f);
    EXPECT_FLOAT_EQ(animations->drawnAlpha, 0.5f * 0.75f * 0.5f);
    EXPECT_EQ(TransformStackDepth(), 1u);
}

TEST_F(ObjectDraw, HandlerThatDestroysTheObjectLeavesTheTransformStackBalanced)
{
    for (const char* event : {"BeginDraw", "EndDraw"}) {
        auto owned = std::make_unique<Object>();
        Object* object = owned.release(); // the script takes it down
        Give(object, GraphicTypes::AnimationList, "anim");
        ASSERT_TRUE(object->AddEventHandler(event, "return function(self) Destroy(self) end"));
        InitTransformStack();
        const WeakRef<Object> watch(object);
        object->Draw(1.0f);
        EXPECT_FALSE(watch) << event;
        EXPECT_EQ(TransformStackDepth(), 0u) << event;
    }
    for (const char* event : {"Activate", "Deactivate"}) {
        auto* object = new Object;
        JournalGraphic* graphic = Give(object, GraphicTypes::AnimationList, "anim");
        (void)graphic;
        if (std::string(event) == "Deactivate")
            object->Activate();
        ASSERT_TRUE(object->AddEventHandler(event, "return function(self) Destroy(self) end"));
        Journal().clear();
        if (std::string(event) == "Activate")
            object->Activate();
        else
            object->Deactivate();
        EXPECT_EQ(Journal(), "") << event; // nothing touched the graphics of the dead object
    }
}

TEST_F(ObjectDraw, WindowedSceneThatHoldsTheObjectIsRefused)
{
    Object* object = Add("Window");
    auto inner = std::make_unique<Scene>();
    inner->SetName("Inner");
    Scene* innerScene = scene->AddScene(std::move(inner));
    Object* deep = innerScene->AddObject(std::make_unique<Object>());
    deep->SetName("Deep");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(object->SetWindowedScene(scene));
    EXPECT_FALSE(deep->SetWindowedScene(scene));
    EXPECT_FALSE(deep->SetWindowedScene(&game));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("cannot be shown in its window"), std::string::npos) << printed;
    EXPECT_EQ(deep->GetWindowedScene(), nullptr);
    EXPECT_TRUE(object->SetWindowedScene(innerScene));
    EXPECT_EQ(object->GetWindowedScene(), innerScene);
    InitTransformStack();
    object->Draw(1.0f);
    EXPECT_EQ(TransformStackDepth(), 0u);
}

TEST(Transformation, MatrixAppliesPivotScaleRotationThenTranslation)
{
    struct Case {
        const char* name;
        Transformation t;
        Point in;
        Point expected;
    };
    const float pi = 3.14159265f;
    const Case cases[] = {
        {"identity", {}, {3, 4}, {3, 4}},
        {"translation", {{10, 20}, 0, {1, 1}, {0, 0}}, {3, 4}, {13, 24}},
        {"pivot alone is ignored", {{0, 0}, 0, {1, 1}, {50, 50}}, {3, 4}, {3, 4}},
        {"scale about pivot", {{0, 0}, 0, {2, 2}, {10, 10}}, {11, 10}, {12, 10}},
        {"quarter turn", {{0, 0}, pi / 2, {1, 1}, {0, 0}}, {1, 0}, {0, 1}},
        {"turn about pivot then move", {{5, 0}, pi, {1, 1}, {1, 1}}, {2, 1}, {5, 1}},
        {"scale then turn", {{0, 0}, pi / 2, {2, 3}, {0, 0}}, {1, 1}, {-3, 2}},
    };
    for (const Case& c : cases) {
        const Point out = c.t.GetMatrix().TransformPoint(c.in);
        EXPECT_NEAR(out.x, c.expected.x, 1e-4f) << c.name;
        EXPECT_NEAR(out.y, c.expected.y, 1e-4f) << c.name;
    }
    // Every step together equals the product of the steps, in their order.
    for (const Transformation& t : {Transformation{{7, -3}, 0.8f, {2, 0.5f}, {4, 9}},
             Transformation{{0, 0}, -2.5f, {-1, 3}, {1, 1}}, Transformation{{100, 50}, 0, {3, 3}, {-5, 2}}}) {
        Matrix3 product = Matrix3::Translation(-t.Pivot.x, -t.Pivot.y) * Matrix3::Scale(t.Scale.x, t.Scale.y) *
            Matrix3::Rotation(t.Rotation) * Matrix3::Translation(t.Pivot) * Matrix3::Translation(t.Translation);
        const Matrix3 m = t.GetMatrix();
        const float got[] = {m.m0, m.m1, m.m2, m.m3, m.m4, m.m5, m.m6, m.m7, m.m8};
        const float want[] = {product.m0, product.m1, product.m2, product.m3, product.m4, product.m5, product.m6,
            product.m7, product.m8};
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(got[i], want[i], 1e-4f) << i;
    }
    // Seven radians are drawn as seven minus one turn.
    Transformation seven;
    seven.Rotation = 7.0f;
    EXPECT_EQ(seven.GetMatrix(), Matrix3::Rotation(std::fmod(7.0f, 6.2831854820251465f)));
}

using ObjectDocking_ = ObjectFixture;

// The window's corners in design units, as the scene's draw maps them: bars included.
Rect WindowInDesign(int width, int height)
{
    LetterboxInput input{width, height, 1542, 1024, 131.0f, 34.0f, 1411.0f, 900.0f};
    const Letterbox box = ComputeLetterbox(input);
    auto map = [&](float px, float py) {
        return Point{(px - box.offsetX) * box.unitsPerPixel + box.visibleLeft,
            (py - box.offsetY) * box.unitsPerPixel + box.visibleTop};
    };
    const Point topLeft = map(0.0f, 0.0f);
    const Point bottomRight = map(float(width), float(height));
    return {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

TEST_F(ObjectDocking_, FollowsTheEdgesOfALetterboxedWindow)
{
    struct Case {
        const char* name;
        int width, height;
        int docking;
        Point position; // expected
        Point size;     // expected
    };
    // 1024 x 1024: bars of 102 pixels above and below, 1.25 units per pixel, visible from x = 131.
    const Case cases[] = {
        {"square: bottom right", 1024, 1024, ObjectDocking::Bottom | ObjectDocking::Right, {1311.0f, 1102.5f},
            {100.0f, 50.0f}},
        {"square: top left", 1024, 1024, ObjectDocking::Top | ObjectDocking::Left, {131.0f, -127.5f}, {100.0f, 50.0f}},
        {"square: stretched across", 1024, 1024, ObjectDocking::Horizontal, {131.0f, 7.0f}, {1280.0f, 50.0f}},
        {"square: stretched down", 1024, 1024, ObjectDocking::Vertical, {3.0f, -127.5f}, {100.0f, 1280.0f}},
    };
    for (const Case& c : cases) {
        Object* object = Add(c.name);
        object->SetPosition({3.0f, 7.0f});
        object->SetSize({100.0f, 50.0f});
        const Rect window = WindowInDesign(c.width, c.height);
        scene->SetSceneBoundsOnScreen(window);
        object->SetDocking(c.docking);
        EXPECT_TRUE(scene->GetHasDockedChildren());
        object->ClearDirty();
        object->Update(0.0);
        const Point expected = c.position;
        EXPECT_NEAR(object->GetPosition().x, expected.x, 1e-3f) << c.name;
        EXPECT_NEAR(object->GetPosition().y, expected.y, 1e-3f) << c.name;
        EXPECT_NEAR(object->GetSize().x, c.size.x, 1e-3f) << c.name;
        EXPECT_NEAR(object->GetSize().y, c.size.y, 1e-3f) << c.name;
        EXPECT_FALSE(object->IsDirty()) << c.name;
        object->SetDocking(ObjectDocking::None);
    }
    EXPECT_FALSE(scene->GetHasDockedChildren());
    // A wide window has bars at the sides: a right-docked object sits on the far edge of the
    // right bar, beyond the design.
    const Rect wide = WindowInDesign(2560, 1080);
    ASSERT_GT(wide.right, 1542.0f);
    Object* object = Add("wide");
    object->SetSize({100.0f, 50.0f});
    scene->SetSceneBoundsOnScreen(wide);
    object->SetDocking(ObjectDocking::Right);
    object->Update(0.0);
    EXPECT_NEAR(object->GetPosition().x, wide.right - 100.0f, 1e-3f);
}

using ObjectPaths = ObjectFixture;

TEST_F(ObjectPaths, LookupsFromAnObject)
{
    Object* door = Add("Door");
    Object* key = Add("Key");
    auto closet = std::make_unique<Scene>();
    closet->SetName("Closet");
    Scene* closetScene = scene->AddScene(std::move(closet));
    Object* coat = closetScene->AddObject(std::make_unique<Object>());
    coat->SetName("Coat");

    EXPECT_EQ(door->GetPath(), "/Hall/Door");
    EXPECT_EQ(coat->GetPath(), "/Hall/Closet/Coat");
    EXPECT_EQ(door->GetSibling("Key"), key);
    EXPECT_EQ(door->GetSibling("key"), nullptr);
    struct Case {
        const Object* from;
        const char* path;
        const Object* expected;
        const char* warning; // part of the warning, or null
    };
    const std::string longPath = "../" + std::string(300, 'x') + "/Key";
    const Case cases[] = {
        {door, "/Hall/Key", key, nullptr},
        {door, "../Key", key, nullptr},
        {door, "../Closet/Coat", coat, nullptr},
        {coat, "../../Door", door, nullptr},
        {coat, "/Hall/Closet/Coat", coat, nullptr},
        {door, "Key", nullptr, "Path has to start from / or ../ when calling GetObject from Object. Got (Key)"},
        {door, "../Nowhere/Key", nullptr, "No top scene in path `Nowhere/Key`"},
        {door, "/Hall/Closet/", nullptr, nullptr}, // an object with the empty name
        {door, longPath.c_str(), nullptr, "Path component longer than"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.from->GetObject(c.path), c.expected) << c.path;
        const std::string printed = testing::internal::GetCapturedStdout();
        if (c.warning)
            EXPECT_NE(printed.find(c.warning), std::string::npos) << c.path << "\n" << printed;
        else
            EXPECT_EQ(printed, "") << c.path;
    }

    // Outside any scene.
    Object loose;
    loose.SetName("Loose");
    testing::internal::CaptureStdout();
    EXPECT_EQ(loose.GetPath(), "Loose");
    EXPECT_EQ(loose.GetSibling("Door"), nullptr);
    EXPECT_EQ(loose.GetObject("../Door"), nullptr);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Tried to get sibling of object not attached to any scene (Door)"), std::string::npos);
    EXPECT_NE(printed.find("not attached to any scene (../Door)"), std::string::npos) << printed;
    EXPECT_EQ(loose.GetObject("/Hall/Door"), door);
}

TEST_F(ObjectPaths, ChildObjectsAndParentChains)
{
    Object* table = Add("Table");
    Object* cup = Add("Cup");
    Object* spoon = Add("Spoon");
    Object* plate = Add("Plate");
    ASSERT_TRUE(cup->SetParentObject(table));
    ASSERT_TRUE(plate->SetParentObject(table));
    ASSERT_TRUE(spoon->SetParentObject(cup));
    EXPECT_EQ(table->GetChildObjects(), (std::vector<Object*>{cup, plate}));

    testing::internal::CaptureStdout();
    EXPECT_FALSE(table->SetParentObject(spoon));
    EXPECT_FALSE(table->SetParentObject(table));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("follows the object itself"), std::string::npos) << printed;
    EXPECT_EQ(table->GetParentObject(), nullptr);

    // Pickability follows the whole chain of parents.
    EXPECT_TRUE(spoon->IsPickable());
    table->SetShown(false);
    EXPECT_FALSE(spoon->IsPickable());
    EXPECT_FALSE(plate->IsPickable());
    table->SetShown(true);
    cup->Activate();
    cup->Hide(); // fading out: not pickable from the start of the fade
    EXPECT_FALSE(spoon->IsPickable());
    EXPECT_TRUE(plate->IsPickable());

    // Position relative to the parent: translations only.
    table->SetPosition({100.0f, 50.0f});
    table->SetRotation(1.0f);
    plate->SetPosition({5.0f, 5.0f});
    EXPECT_EQ(plate->GetAbsolutePosition(), (Point{105.0f, 55.0f}));
    plate->SetAbsolutePosition(110.0f, 40.0f);
    EXPECT_EQ(plate->GetPosition(), (Point{10.0f, -10.0f}));
}

TEST_F(ObjectPaths, ActivationStartsWaitingEffectsAndReachesTheGraphics)
{
    Object* object = Add("Torch");
    Handle(object, "Activate");
    Handle(object, "Deactivate");
    JournalEffect* waiting = GiveEffect(object, "wait");
    waiting->Started = true; // read from a file: started, no time yet
    JournalEffect* idle = GiveEffect(object, "idle");
    Give(object, GraphicTypes::Label, "label");
    object->ClearDirty();
    object->Activate();
    EXPECT_EQ(Journal(), "Activate wait.start wait.update(0,t=0) label.activate");
    EXPECT_TRUE(object->IsActivated());
    EXPECT_TRUE(object->IsDirty());
    EXPECT_EQ(waiting->Time, 0.0);
    EXPECT_FALSE(idle->Started);

    // Deactivating takes keyboard focus away, and only an active object deactivates.
    object->SetHasKeyboardFocus(true);
    game.SetKeyboardFocusObject(object);
    Journal().clear();
    object->Deactivate();
    object->Deactivate();
    EXPECT_EQ(Journal(), "Deactivate label.deactivate");
    EXPECT_FALSE(object->HasKeyboardFocus());
    EXPECT_EQ(game.GetKeyboardFocusObject(), nullptr);
}

TEST_F(ObjectPaths, GraphicSlotIndicesAreChecked)
{
    Object* object = Add("Slots");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(object->SetGraphic(4, std::make_unique<JournalGraphic>("x")));
    EXPECT_FALSE(object->SetGraphic(-1, std::make_unique<JournalGraphic>("x")));
    EXPECT_FALSE(object->SetGraphicSlotPosition(4, 0));
    EXPECT_FALSE(object->SetGraphicSlotPosition(0, 7));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(object->GetGraphic(4), nullptr);
    EXPECT_EQ(object->GetGraphic(-1), nullptr);
    EXPECT_EQ(object->GetGraphicSlotMap(), (std::array<int, 4>{0, 1, 2, 3}));
}

using ObjectGraphics = ObjectFixture;

TEST_F(ObjectGraphics, LoadingGoesToEveryPresentSlot)
{
    Object* object = Add("Painting");
    JournalGraphic* frames = Give(object, GraphicTypes::AnimationList, "a");
    JournalGraphic* particles = Give(object, GraphicTypes::ParticlesList, "p");
    frames->bytesToLoad = 4096;
    particles->bytesToLoad = 100;
    particles->loaded = false;
    object->ClearDirty();
    object->LoadGraphics(ResourceLoadRequestType::Prioritized);
    EXPECT_EQ(Journal(), "a.load(1) p.load(1)");
    EXPECT_EQ(object->BytesToLoad(), 4196u);
    EXPECT_FALSE(object->AreGraphicsLoaded());
    EXPECT_FALSE(object->IsCachedLoaded());
    particles->loaded = true;
    EXPECT_TRUE(object->AreGraphicsLoaded());
    EXPECT_TRUE(object->IsCachedLoaded());
    frames->loaded = false; // once found loaded, it is remembered
    EXPECT_TRUE(object->IsLoaded());

    Journal().clear();
    object->UnloadParticleSystem();
    object->LoadParticleSystem(ResourceLoadRequestType::Synchronous);
    EXPECT_EQ(Journal(), "p.unload p.load(2)");
    EXPECT_FALSE(object->AreGraphicsLoaded());
    frames->loaded = true;
    Journal().clear();
    object->UnloadGraphics();
    EXPECT_EQ(Journal(), "a.unload p.unload");
    EXPECT_FALSE(object->IsCachedLoaded());
    EXPECT_FALSE(object->IsDirty());

    // Objects that load on demand count as loaded at once.
    frames->loaded = false;
    object->SetObjectLoading(ObjectLoadingBehavior::Manual);
    EXPECT_TRUE(object->AreGraphicsLoaded());
    object->SetObjectLoading(ObjectLoadingBehavior::WhenShown);
    EXPECT_TRUE(object->AreGraphicsLoaded());
    Journal().clear();
    object->SetShown(false);
    object->SetShown(true);
    EXPECT_EQ(Journal(), "a.unload p.unload a.load(2) p.load(2)");
}

TEST_F(ObjectGraphics, EffectsByName)
{
    Object* object = Add("Flag");
    JournalEffect* wave = GiveEffect(object, "wave");
    object->ClearDirty();
    object->StartEffect("none");
    object->StopEffect("none");
    object->PauseEffect("none");
    object->SetEffectParam("none", "Speed", Property(2.0));
    EXPECT_FALSE(object->IsDirty());
    EXPECT_FALSE(object->IsEffectStarted("none"));
    EXPECT_TRUE(object->GetEffectParam("none", "Speed").IsNull());
    EXPECT_EQ(Journal(), "");

    object->StartEffect("wave");
    object->StartEffect("wave"); // running: nothing
    EXPECT_EQ(Journal(), "wave.start wave.update(0,t=0)");
    EXPECT_TRUE(object->IsDirty());
    EXPECT_TRUE(object->IsEffectStarted("wave"));
    object->PauseEffect("wave");
    EXPECT_TRUE(object->IsEffectPaused("wave"));
    object->UnpauseEffect("wave");
    EXPECT_FALSE(wave->Paused);
    object->SetEffectParam("wave", "Speed", Property(2.0));
    EXPECT_EQ(object->GetEffectParam("wave", "Speed").GetText(), "Speed?");
    Journal().clear();
    object->StopEffect("wave");
    object->StopEffect("wave"); // one end, one event
    EXPECT_EQ(Journal(), "wave.end");
    ASSERT_EQ(object->GetReceivedEvents().size(), 1u);
    EXPECT_STREQ(object->GetReceivedEvents()[0].name.c_str(), "EffectEnd");
    EXPECT_EQ(object->GetReceivedEvents()[0].argument.GetText(), "wave");
    EXPECT_LT(wave->Time, 0.0);

    // EnsureEffect: an existing name answers whether its type differs, and changes nothing.
    EXPECT_TRUE(object->EnsureEffect("Shake", "wave"));
    EXPECT_FALSE(object->EnsureEffect("Journal", "wave"));
    EXPECT_EQ(object->GetEffects().size(), 1u);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(object->EnsureEffect("NoSuchEffect", "other"));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Unrecognized effect type: `NoSuchEffect`"), std::string::npos) << printed;
    EXPECT_EQ(object->GetEffects().size(), 1u);
    EXPECT_EQ(object->FindEffect(Symbol::Intern("wave").c_str()), wave);
}

TEST_F(ObjectGraphics, EffectsAdvanceByTheFrameStepAndCountTheirTime)
{
    Object* object = Add("Spinner");
    JournalEffect* running = GiveEffect(object, "run");
    JournalEffect* paused = GiveEffect(object, "held");
    GiveEffect(object, "idle");
    running->Start();
    paused->Start();
    paused->Pause();
    running->changes = true;
    Journal().clear();
    object->ClearDirty();
    object->Update(0.25);
    object->Update(0.25);
    EXPECT_EQ(Journal(), "run.update(0.25,t=0) run.update(0.25,t=0.25)");
    EXPECT_EQ(running->Time, 0.5);
    EXPECT_EQ(paused->Time, 0.0);
    EXPECT_TRUE(object->IsDirty());
}

} // namespace
} // namespace QOR
