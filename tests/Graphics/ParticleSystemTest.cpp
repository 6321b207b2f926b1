#include "Graphics/ParticleSystem.h"

#include "Foundation/Config/CVars.h"
#include "Foundation/Files/FileSystemTestSupport.h"
#include "Foundation/Math/Random.h"
#include "Foundation/Math/TransformStack.h"
#include "Foundation/Renderer/RendererTestSupport.h"
#include "Foundation/Serialization/Serializer.h"
#include "GameText/TextTestSupport.h"
#include "Graphics/GraphicsContext.h"
#include "Graphics/ParticlePool.h"
#include "Objects/Object.h"
#include "Objects/ObjectRegistry.h"
#include "Objects/Scene.h"
#include "Resources/ResourceManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <unistd.h>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace QOR {
namespace {

// The engine's uniform number as particles draw it: two draws of 0..32767.
double NextUnit()
{
    const double a = Random();
    const double b = Random();
    return a / 32768.0 + b / 32768.0 / 32768.0;
}

std::vector<const Particle*> Live(const ParticlePool& pool)
{
    std::vector<const Particle*> live;
    for (size_t i = 0; i < pool.GetSlotCount(); ++i) {
        if (pool.GetSlot(i).type)
            live.push_back(&pool.GetSlot(i));
    }
    return live;
}

// A scene "Hall/" with a shape object "Hall/Fire" (200 x 100 at (50, 20)) whose particle system
// holds one type "spark" and one emitter "jet" that emits into the scene. Both are registered under
// their paths, so saved emitters find them again.
class Particles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ObjectRegistry::Clear();
        hall = std::make_unique<Scene>();
        hall->SetName("Hall");
        ObjectRegistry::Register(hall->GetPath(), hall.get());
        fire = AddObject("Fire");
        fire->SetSize({200.0f, 100.0f});
        fire->SetPosition({50.0f, 20.0f});
        auto owned = std::make_unique<ParticleSystem>();
        system = owned.get();
        fire->SetGraphic(GraphicTypes::ParticlesList, std::move(owned));
        ParticleType spark;
        spark.Name = Symbol::Intern("spark");
        spark.InitialLife = 1.0f;
        type = &system->AddParticleType(spark);
        ParticleEmitter jet;
        jet.Name = Symbol::Intern("jet");
        jet.SetParticleType(fire, "spark");
        jet.Target = hall.get();
        jet.ShapeSourceObject = fire;
        jet.Running = true;
        jet.SecondsPerParticle = 0.1;
        emitter = &system->AddEmitter(jet);
        savedArea = cvScaledPPSArea.Get();
    }
    void TearDown() override
    {
        cvScaledPPSArea.Set(savedArea);
        hall.reset();
        ObjectRegistry::Clear();
    }
    Object* AddObject(const char* name)
    {
        auto object = std::make_unique<Object>();
        object->SetName(name);
        Object* added = hall->AddObject(std::move(object));
        ObjectRegistry::Register(added->GetPath(), added);
        return added;
    }
    const ParticlePool& Pool() { return hall->GetParticles(); }

    std::unique_ptr<Scene> hall;
    Object* fire = nullptr;
    ParticleSystem* system = nullptr;
    ParticleType* type = nullptr;
    ParticleEmitter* emitter = nullptr;
    double savedArea = 10000.0;
};

TEST_F(Particles, EmissionSpendsAccumulatedTimeInIntervalsAndPreAgesEachParticle)
{
    // PPS 10: a frame of 0.25 s emits two and keeps 0.05 s; the second is one interval older.
    system->Update(*fire, 0.25);
    std::vector<const Particle*> live = Live(Pool());
    ASSERT_EQ(live.size(), 2u);
    EXPECT_NEAR(emitter->TimeAccumulator, 0.05, 1e-9);
    EXPECT_FLOAT_EQ(live[0]->age, 0.0f);
    EXPECT_FLOAT_EQ(live[1]->age, 0.1f);
    // A little over the next 0.05 s makes the third.
    system->Update(*fire, 0.06);
    EXPECT_EQ(Pool().GetLiveCount(), 3u);

    // Emission stops in an update once the pre-age reaches the type's life; the rest waits.
    ParticlePool& pool = hall->MutableParticles();
    pool.Clear();
    emitter->TimeAccumulator = 0.0;
    type->InitialLife = 0.15f;
    system->Update(*fire, 0.5);
    live = Live(Pool());
    ASSERT_EQ(live.size(), 2u);
    EXPECT_FLOAT_EQ(live[1]->age, 0.1f);
    // Not running: nothing.
    pool.Clear();
    emitter->Running = false;
    system->Update(*fire, 1.0);
    EXPECT_EQ(Pool().GetLiveCount(), 0u);
}

TEST_F(Particles, AStalledFrameEmitsABoundedBurstAndKeepsABoundedBacklog)
{
    type->InitialLife = 1000.0f;
    emitter->SecondsPerParticle = 0.000001; // a saved emitter without a rate
    system->Update(*fire, 1000.0);
    EXPECT_EQ(Pool().GetLiveCount(), size_t(ParticleSystem::kMaxParticlesPerUpdate));
    EXPECT_LE(emitter->TimeAccumulator, 1000.0 + 0.000001);
    // A type of no life emits one per update, and the rest of a long frame does not pile up.
    hall->MutableParticles().Clear();
    emitter->TimeAccumulator = 0.0;
    emitter->SecondsPerParticle = 0.1;
    type->InitialLife = 0.0f;
    for (int i = 0; i < 5; ++i)
        system->Update(*fire, 100.0);
    EXPECT_EQ(Pool().GetLiveCount(), 5u);
    EXPECT_LE(emitter->TimeAccumulator, 0.1 + 1e-9);
}

TEST_F(Particles, RatesThatMeanNothingEmitNothing)
{
    GraphicsTest::RecordReports reports;
    const double cases[] = {0.0, -5.0, std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), std::nan("")};
    for (double pps : cases) {
        SCOPED_TRACE(pps);
        reports.Clear();
        emitter->SetPPS(pps);
        EXPECT_TRUE(reports.Saw("Emitter `jet` set to")) << pps;
        system->Update(*fire, 1.0);
        system->Update(*fire, 1.0);
        EXPECT_EQ(Pool().GetLiveCount(), 0u);
    }
    reports.Clear();
    emitter->SetPPS(4.0);
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_DOUBLE_EQ(emitter->SecondsPerParticle, 0.25);
    // A scaled rate over a shape of no area is no rate either.
    emitter->ScaledPPS = true;
    fire->SetSize({0.0f, 100.0f});
    system->Update(*fire, 1.0);
    EXPECT_EQ(Pool().GetLiveCount(), 0u);
}

TEST_F(Particles, AScaledRateFollowsTheShapesArea)
{
    cvScaledPPSArea.Set(10000.0);
    emitter->ScaledPPS = true;
    emitter->SecondsPerParticle = 1.0;
    type->InitialLife = 10.0f;
    // A 200 x 100 rectangle halves the interval.
    system->Update(*fire, 1.0);
    EXPECT_EQ(Pool().GetLiveCount(), 2u);
    EXPECT_NEAR(emitter->TimeAccumulator, 0.0, 1e-9);
    // The ellipse of the same box has a quarter pi of it.
    fire->SetShapeType(ObjectShape::Ellipse);
    system->Update(*fire, 1.0);
    EXPECT_EQ(Pool().GetLiveCount(), 3u);
    EXPECT_NEAR(emitter->TimeAccumulator, 1.0 - 10000.0 / (200.0 * 100.0 * std::numbers::pi / 4.0), 1e-6);
}

TEST_F(Particles, NewParticlesFollowTheTypeWithTheEnginesGenerator)
{
    type->InitialLife = 2.0f;
    type->LifeTimeVariation = 0.5f;
    type->InitialRotation = 1.0f;
    type->RotationVariation = 0.25f;
    type->InitialRotationSpeed = 3.0f;
    type->InitialSize = 2.0f;
    type->SizeVariation = 0.5f;
    type->InitialAcceleration = {0.0f, 9.0f};
    type->SpeedX = 10.0f;
    type->SpeedY = 20.0f;
    type->MinAngle = 0.5f;
    type->MaxAngle = 1.5f;
    for (unsigned seed : {1u, 99u, 2024u}) {
        SCOPED_TRACE(seed);
        SeedRandom(seed);
        const double life = 2.0 + (2.0 * NextUnit() - 1.0) * 0.5;
        const double rotation = 1.0 + (2.0 * NextUnit() - 1.0) * 0.25;
        const double size = 2.0 + (2.0 * NextUnit() - 1.0) * 0.5;
        const double angle = 0.5 + NextUnit() * 1.0;
        // The shape's random point comes after, and a scene target adds the shape's position.
        const double px = NextUnit() * 200.0 + 50.0;
        const double py = NextUnit() * 100.0 + 20.0;
        SeedRandom(seed);
        hall->MutableParticles().Clear();
        ASSERT_TRUE(emitter->EmitOne(0.0));
        const Particle& p = Pool().GetSlot(0);
        EXPECT_EQ(p.type, type);
        EXPECT_FLOAT_EQ(p.life, float(life));
        EXPECT_FLOAT_EQ(p.rotation, float(rotation));
        EXPECT_FLOAT_EQ(p.rotationSpeed, 3.0f);
        EXPECT_FLOAT_EQ(p.size, float(size));
        EXPECT_FLOAT_EQ(p.vx, float(10.0 * std::sin(angle)));
        EXPECT_FLOAT_EQ(p.vy, float(-20.0 * std::cos(angle)));
        EXPECT_FLOAT_EQ(p.ax, 0.0f);
        EXPECT_FLOAT_EQ(p.ay, 9.0f);
        EXPECT_FLOAT_EQ(p.x, float(px));
        EXPECT_FLOAT_EQ(p.y, float(py));
        EXPECT_FLOAT_EQ(p.age, 0.0f);
    }
}

TEST_F(Particles, DirectionsStartUpAndTurnClockwise)
{
    struct Case {
        float angle;
        float vx, vy;
    } cases[] = {{0.0f, 0.0f, -3.0f}, {float(std::numbers::pi / 2), 2.0f, 0.0f}, {float(std::numbers::pi), 0.0f, 3.0f}};
    type->SpeedX = 2.0f;
    type->SpeedY = 3.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        type->MinAngle = type->MaxAngle = c.angle;
        Particle p;
        type->InitParticle(p);
        EXPECT_NEAR(p.vx, c.vx, 1e-6f);
        EXPECT_NEAR(p.vy, c.vy, 1e-6f);
    }
    // Exactly up for the angle 0.
    type->MinAngle = type->MaxAngle = 0.0f;
    Particle p;
    type->InitParticle(p);
    EXPECT_EQ(p.vx, 0.0f);
    EXPECT_EQ(p.vy, -3.0f);
}

TEST_F(Particles, TheirTargetMovesThemByFixedStepsUntilTheirLifeIsOver)
{
    type->GrowthFactor = 4.0f;
    emitter->EmitTo(hall.get(), 1, 10.0f, 20.0f);
    ParticlePool& pool = hall->MutableParticles();
    Particle& particle = const_cast<Particle&>(pool.GetSlot(0));
    particle.vx = 1.0f;
    particle.vy = -2.0f;
    particle.ax = 0.5f;
    particle.ay = 4.0f;
    particle.rotationSpeed = 2.0f;
    particle.size = 1.0f;
    particle.life = 1.0f;
    // Step by step: velocity first, then the position with the new velocity.
    double x = 10.0, y = 20.0, vx = 1.0, vy = -2.0, rotation = particle.rotation, size = 1.0;
    for (int step = 1; step <= 4; ++step) {
        pool.Update(0.25);
        if (step == 4) {
            // Age 0.75 + 0.25 equals the life exactly: it lives through this update.
            ASSERT_EQ(pool.GetLiveCount(), 1u);
        }
        vx += 0.5 * 0.25;
        vy += 4.0 * 0.25;
        x += vx * 0.25;
        y += vy * 0.25;
        rotation += 2.0 * 0.25;
        size *= std::pow(4.0, 0.25);
        EXPECT_FLOAT_EQ(particle.age, 0.25f * float(step));
        EXPECT_NEAR(particle.x, x, 1e-5);
        EXPECT_NEAR(particle.y, y, 1e-5);
        EXPECT_NEAR(particle.rotation, rotation, 1e-5);
        EXPECT_NEAR(particle.size, size, 1e-5);
    }
    // One more step passes the life: the slot is freed and the next particle takes it.
    pool.Update(0.01);
    EXPECT_EQ(pool.GetLiveCount(), 0u);
    EXPECT_EQ(pool.GetFreeCount(), 1u);
    emitter->EmitTo(hall.get(), 1, 0.0f, 0.0f);
    EXPECT_EQ(pool.GetSlotCount(), 1u);
    EXPECT_EQ(pool.GetLiveCount(), 1u);
}

TEST_F(Particles, ALifeThatIsNotANumberEndsTheParticle)
{
    type->InitialLife = std::nanf("");
    emitter->EmitTo(hall.get(), 3, 0.0f, 0.0f);
    hall->MutableParticles().Update(0.0);
    EXPECT_EQ(Pool().GetLiveCount(), 0u);
}

TEST_F(Particles, APoolStopsTakingParticlesAtItsLimit)
{
    // A burst as large as a script can ask for ends at the pool's limit with one warning, and the
    // later bursts and the rate's emission into the full pool are refused quietly.
    const int huge = std::numeric_limits<int>::max();
    const std::string reports = FileTests::CaptureReports([&] {
        emitter->EmitTo(hall.get(), huge, 1.0f, 1.0f);
        emitter->Emit(huge);
        system->Update(*fire, 1.0);
    });
    EXPECT_EQ(Pool().GetLiveCount(), ParticlePool::kMaxParticles);
    EXPECT_EQ(Pool().GetSlotCount(), ParticlePool::kMaxParticles);
    size_t warnings = 0;
    for (size_t at = reports.find("as many as it can"); at != std::string::npos;
         at = reports.find("as many as it can", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 1u) << reports;

    // Once particles die, their slots take new ones.
    hall->MutableParticles().Update(2.0);
    EXPECT_EQ(Pool().GetLiveCount(), 0u);
    emitter->Emit(3);
    EXPECT_EQ(Pool().GetLiveCount(), 3u);
    EXPECT_EQ(Pool().GetSlotCount(), ParticlePool::kMaxParticles);
}

TEST_F(Particles, DestroyingTheSystemTakesItsParticlesOutOfEveryPool)
{
    Object* other = AddObject("Other");
    emitter->EmitTo(hall.get(), 3, 1.0f, 1.0f);
    emitter->EmitTo(other, 2, 1.0f, 1.0f);
    // A second system's particles in the same pools stay.
    auto secondOwned = std::make_unique<ParticleSystem>();
    ParticleSystem* second = secondOwned.get();
    other->SetGraphic(GraphicTypes::ParticlesList, std::move(secondOwned));
    ParticleType smoke;
    smoke.Name = Symbol::Intern("smoke");
    smoke.InitialLife = 5.0f;
    second->AddParticleType(smoke);
    ParticleEmitter puff;
    puff.SetParticleType(other, "smoke");
    second->AddEmitter(puff).EmitTo(hall.get(), 1, 0.0f, 0.0f);
    ASSERT_EQ(Pool().GetLiveCount(), 4u);

    fire->SetGraphic(GraphicTypes::ParticlesList, nullptr);
    EXPECT_EQ(Pool().GetLiveCount(), 1u);
    EXPECT_EQ(other->GetParticles().GetLiveCount(), 0u);
    // The pools go on as usual: nothing points at the types that went.
    hall->UpdateParticles(0.1);
    hall->DrawParticles({}, 1.0f);
    EXPECT_EQ(Pool().GetLiveCount(), 1u);
    EXPECT_STREQ(Pool().GetSlot(3).type->Name.c_str(), "smoke");
    // The freed slots are reused first.
    second->MutableEmitters()[0].EmitTo(hall.get(), 1, 0.0f, 0.0f);
    EXPECT_EQ(Pool().GetSlotCount(), 4u);
    EXPECT_NE(Pool().GetSlot(0).type, nullptr);
}

TEST_F(Particles, ReadingNewTypesTakesTheOldTypesParticlesOut)
{
    emitter->EmitTo(hall.get(), 2, 1.0f, 1.0f);
    Serializer in;
    ASSERT_TRUE(in.BeginReadText("<graphic type=\"ParticleSystem\"><Picking>2</><ParticleSystem><Emitters></>"
                                 "<Types><elements count=\"1\"><e><ParticleType><Name><![CDATA[ember]]></></></></></>"
                                 "</></>"));
    system->Load(in);
    in.End();
    EXPECT_EQ(Pool().GetLiveCount(), 0u);
    EXPECT_TRUE(system->GetEmitters().empty());
    ASSERT_EQ(system->GetParticleTypeCount(), 1u);
    EXPECT_STREQ(system->GetParticleType(0)->Name.c_str(), "ember");
}

TEST_F(Particles, ATargetOrShapeThatDiedStopsTheEmitterQuietly)
{
    auto target = std::make_unique<Object>();
    auto shape = std::make_unique<Object>();
    shape->SetSize({10.0f, 10.0f});
    emitter->Target = target.get();
    emitter->ShapeSourceObject = shape.get();
    system->Update(*fire, 0.1);
    EXPECT_EQ(target->GetParticles().GetLiveCount(), 1u);
    // Neither is owned by the emitter: each may die whenever a script runs.
    shape.reset();
    system->Update(*fire, 0.5);
    emitter->Emit(3);
    EXPECT_EQ(target->GetParticles().GetLiveCount(), 1u);
    emitter->ShapeSourceObject = fire;
    target.reset();
    system->Update(*fire, 0.5);
    emitter->Emit(3);
    EXPECT_EQ(Pool().GetLiveCount(), 0u);
    // The unspent time stays bounded meanwhile.
    for (int i = 0; i < 10; ++i)
        system->Update(*fire, 10.0);
    EXPECT_LE(emitter->TimeAccumulator, 1.0 + 0.1 + 1e-9);
    // A new target brings it back.
    emitter->Target = hall.get();
    system->Update(*fire, 0.1);
    EXPECT_GT(Pool().GetLiveCount(), 0u);
}

TEST_F(Particles, AnObjectTargetKeepsParticlesInItsOwnSpace)
{
    emitter->Target = fire;
    SeedRandom(5);
    emitter->Emit(1);
    const Particle inside = fire->GetParticles().GetSlot(0);
    EXPECT_LT(inside.x, 200.0f);
    EXPECT_LT(inside.y, 100.0f);
    // Drawn outside the object's placement, they are born where the shape is on the scene, with
    // its parent object's translation too.
    Object* parent = AddObject("Parent");
    parent->SetPosition({1000.0f, 2000.0f});
    fire->SetParentObject(parent);
    fire->SetTransformParticles(false);
    SeedRandom(5);
    emitter->Emit(1);
    const Particle outside = fire->GetParticles().GetSlot(1);
    EXPECT_FLOAT_EQ(outside.x, inside.x + 1050.0f);
    EXPECT_FLOAT_EQ(outside.y, inside.y + 2020.0f);
}

TEST_F(Particles, AnUnresolvableTypeIsFatal)
{
    GraphicsTest::RecordReports reports;
    emitter->SetParticleType(fire, "missing");
    system->Update(*fire, 0.1);
    EXPECT_TRUE(reports.Saw("GUDPointer is null (Hall/Fire ParticleType missing)"));
    EXPECT_EQ(Pool().GetLiveCount(), 0u);
    // The pointer is found through its object's particle system, by the interned name.
    emitter->SetParticleType(fire, "spark");
    EXPECT_EQ(emitter->ResolveType(), type);
    EXPECT_EQ(system->FindParticleType(Symbol::Intern("spark")), type);
    EXPECT_EQ(system->FindEmitter("jet"), emitter);
    EXPECT_EQ(system->FindEmitter("none"), nullptr);
}

TEST_F(Particles, ParametersAreSetByNameAndKind)
{
    GraphicsTest::RecordReports reports;
    type->SetNumberParameter("GrowthFactor", 3.0f);
    type->SetNumberParameter("MaxAngle", 1.0f);
    type->SetPointParameter("InitialAcceleration", 1.0f, 2.0f);
    type->SetColorParameter("EndColor", {0.1f, 0.2f, 0.3f, 0.4f});
    EXPECT_FLOAT_EQ(type->GrowthFactor, 3.0f);
    EXPECT_FLOAT_EQ(type->MaxAngle, 1.0f);
    EXPECT_EQ(type->InitialAcceleration, (Point{1.0f, 2.0f}));
    EXPECT_EQ(type->EndColor, (Color{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(type->StartColor, (Color{1.0f, 1.0f, 0.0f, 1.0f}));
    EXPECT_EQ(reports.Count(), 0u);

    struct Case {
        const char* name;
        std::function<void()> set;
        const char* report;
    } cases[] = {
        {"point by number", [&] { type->SetNumberParameter("InitialAcceleration", 1.0f); },
            "Particle type parameter types not matched for parameter InitialAcceleration"},
        {"colour by number", [&] { type->SetNumberParameter("StartColor", 1.0f); }, "not matched for parameter StartColor"},
        {"number by point", [&] { type->SetPointParameter("SpeedX", 1.0f, 1.0f); }, "not matched for parameter SpeedX"},
        {"number by colour", [&] { type->SetColorParameter("FadeInTime", {}); }, "not matched for parameter FadeInTime"},
        {"blending by number", [&] { type->SetNumberParameter("Blending", 7.0f); }, "not matched for parameter Blending"},
        {"blending by point", [&] { type->SetPointParameter("Blending", 7.0f, 0.0f); }, "not matched for parameter Blending"},
        {"unknown", [&] { type->SetNumberParameter("speedx", 1.0f); }, "No particle type parameter with name `speedx`"},
        {"unknown colour", [&] { type->SetColorParameter("Tint", {}); }, "No particle type parameter with name `Tint`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.Clear();
        c.set();
        EXPECT_EQ(reports.Errors(), 1u);
        EXPECT_TRUE(reports.Saw(c.report));
    }
    EXPECT_EQ(type->Blending, 1);
    EXPECT_FLOAT_EQ(type->SpeedX, 1.0f);
}

TEST_F(Particles, ActivationRestartsTheEmission)
{
    system->Update(*fire, 0.05);
    EXPECT_GT(emitter->TimeAccumulator, 0.0);
    system->OnActivate();
    EXPECT_EQ(emitter->TimeAccumulator, 0.0);
}

TEST_F(Particles, TheSavedRecordIsWrittenAndReadBack)
{
    ParticleEmitter second;
    second.Name = Symbol::Intern("idle");
    second.SecondsPerParticle = 0.5;
    second.ScaledPPS = true;
    system->AddEmitter(second);
    type->Animation.Name = Symbol::Intern("glow");
    type->Animation.AnimationSpeed = 12.0f;
    type->Animation.Frames.resize(1);
    type->Animation.Frames[0].Size = {8.0f, 8.0f};
    type->Animation.Frames[0].SourceImageFile = "spark.png";
    type->FadeOutTime = 0.25f;
    type->InitialAcceleration = {0.0f, 9.5f};
    type->EndColor = {0.0f, 0.5f, 1.0f, 0.0f};
    type->Blending = 7;

    Serializer out;
    out.BeginWriteToMemory();
    out.WriteGraphic(static_cast<const Graphic*>(system));
    const std::string text = out.Output();
    out.End();
    const std::string expected =
        "<graphic type=\"ParticleSystem\"><Picking>2</><ParticleSystem>"
        "<Emitters><elements count=\"2\">"
        "<e><ParticleEmitter><Name><![CDATA[jet]]></><Type><![CDATA[ParticleType:Hall/Fire?spark]]></>"
        "<Target><![CDATA[Hall/]]></><ShapeSourceObject><![CDATA[Hall/Fire]]></><Running>true</>"
        "<ScaledPPS>false</><PPS>10</></></>"
        "<e><ParticleEmitter><Name><![CDATA[idle]]></><Type><![CDATA[]]></><Target><![CDATA[]]></>"
        "<ShapeSourceObject><![CDATA[]]></><Running>false</><ScaledPPS>true</><PPS>2</></></>"
        "</></>"
        "<Types><elements count=\"1\"><e><ParticleType><Name><![CDATA[spark]]></>"
        "<Animation><Name><![CDATA[glow]]></><Started>true</><AnimationProgress>0</><AnimationSpeed>12</>"
        "<Frames><elements count=\"1\"><e><Frame><Size>8;8</><SourceImageFile><![CDATA[spark.png]]></>"
        "<Transformation><Translation>0;0</><Rotation>0</><Scale>1;1</><Pivot>0;0</></></></></></>"
        "<ExternalFrames><![CDATA[]]></><OnEnd>0</><AnimationEnded>false</></>"
        "<FadeOutTime>0.25</><FadeInTime>0</><GrowthFactor>1</><InitialSize>1</><InitialLife>1</>"
        "<InitialAcceleration>0;9.5</><InitialRotation>0</><InitialRotationSpeed>0</><LifeTimeVariation>0</>"
        "<RotationVariation>0</><SizeVariation>0</><SpeedX>1</><SpeedY>1</><MinAngle>0</><MaxAngle>6.28319</>"
        "<StartColor>1;1;0;1</><EndColor>0;0.5;1;0</><Blending>7</></></></></>"
        "</></>";
    EXPECT_EQ(text, expected);

    // Read back by the factory, as an object's record is read, it writes the same text.
    Serializer in;
    ASSERT_TRUE(in.BeginReadText(text));
    std::unique_ptr<Graphic> read;
    in.ReadGraphic(read);
    in.End();
    auto* copy = dynamic_cast<ParticleSystem*>(read.get());
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetEmitters().size(), 2u);
    EXPECT_EQ(copy->GetEmitters()[0].Target.Get(), hall.get());
    EXPECT_EQ(copy->GetEmitters()[0].ShapeSourceObject.Get(), fire);
    EXPECT_EQ(copy->GetEmitters()[1].Target.Get(), nullptr);
    out.BeginWriteToMemory();
    out.WriteGraphic(static_cast<const Graphic*>(copy));
    EXPECT_EQ(out.Output(), text);
    out.End();
}

TEST_F(Particles, ASavedEmitterWithoutARateRunsAtAMillionPerSecond)
{
    Serializer in;
    ASSERT_TRUE(in.BeginReadText("<graphic type=\"ParticleSystem\"><ParticleSystem><Emitters><elements count=\"1\">"
                                 "<e><ParticleEmitter><Name><![CDATA[a]]></><Target><![CDATA[Nowhere]]></></></>"
                                 "</></></></>"));
    std::unique_ptr<Graphic> read;
    in.ReadGraphic(read);
    in.End();
    auto* copy = dynamic_cast<ParticleSystem*>(read.get());
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetEmitters().size(), 1u);
    EXPECT_DOUBLE_EQ(copy->GetEmitters()[0].SecondsPerParticle, 0.000001);
    EXPECT_FALSE(copy->GetEmitters()[0].Target.IsSet());
    EXPECT_EQ(copy->Picking, PickingType::Frames);
    ParticleEmitter fresh;
    EXPECT_DOUBLE_EQ(fresh.SecondsPerParticle, 1.0);
}

// Drawing with a real renderer: each particle is its type's frame centred on it, grown, turned, faded
// and coloured by its age.
class ParticleDrawing : public RendererTest::RendererGL {
protected:
    void SetUp() override
    {
        Open(64, 64);
        folder = RendererTest::TempFolder("particles-" + std::to_string(::getpid()));
        ASSERT_TRUE(RendererTest::WritePng(folder / "spark.png", 8, 8, 4, std::vector<uint8_t>(8 * 8 * 4, 0xFF)));
        manager = std::make_unique<ResourceManager>();
        manager->SetDataRoot(folder.string() + "/");
        context = std::make_unique<GraphicsContextScope>(GraphicsContext{manager.get(), nullptr});
        spark.Name = Symbol::Intern("spark");
        spark.Animation.Frames.resize(2);
        for (Frame& frame : spark.Animation.Frames) {
            frame.Size = {8.0f, 8.0f};
            frame.SourceImageFile = "spark.png";
        }
        spark.Animation.AnimationSpeed = 2.0f;
        spark.StartColor = {1.0f, 0.0f, 0.0f, 1.0f};
        spark.EndColor = {0.0f, 0.0f, 1.0f, 0.5f};
        type = &system.AddParticleType(spark);
        system.LoadGraphics(ResourceLoadRequestType::Synchronous);
        ASSERT_TRUE(system.IsLoaded());
    }
    void TearDown() override
    {
        context.reset();
        manager.reset();
        RendererGL::TearDown();
    }
    Particle& Add(float x, float y, float age, float life)
    {
        Particle& p = *pool.AllocateParticle();
        type->InitParticle(p);
        p.x = x;
        p.y = y;
        p.age = age;
        p.life = life;
        p.size = 1.0f;
        p.rotation = 0.0f;
        return p;
    }
    // The quads recorded by one draw of the pool: four vertices each.
    std::vector<Vertex> DrawPool(Point offset = {}, float alpha = 1.0f)
    {
        renderer->BeginFrame();
        InitTransformStack();
        const size_t before = renderer->Commands().Vertices().size();
        pool.Draw(offset, alpha);
        std::vector<Vertex> drawn(renderer->Commands().Vertices().begin() + long(before),
            renderer->Commands().Vertices().end());
        renderer->EndFrame();
        return drawn;
    }

    std::filesystem::path folder;
    std::unique_ptr<ResourceManager> manager;
    std::unique_ptr<GraphicsContextScope> context;
    ParticleSystem system;
    ParticleType spark;
    ParticleType* type = nullptr;
    ParticlePool pool;
};

TEST_F(ParticleDrawing, EachParticleIsItsFrameCentredGrownFadedAndColouredByAge)
{
    struct Case {
        const char* name;
        float fadeIn, fadeOut, age, life;
        float alpha;    // the fade factor
        float progress; // age / life for the colour
    } cases[] = {
        {"plain", 0.0f, 0.0f, 0.5f, 2.0f, 1.0f, 0.25f},
        {"fading in", 1.0f, 0.0f, 0.25f, 2.0f, 0.25f, 0.125f},
        {"fading out", 0.0f, 1.0f, 1.5f, 2.0f, 0.5f, 0.75f},
        {"fade-out before fade-in", 1.0f, 1.0f, 0.5f, 1.0f, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pool.Clear();
        type->FadeInTime = c.fadeIn;
        type->FadeOutTime = c.fadeOut;
        Particle& p = Add(100.0f, 50.0f, c.age, c.life);
        p.size = 2.0f;
        const std::vector<Vertex> quad = DrawPool({}, 0.8f);
        ASSERT_EQ(quad.size(), 4u);
        // An 8 x 8 frame centred on (100, 50) and grown twice about its centre.
        EXPECT_FLOAT_EQ(quad[0].x, 92.0f);
        EXPECT_FLOAT_EQ(quad[0].y, 42.0f);
        EXPECT_FLOAT_EQ(quad[2].x, 108.0f);
        EXPECT_FLOAT_EQ(quad[2].y, 58.0f);
        EXPECT_NEAR(quad[0].r, 1.0f - c.progress, 1e-6f);
        EXPECT_NEAR(quad[0].g, 0.0f, 1e-6f);
        EXPECT_NEAR(quad[0].b, c.progress, 1e-6f);
        EXPECT_NEAR(quad[0].a, (1.0f - 0.5f * c.progress) * 0.8f * c.alpha, 1e-6f);
    }
}

TEST_F(ParticleDrawing, OffsetAndRotationPlaceTheFrame)
{
    Particle& p = Add(10.0f, 10.0f, 0.0f, 1.0f);
    p.rotation = float(std::numbers::pi / 2);
    const std::vector<Vertex> quad = DrawPool({5.0f, 7.0f});
    ASSERT_EQ(quad.size(), 4u);
    // A quarter turn about the frame's centre at (15, 17): the top-left corner goes to the top right.
    EXPECT_NEAR(quad[0].x, 19.0f, 1e-4f);
    EXPECT_NEAR(quad[0].y, 13.0f, 1e-4f);
}

TEST_F(ParticleDrawing, FramesFollowTheAgeAndAFramelessTypeDrawsNothing)
{
    // The second frame is a 4 x 4 picture, so that the quad's size tells the frames apart.
    ASSERT_TRUE(RendererTest::WritePng(folder / "ember.png", 4, 4, 4, std::vector<uint8_t>(4 * 4 * 4, 0xFF)));
    type->Animation.Frames[1].SourceImageFile = "ember.png";
    type->Animation.Frames[1].Size = {4.0f, 4.0f};
    type->Animation.Frames[1].image = ResourceRef();
    system.LoadGraphics(ResourceLoadRequestType::Synchronous);
    // Speed 2: the first frame for half a second, then the second, wrapping; a negative product wraps
    // as an unsigned number; one that is not a number, or endless, shows the first.
    struct Case {
        float speed, age;
        float width;
    } cases[] = {{2.0f, 0.4f, 8.0f}, {2.0f, 0.6f, 4.0f}, {2.0f, 1.1f, 8.0f}, {-2.0f, 0.6f, 4.0f},
        {-2.0f, 1.2f, 8.0f}, {std::nanf(""), 1.0f, 8.0f}, {std::numeric_limits<float>::infinity(), 1.0f, 8.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " x " << c.age);
        pool.Clear();
        type->Animation.AnimationSpeed = c.speed;
        Add(20.0f, 20.0f, c.age, 10.0f);
        const std::vector<Vertex> quad = DrawPool();
        ASSERT_EQ(quad.size(), 4u);
        EXPECT_FLOAT_EQ(quad[2].x - quad[0].x, c.width);
    }
    // A type without frames has no picture: its particles live on unseen.
    type->Animation.Frames.clear();
    pool.Clear();
    Add(1.0f, 1.0f, 0.5f, 1.0f);
    EXPECT_TRUE(DrawPool().empty());
    pool.Update(0.1);
    EXPECT_EQ(pool.GetLiveCount(), 1u);
}

} // namespace
} // namespace QOR
