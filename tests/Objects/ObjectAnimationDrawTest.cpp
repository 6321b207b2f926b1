// An object that shows an animation list alone draws it without pushing its placement on the drawing
// transform; every other object goes through its slots one by one under the pushed placement. The
// two ways must record the same commands and vertices, bit for bit, whatever the object looks like,
// and what the short way leaves out (other graphics, handlers, windows, particles) must still be
// drawn or run when the object has it.
#include "Foundation/Lua/LuaHost.h"
#include "Foundation/Math/Random.h"
#include "Foundation/Math/SameBits.h"
#include "Foundation/Math/TransformStack.h"
#include "Foundation/Serialization/Serializer.h"
#include "Foundation/Renderer/RendererTestSupport.h"
#include "Graphics/AnimationList.h"
#include "Graphics/GraphicRecordText.h"
#include "Graphics/GraphicsContext.h"
#include "Graphics/ParticleSystem.h"
#include "Objects/Object.h"
#include "Objects/ObjectRegistry.h"
#include "Objects/Scene.h"
#include "Records/CompiledCode.h"
#include "Resources/ResourceManager.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace QOR {
namespace {

class ObjectAnimationDraw : public RendererTest::RendererGL {
protected:
    void SetUp() override
    {
        Open(64, 64);
        ObjectRegistry::Clear();
        ASSERT_TRUE(CreateMainLuaState());
        root = RendererTest::TempFolder(std::string("object-anim-") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::vector<uint8_t> pixels;
        for (int i = 0; i < 4 * 4; ++i)
            pixels.insert(pixels.end(), {200, 100, 50, uint8_t(60 + i * 10)});
        ASSERT_TRUE(RendererTest::WritePng(root / "spot.png", 4, 4, 4, pixels));
        manager = std::make_unique<ResourceManager>();
        manager->SetDataRoot(root.string() + "/");
        context = std::make_unique<GraphicsContextScope>(GraphicsContext{manager.get(), nullptr});
        InitTransformStack();
    }
    void TearDown() override
    {
        objects.clear();
        context.reset();
        manager.reset();
        CloseMainLuaHost();
        ObjectRegistry::Clear();
        RendererGL::TearDown();
        InitTransformStack();
    }

    // An object whose list plays two frames of the picture, the second placed otherwise.
    Object* MakeAnimated()
    {
        objects.push_back(NewAnimated());
        return objects.back().get();
    }
    std::unique_ptr<Object> NewAnimated()
    {
        auto object = std::make_unique<Object>();
        object->SetGraphic(GraphicTypes::AnimationList, NewList());
        object->SetPosition({20.0f, 12.0f});
        object->SetRotation(0.3f);
        object->SetPivot({2.0f, 2.0f});
        return object;
    }
    static std::unique_ptr<AnimationList> NewList()
    {
        auto list = std::make_unique<AnimationList>();
        Animation walk;
        walk.Name = Symbol::Intern("walk");
        walk.AnimationSpeed = 10.0f;
        walk.Frames.resize(2);
        for (Frame& frame : walk.Frames) {
            frame.Size = {4.0f, 4.0f};
            frame.SourceImageFile = "spot.png";
        }
        walk.Frames[0].Transformation.Translation = {3.0f, -2.0f};
        walk.Frames[1].Transformation.Translation = {1.0f, 5.0f};
        walk.Frames[1].Transformation.Rotation = 0.4f;
        walk.Frames[1].Transformation.Scale = {1.5f, 0.5f};
        list->AddAnimation(std::move(walk));
        list->SetCurrentAnimationIndex(0);
        list->LoadGraphics(ResourceLoadRequestType::Synchronous);
        return list;
    }
    // A particle system whose emitter "jet" sends sparks of the picture, five seconds long, wherever
    // it is told to.
    static void GiveSparks(Object& fire)
    {
        auto system = std::make_unique<ParticleSystem>();
        ParticleType spark;
        spark.Name = Symbol::Intern("spark");
        spark.InitialLife = 5.0f;
        spark.Animation.Frames.resize(1);
        spark.Animation.Frames[0].Size = {4.0f, 4.0f};
        spark.Animation.Frames[0].SourceImageFile = "spot.png";
        system->AddParticleType(spark);
        ParticleEmitter jet;
        jet.Name = Symbol::Intern("jet");
        system->AddEmitter(jet);
        ASSERT_TRUE(fire.SetGraphic(GraphicTypes::ParticlesList, std::move(system)));
        fire.SetEmitterParticleType("jet", &fire, "spark");
    }
    static AnimationList& ListOf(Object& object)
    {
        return *static_cast<AnimationList*>(object.GetGraphic(GraphicTypes::AnimationList));
    }

    struct Recorded {
        std::vector<Vertex> vertices;
        std::vector<RenderCommand> commands;
        Point globalTranslation;
    };
    // What the object's draw recorded from a fresh frame under `outer`; the drawing transform must be
    // left as it was found.
    Recorded Draw(Object& object, float alpha)
    {
        renderer->BeginFrame();
        InitTransformStack();
        PushTransform(outer);
        object.Draw(alpha);
        EXPECT_EQ(TransformStackDepth(), 1u);
        EXPECT_TRUE(SameBits(CurrentTransform(), outer));
        PopTransform();
        return Recorded{
            renderer->Commands().Vertices(), renderer->Commands().Commands(), object.GetCachedGlobalTranslation()};
    }
    static ::testing::AssertionResult SameRecords(const Recorded& a, const Recorded& b)
    {
        if (a.vertices.size() != b.vertices.size() || a.commands.size() != b.commands.size())
            return ::testing::AssertionFailure() << a.vertices.size() << " vertices and " << a.commands.size()
                                                 << " commands against " << b.vertices.size() << " and "
                                                 << b.commands.size();
        for (size_t i = 0; i < a.vertices.size(); ++i) {
            if (!SameBits(a.vertices[i], b.vertices[i]))
                return ::testing::AssertionFailure() << "vertex " << i << " at " << a.vertices[i].x << ";"
                                                     << a.vertices[i].y << " against " << b.vertices[i].x << ";"
                                                     << b.vertices[i].y;
        }
        for (size_t i = 0; i < a.commands.size(); ++i) {
            const RenderCommand& x = a.commands[i];
            const RenderCommand& y = b.commands[i];
            if (x.type != y.type || x.argument != y.argument || x.second != y.second)
                return ::testing::AssertionFailure() << "command " << i << " differs";
        }
        if (!SameBits(a.globalTranslation, b.globalTranslation))
            return ::testing::AssertionFailure() << "kept global translation differs";
        return ::testing::AssertionSuccess();
    }

    std::filesystem::path root;
    std::unique_ptr<ResourceManager> manager;
    std::unique_ptr<GraphicsContextScope> context;
    std::vector<std::unique_ptr<Object>> objects;
    Matrix3 outer = Matrix3::Rotation(0.2f) * Matrix3::Translation(7.0f, 3.0f);
};

// One row of a table of changes, each applied in turn to every object a test compares.
struct ObjectChange {
    const char* name;
    std::function<void(Object&)> apply;
};

// Two objects alike but for the order of their slots, which takes the second through its slots one
// by one (it shows the same, having one graphic). Each change goes to both; after each, both draw.
TEST_F(ObjectAnimationDraw, TheShortWayDrawsAsTheSlotsWould)
{
    Object& quick = *MakeAnimated();
    Object& slotted = *MakeAnimated();
    ASSERT_TRUE(slotted.SetGraphicSlotPosition(0, 1));
    ASSERT_TRUE(slotted.SetGraphicSlotPosition(1, 0));
    Object& parent = *MakeAnimated();
    parent.SetPosition({-4.0f, 9.0f});
    parent.SetAlpha(0.8f);
    ASSERT_NE(ListOf(quick).GetAnimation(0)->Frames[0].AcquireImage()->GetTexture(), nullptr);

    float alpha = 1.0f;
    const ObjectChange changes[] = {
        {"nothing changes", [](Object&) {}},
        {"moved, turned and scaled",
            [](Object& o) {
                o.SetPosition({-3.5f, 30.25f});
                o.SetRotation(-1.1f);
                o.SetScale({2.0f, 0.75f});
            }},
        {"half transparent", [](Object& o) { o.SetAlpha(0.5f); }},
        {"drawn at a lower opacity", [&](Object&) { alpha = 0.25f; }},
        {"tinted and added", [](Object& o) {
             o.SetBlendingColor(Color{0.5f, 0.25f, 1.0f, 0.75f});
             o.SetBlendingMode(2);
         }},
        {"the list drawn elsewhere in between",
            [](Object& o) {
                PushTransform(Matrix3::Translation(-9.0f, 4.0f));
                ListOf(o).Draw(DrawingModifications{}, 1.0f, Color::White(), kBlendAlpha);
                PopTransform();
            }},
        {"the next frame", [](Object& o) { ListOf(o).GetAnimation(0)->AnimationProgress = 1.5f; }},
        {"advanced by an update", [](Object& o) { o.Update(0.08); }},
        {"scrolled", [](Object& o) { o.SetUVOffset({1.5f, -0.5f}); }},
        {"scrolled and clipped", [](Object& o) {
             o.SetClipBounds(Rect{10.0f, 5.0f, 24.0f, 20.0f});
             o.SetClip(true);
         }},
        {"unscrolled and unclipped", [](Object& o) {
             o.SetUVOffset({});
             o.SetClip(false);
         }},
        {"under a parent object", [&](Object& o) { ASSERT_TRUE(o.SetParentObject(&parent)); }},
        {"the parent moves", [&](Object&) { parent.SetPosition({6.0f, -1.0f}); }},
        {"fading out", [](Object& o) {
             o.Activate();
             o.Hide();
             o.Update(0.01);
         }},
        {"drawn somewhere else", [&](Object&) { outer = Matrix3::Translation(-12.0f, 40.0f); }},
        {"invisible", [&](Object&) { alpha = 0.0f; }},
        {"visible again, no animation current", [&](Object& o) {
             alpha = 1.0f;
             ListOf(o).SetCurrentAnimationIndex(-1);
         }},
        {"an empty slot", [](Object& o) { o.SetGraphic(GraphicTypes::AnimationList, nullptr); }},
    };
    for (const ObjectChange& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply(quick);
        change.apply(slotted);
        const Recorded a = Draw(quick, alpha);
        const Recorded b = Draw(slotted, alpha);
        EXPECT_TRUE(SameRecords(a, b));
        EXPECT_TRUE(SameRecords(Draw(quick, alpha), a)) << "drawn again";
    }
}

// A frame at its owner's origin is drawn under the owner's matrix as it is, without its placement
// composed. A frame whose placement differs in its bits but not in its matrix (a pivot without a
// turn or a scale does nothing) still composes: the two must land on the same points, whatever the
// object's placement and the transform it is drawn under, on the short way and through the slots.
TEST_F(ObjectAnimationDraw, AFrameAtItsOwnersOriginDrawsWhereComposingPutsIt)
{
    struct Placement {
        const char* name;
        std::function<void(Object&)> apply;
        Matrix3 outer;
    };
    const Placement placements[] = {
        {"where the fixture puts it", [](Object&) {}, Matrix3::Rotation(0.2f) * Matrix3::Translation(7.0f, 3.0f)},
        {"at the origin, unturned", [](Object& o) {
             o.SetPosition({});
             o.SetRotation(0.0f);
         }, Matrix3()},
        {"mirrored and far away", [](Object& o) {
             o.SetScale({-1.0f, 2.0f});
             o.SetPosition({-1000.5f, 2e5f});
         }, Matrix3::Scale(0.5f, 0.5f)},
        {"turned a half turn", [](Object& o) { o.SetRotation(3.14159265f); }, Matrix3::Translation(-3.0f, 0.0f)},
    };
    for (const Placement& placement : placements) {
        SCOPED_TRACE(placement.name);
        for (bool throughSlots : {false, true}) {
            SCOPED_TRACE(throughSlots ? "through the slots" : "the short way");
            Object& plain = *MakeAnimated();
            Object& pivoted = *MakeAnimated();
            for (Object* object : {&plain, &pivoted}) {
                placement.apply(*object);
                for (Frame& frame : ListOf(*object).GetAnimation(0)->Frames)
                    frame.Transformation = Transformation{};
                if (throughSlots) {
                    ASSERT_TRUE(object->SetGraphicSlotPosition(0, 1));
                    ASSERT_TRUE(object->SetGraphicSlotPosition(1, 0));
                }
            }
            for (Frame& frame : ListOf(pivoted).GetAnimation(0)->Frames)
                frame.Transformation.Pivot = {3.0f, -4.0f};
            outer = placement.outer;
            const Recorded a = Draw(plain, 0.75f);
            const Recorded b = Draw(pivoted, 0.75f);
            ASSERT_EQ(a.vertices.size(), 4u);
            ASSERT_EQ(b.vertices.size(), 4u);
            for (size_t i = 0; i < 4; ++i) {
                // Equal as numbers: the sign of a zero may differ between the two.
                EXPECT_EQ(a.vertices[i].x, b.vertices[i].x) << "vertex " << i;
                EXPECT_EQ(a.vertices[i].y, b.vertices[i].y) << "vertex " << i;
                EXPECT_TRUE(SameBits(a.vertices[i].u, b.vertices[i].u) && SameBits(a.vertices[i].a, b.vertices[i].a));
            }
        }
    }
}

// The short way keeps the list's current animation from one call to the next. Every change that can
// move or replace it must be seen by the next update and draw: each is applied to the object and to
// a twin whose update and draw go through the slots (an empty list fills another slot), and the two
// must advance and draw alike. A kept pointer into a vector that moved is also caught by the
// address sanitizer.
TEST_F(ObjectAnimationDraw, EveryChangeOfTheListIsSeenByTheNextUpdateAndDraw)
{
    Object& quick = *MakeAnimated();
    Object& twin = *MakeAnimated();
    ASSERT_TRUE(twin.SetGraphic(GraphicTypes::Video, std::make_unique<AnimationList>()));
    const auto addRun = [](AnimationList& list) {
        Animation run;
        run.Name = Symbol::Intern("run");
        run.AnimationSpeed = 20.0f;
        run.Frames.resize(3);
        for (size_t i = 0; i < run.Frames.size(); ++i) {
            run.Frames[i].Size = {4.0f, 4.0f};
            run.Frames[i].SourceImageFile = "spot.png";
            run.Frames[i].Transformation.Translation = {float(i), -float(i)};
        }
        list.AddAnimation(std::move(run));
        list.LoadGraphics(ResourceLoadRequestType::Synchronous);
    };
    const auto reread = [](const Graphic& graphic) { return GraphicsTest::Read(GraphicsTest::Saved(graphic)); };
    // Lists made before the object keeps anything: putting one in makes no list and changes none.
    std::unique_ptr<Graphic> spares[2] = {NewList(), NewList()};
    for (auto& spare : spares)
        static_cast<AnimationList&>(*spare).GetAnimation(0)->AnimationProgress = 1.5f;
    const ObjectChange changes[] = {
        {"nothing changes", [](Object&) {}},
        {"a list made earlier put in its place",
            [&](Object& o) {
                ASSERT_TRUE(o.SetGraphic(GraphicTypes::AnimationList, std::move(spares[&o == &quick ? 0 : 1])));
            }},
        {"another animation added", [&](Object& o) { addRun(ListOf(o)); }},
        {"chosen by name", [](Object& o) { ASSERT_TRUE(ListOf(o).SetCurrentAnimation("run")); }},
        {"chosen by number", [](Object& o) { ASSERT_TRUE(ListOf(o).SetCurrentAnimationIndex(0)); }},
        {"animations added until the vector moves",
            [&](Object& o) {
                for (int i = 0; i < 40; ++i)
                    addRun(ListOf(o));
            }},
        {"its end moves the selection on",
            [](Object& o) {
                Animation* current = ListOf(o).GetCurrentAnimation();
                current->OnEnd = OnEndAnim::GoToNextAnimation;
                current->AnimationProgress = 1.95f;
            }},
        {"its end moves the selection back",
            [](Object& o) {
                Animation* current = ListOf(o).GetCurrentAnimation();
                current->OnEnd = OnEndAnim::GoToPrevAnimation;
                current->AnimationProgress = 2.9f;
            }},
        {"none chosen", [](Object& o) { ASSERT_TRUE(ListOf(o).SetCurrentAnimationIndex(-1)); }},
        {"chosen again", [](Object& o) { ASSERT_TRUE(ListOf(o).SetCurrentAnimationIndex(2)); }},
        {"the list replaced", [](Object& o) { ASSERT_TRUE(o.SetGraphic(GraphicTypes::AnimationList, NewList())); }},
        {"the list read back from its record",
            [&](Object& o) {
                ListOf(o).GetAnimation(0)->AnimationProgress = 1.25f;
                ASSERT_TRUE(o.SetGraphic(GraphicTypes::AnimationList, reread(ListOf(o))));
                ListOf(o).LoadGraphics(ResourceLoadRequestType::Synchronous);
            }},
        {"the slot emptied", [](Object& o) { ASSERT_TRUE(o.SetGraphic(GraphicTypes::AnimationList, nullptr)); }},
        {"a list put back", [](Object& o) { ASSERT_TRUE(o.SetGraphic(GraphicTypes::AnimationList, NewList())); }},
        {"another graphic beside it",
            [](Object& o) { ASSERT_TRUE(o.SetGraphic(GraphicTypes::Label, NewList())); }},
        {"alone again", [](Object& o) { ASSERT_TRUE(o.SetGraphic(GraphicTypes::Label, nullptr)); }},
        {"a selection chosen after it was kept", [](Object& o) { ASSERT_TRUE(ListOf(o).SetCurrentAnimationIndex(-1)); }},
    };
    for (const ObjectChange& change : changes) {
        SCOPED_TRACE(change.name);
        // Kept before the change by an update and a draw of each.
        quick.Update(0.01);
        twin.Update(0.01);
        EXPECT_TRUE(SameRecords(Draw(quick, 1.0f), Draw(twin, 1.0f)));
        change.apply(quick);
        change.apply(twin);
        quick.Update(0.05);
        twin.Update(0.05);
        AnimationList* a = static_cast<AnimationList*>(quick.GetGraphic(GraphicTypes::AnimationList));
        AnimationList* b = static_cast<AnimationList*>(twin.GetGraphic(GraphicTypes::AnimationList));
        ASSERT_EQ(a == nullptr, b == nullptr);
        if (a != nullptr) {
            ASSERT_EQ(a->GetCurrentAnimationIndex(), b->GetCurrentAnimationIndex());
            for (size_t i = 0; i < a->GetAnimationCount(); ++i)
                EXPECT_TRUE(SameBits(a->GetAnimation(i)->AnimationProgress, b->GetAnimation(i)->AnimationProgress))
                    << "animation " << i;
        }
        EXPECT_TRUE(SameRecords(Draw(quick, 1.0f), Draw(twin, 1.0f)));
    }
}

// An object that had nothing to do beyond its graphics skips, from its next update on, the checks of
// everything else. Each change that gives it something else to do must be seen by the very next
// update and draw. Every row starts from three new objects that have updated and drawn once: the
// quick one and a twin that gets the change, the twin holding a handler of an event that never comes
// so that it never skips a check, and a third that gets no change. The next frame must be the same
// for the quick one and the twin (the draw, the animation, where it is, the scripts that ran), and
// differ from the third's, so that the row shows its change at all.
TEST_F(ObjectAnimationDraw, EachChangeThatGivesAnObjectMoreToDoIsSeenByItsNextUpdateAndDraw)
{
    lua_State* state = MainLuaHost().State();
    const char* counted = "return function(self) runs[self] = (runs[self] or 0) + 1 end";
    const auto runs = [&](Object& object) {
        lua_getglobal(state, "runs");
        lua_pushlightuserdata(state, &object);
        lua_gettable(state, -2);
        const double count = lua_tonumber(state, -1);
        lua_settop(state, 0);
        return count;
    };
    const auto sequence = [&](Object& o, int firstPointType) {
        Sequence walk;
        walk.Name = Symbol::Intern("walk");
        walk.Owner = &o;
        SequencePoint point;
        point.Type = firstPointType;
        point.Arg0 = Property(0.01);
        point.Code = CompileScriptCode(counted);
        walk.Points.push_back(point);
        walk.Points.push_back(point);
        o.MutableSequences().push_back(std::move(walk));
    };

    Object& parent = *MakeAnimated();
    parent.SetPosition({-4.0f, 9.0f});
    Object& handlerSource = *MakeAnimated();
    ASSERT_TRUE(handlerSource.AddEventHandler("Update", counted));
    Object classObject;
    ASSERT_TRUE(classObject.AddEventHandler("BeginDraw", counted));
    Scene window;
    window.SetSize({64.0f, 64.0f});
    window.SetActive(true);
    window.AddObject(NewAnimated());
    Scene docks;
    Object fire;
    GiveSparks(fire);

    struct Row {
        const char* name;
        std::function<void(Object&)> prepare; // for all three, before their first frame
        std::function<void(Object&)> change;
    };
    const auto none = [](Object&) {};
    const Row rows[] = {
        {"paused", none, [](Object& o) { o.SetPause(ObjectPause::PauseGraphics); }},
        {"frozen", none, [](Object& o) { o.SetPause(ObjectPause::PauseFreeze); }},
        {"an effect started", none,
            [](Object& o) {
                ASSERT_TRUE(o.EnsureEffect("Shake", "shake"));
                o.SetEffectParam("shake", "Horizontal offset", Property(6.0));
                o.SetEffectParam("shake", "Horizontal time", Property(0.2));
                o.StartEffect("shake");
            }},
        {"a sequence started", [&](Object& o) { sequence(o, TimeEvents::Time); },
            [](Object& o) { o.StartSequence("walk"); }},
        {"a running sequence made current", [&](Object& o) { sequence(o, TimeEvents::Pause); },
            [](Object& o) {
                o.MutableSequences()[0].Points[0].Type = TimeEvents::Time;
                o.MutableSequences()[0].Start();
                o.SetCurrentSequence(0);
            }},
        {"hidden", none, [](Object& o) { o.SetShown(false); }},
        {"fading out", [](Object& o) { o.Activate(); }, [](Object& o) { o.Hide(); }},
        {"docked", [&](Object& o) { o.SetParentScene(&docks); },
            [](Object& o) { o.SetDocking(ObjectDocking::Left | ObjectDocking::Top); }},
        {"under a parent object", none, [&](Object& o) { ASSERT_TRUE(o.SetParentObject(&parent)); }},
        {"a window onto a scene", [](Object& o) { o.SetSize({64.0f, 64.0f}); },
            [&](Object& o) { ASSERT_TRUE(o.SetWindowedScene(&window)); }},
        {"its slots in another order",
            [](Object& o) { ASSERT_TRUE(o.SetGraphic(GraphicTypes::Label, NewList())); },
            [](Object& o) {
                ASSERT_TRUE(o.SetGraphicSlotPosition(0, GraphicTypes::Label));
                ASSERT_TRUE(o.SetGraphicSlotPosition(1, GraphicTypes::AnimationList));
            }},
        {"an Update handler added", none, [&](Object& o) { ASSERT_TRUE(o.AddEventHandler("Update", counted)); }},
        {"a BeginDraw handler added", none,
            [&](Object& o) { ASSERT_TRUE(o.AddEventHandler("BeginDraw", counted)); }},
        {"a handler put in its list", none,
            [&](Object& o) { o.MutableEventHandlers().push_back(handlerSource.GetEventHandlers()[0]); }},
        {"a class with a handler", none, [&](Object& o) { ASSERT_TRUE(o.SetClass(&classObject)); }},
        {"its record read with a pause", none,
            [](Object& o) {
                Serializer in;
                ASSERT_TRUE(in.BeginReadText("<object name=\"o\"><Pause>2</></>"));
                o.Deserialize(in);
            }},
        {"particles emitted into it", none,
            [&](Object& o) {
                SeedRandom(7); // the same particles for both
                fire.EmitParticlesTo("jet", &o, {1.0f, 1.0f}, 2);
            }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Counted by address, which the objects of the rows before may have had.
        ASSERT_EQ(luaL_dostring(state, "runs = {}"), 0);
        const std::unique_ptr<Object> made[3] = {NewAnimated(), NewAnimated(), NewAnimated()};
        Object& quick = *made[0];
        Object& twin = *made[1];
        Object& unchanged = *made[2];
        ASSERT_TRUE(twin.AddEventHandler("NeverSent", "return function() end"));
        for (Object* object : {&quick, &twin, &unchanged}) {
            row.prepare(*object);
            object->Update(0.05);
            Draw(*object, 1.0f);
        }
        row.change(quick);
        row.change(twin);
        struct Frame {
            Recorded drawn;
            float progress;
            Point position;
            double runs;
        };
        const auto next = [&](Object& o) {
            o.Update(0.05);
            const Recorded drawn = Draw(o, 1.0f);
            return Frame{drawn, ListOf(o).GetAnimation(0)->AnimationProgress, o.GetPosition(), runs(o)};
        };
        // Two frames: an effect or a sequence may show nothing in the first.
        bool shows = false;
        for (int frame = 0; frame < 2; ++frame) {
            SCOPED_TRACE(frame == 0 ? "the next frame" : "the one after");
            const Frame a = next(quick);
            const Frame b = next(twin);
            const Frame c = next(unchanged);
            EXPECT_TRUE(SameRecords(a.drawn, b.drawn));
            EXPECT_TRUE(SameBits(a.progress, b.progress));
            EXPECT_TRUE(SameBits(a.position, b.position));
            EXPECT_EQ(a.runs, b.runs);
            shows = shows || !(SameRecords(a.drawn, c.drawn) && SameBits(a.progress, c.progress) &&
                                 SameBits(a.position, c.position) && a.runs == c.runs);
        }
        EXPECT_TRUE(shows) << "the change shows nothing";
    }
}

// What the short way leaves out is still there for the objects that have it.
TEST_F(ObjectAnimationDraw, OtherPartsOfTheObjectStillDraw)
{
    Object& object = *MakeAnimated();
    const Recorded alone = Draw(object, 1.0f);
    ASSERT_EQ(alone.vertices.size(), 4u);

    // A graphic in another slot is drawn after the list, and before it when the slots say so.
    Object& twice = *MakeAnimated();
    ASSERT_TRUE(twice.SetGraphic(GraphicTypes::Video, NewList()));
    ListOf(twice).GetAnimation(0)->AnimationProgress = 1.0f;
    const Recorded both = Draw(twice, 1.0f);
    ASSERT_EQ(both.vertices.size(), 8u);
    EXPECT_TRUE(SameBits(both.vertices[4], alone.vertices[0])) << "the other slot's list shows its first frame";
    EXPECT_FALSE(SameBits(both.vertices[0], alone.vertices[0])) << "the own list shows its second frame";
    ASSERT_TRUE(twice.SetGraphicSlotPosition(0, GraphicTypes::Video));
    ASSERT_TRUE(twice.SetGraphicSlotPosition(3, GraphicTypes::AnimationList));
    const Recorded turned = Draw(twice, 1.0f);
    ASSERT_EQ(turned.vertices.size(), 8u);
    EXPECT_TRUE(SameBits(turned.vertices[0], alone.vertices[0]));

    // Slots in an order that leaves the list's out: nothing is drawn.
    Object& left = *MakeAnimated();
    ASSERT_TRUE(left.SetGraphicSlotPosition(0, GraphicTypes::Label));
    EXPECT_TRUE(Draw(left, 1.0f).vertices.empty());

    // "BeginDraw" and "EndDraw" run, once each, around the list's drawing.
    Object& handled = *MakeAnimated();
    ASSERT_TRUE(handled.AddEventHandler("BeginDraw", "return function(self) began = (began or 0) + 1 end"));
    ASSERT_TRUE(handled.AddEventHandler("EndDraw", "return function(self) ended = (ended or 0) + 1 end"));
    EXPECT_TRUE(SameRecords(Draw(handled, 1.0f), alone));
    lua_State* state = MainLuaHost().State();
    lua_getglobal(state, "began");
    lua_getglobal(state, "ended");
    EXPECT_EQ(lua_tonumber(state, -2), 1.0);
    EXPECT_EQ(lua_tonumber(state, -1), 1.0);
    lua_settop(state, 0);

    // A scene in a window is drawn before the list.
    Scene shownWindow;
    shownWindow.SetSize({64.0f, 64.0f});
    shownWindow.SetActive(true);
    shownWindow.AddObject(NewAnimated());
    Object& windowing = *MakeAnimated();
    windowing.SetSize({64.0f, 64.0f});
    ASSERT_TRUE(windowing.SetWindowedScene(&shownWindow));
    const Recorded windowed = Draw(windowing, 1.0f);
    ASSERT_EQ(windowed.vertices.size(), 8u);
    EXPECT_TRUE(SameBits(windowed.vertices[4], alone.vertices[0]));

    // Particles another object's emitter put in the object's own pool are drawn after the list.
    Object fire;
    GiveSparks(fire);
    Object& sparkling = *MakeAnimated();
    fire.EmitParticlesTo("jet", &sparkling, {1.0f, 1.0f}, 2);
    ASSERT_EQ(sparkling.GetParticles().GetLiveCount(), 2u);
    const Recorded withSparks = Draw(sparkling, 1.0f);
    ASSERT_EQ(withSparks.vertices.size(), 12u);
    EXPECT_TRUE(SameBits(withSparks.vertices[0], alone.vertices[0]));
}

// The update of an object whose list is not its only graphic reaches the others too.
TEST_F(ObjectAnimationDraw, EveryGraphicIsUpdated)
{
    Object& object = *MakeAnimated();
    ASSERT_TRUE(object.SetGraphic(GraphicTypes::Video, NewList()));
    auto& other = *static_cast<AnimationList*>(object.GetGraphic(GraphicTypes::Video));
    object.Update(0.05);
    EXPECT_EQ(ListOf(object).GetAnimation(0)->AnimationProgress, 0.5f);
    EXPECT_EQ(other.GetAnimation(0)->AnimationProgress, 0.5f);
}

} // namespace
} // namespace QOR
