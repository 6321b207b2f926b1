#include "GameText/TextTestSupport.h"
#include "Graphics/ParticlePool.h"
#include "Graphics/ParticleSystem.h"
#include "Graphics/Video.h"
#include "Objects/Object.h"
#include "Objects/Scene.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace QOR {
namespace {

// An object "Hall/Fire" with a particle system of one type "spark" and one emitter "jet".
class ObjectParticles : public ::testing::Test {
protected:
    void SetUp() override
    {
        hall.SetName("Hall");
        auto object = std::make_unique<Object>();
        object->SetName("Fire");
        object->SetSize({10.0f, 10.0f});
        fire = hall.AddObject(std::move(object));
        auto owned = std::make_unique<ParticleSystem>();
        system = owned.get();
        fire->SetGraphic(GraphicTypes::ParticlesList, std::move(owned));
        ParticleType spark;
        spark.Name = Symbol::Intern("spark");
        spark.InitialLife = 5.0f;
        system->AddParticleType(spark);
        ParticleEmitter jet;
        jet.Name = Symbol::Intern("jet");
        system->AddEmitter(jet);
        fire->ClearDirty();
    }

    Scene hall;
    Object* fire = nullptr;
    ParticleSystem* system = nullptr;
};

TEST_F(ObjectParticles, OrdersReachTheNamedEmitterAndType)
{
    EXPECT_TRUE(fire->HasParticleType("spark"));
    EXPECT_FALSE(fire->HasParticleType("smoke"));

    fire->SetEmitterParticleType("jet", fire, "spark");
    fire->SetEmitterTarget("jet", &hall, fire);
    fire->SetEmitterRunning("jet", true);
    fire->SetEmitterPPS("jet", 20.0);
    EXPECT_TRUE(fire->IsDirty());
    const ParticleEmitter& jet = system->GetEmitters()[0];
    EXPECT_EQ(jet.Target.Get(), &hall);
    EXPECT_EQ(jet.ShapeSourceObject.Get(), fire);
    EXPECT_TRUE(jet.Running);
    EXPECT_DOUBLE_EQ(jet.SecondsPerParticle, 0.05);

    // The object's update runs the emitters, then advances its own pool; the scene's pool got these.
    fire->Update(0.1);
    EXPECT_EQ(hall.GetParticles().GetLiveCount(), 2u);

    fire->ClearDirty();
    fire->EmitParticles("jet", 3);
    fire->EmitParticlesTo("jet", fire, {4.0f, 5.0f}, 2);
    EXPECT_FALSE(fire->IsDirty());
    EXPECT_EQ(hall.GetParticles().GetLiveCount(), 5u);
    ASSERT_EQ(fire->GetParticles().GetLiveCount(), 2u);
    EXPECT_FLOAT_EQ(fire->GetParticles().GetSlot(1).x, 4.0f);
    EXPECT_FLOAT_EQ(fire->GetParticles().GetSlot(1).y, 5.0f);

    fire->SetParticleTypeParamNumber("spark", "SpeedX", 7.0f);
    fire->SetParticleTypeParamPoint("spark", "InitialAcceleration", 1.0f, 2.0f);
    fire->SetParticleTypeParamColor("spark", "StartColor", {0.5f, 0.5f, 0.5f, 1.0f});
    const ParticleType& spark = *system->GetParticleType(0);
    EXPECT_FLOAT_EQ(spark.SpeedX, 7.0f);
    EXPECT_EQ(spark.InitialAcceleration, (Point{1.0f, 2.0f}));
    EXPECT_EQ(spark.StartColor, (Color{0.5f, 0.5f, 0.5f, 1.0f}));
    EXPECT_TRUE(fire->IsDirty());

    // Deactivation in a scene that cleans particles empties the object's pool.
    fire->Activate();
    fire->Deactivate();
    EXPECT_EQ(fire->GetParticles().GetLiveCount(), 0u);
}

TEST_F(ObjectParticles, MissingEmittersAndTypesAreFatalAndWithoutASystemNothingHappens)
{
    GraphicsTest::RecordReports reports;
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* report;
    } cases[] = {
        {"running", [&] { fire->SetEmitterRunning("none", true); }, "Emitter `none` not present in [Hall/Fire]"},
        {"target", [&] { fire->SetEmitterTarget("none", &hall, fire); }, "Emitter `none` not present in [Hall/Fire]"},
        {"rate", [&] { fire->SetEmitterPPS("none", 1.0); }, "Emitter `none` not present"},
        {"burst", [&] { fire->EmitParticles("none", 1); }, "Emitter `none` not present"},
        {"type", [&] { fire->SetParticleTypeParamNumber("smoke", "SpeedX", 1.0f); },
            "Type `smoke` not present in [Hall/Fire]"},
        {"colour", [&] { fire->SetParticleTypeParamColor("smoke", "EndColor", {}); }, "Type `smoke` not present"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.Clear();
        fire->ClearDirty();
        c.call();
        EXPECT_EQ(reports.Errors(), 1u);
        EXPECT_TRUE(reports.Saw(c.report));
        EXPECT_FALSE(fire->IsDirty());
    }
    fire->SetGraphic(GraphicTypes::ParticlesList, nullptr);
    reports.Clear();
    for (const Case& c : cases)
        c.call();
    EXPECT_FALSE(fire->HasParticleType("spark"));
    EXPECT_EQ(reports.Count(), 0u);
}

TEST(ObjectVideo, ParametersMakeTheVideoAndOrdersReachIt)
{
    Object screen;
    // Before the parameters there is no video: the orders do nothing.
    screen.PlayVideo();
    screen.SetVideoLooped(true);
    EXPECT_EQ(screen.GetGraphic(GraphicTypes::Video), nullptr);

    screen.ClearDirty();
    screen.SetVideoParams("intro.ogv", true);
    auto* video = dynamic_cast<Video*>(screen.GetGraphic(GraphicTypes::Video));
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(video->GetPreload());
    EXPECT_EQ(video->GetClipRef().GetPath(), "intro.ogv");
    // A second call keeps the graphic and takes the new parameters.
    screen.SetVideoParams("outro.ogv", false);
    EXPECT_EQ(screen.GetGraphic(GraphicTypes::Video), video);
    EXPECT_FALSE(video->GetPreload());

    screen.SetVideoLooped(true);
    EXPECT_TRUE(video->IsLooped());
    screen.PlayVideo();
    EXPECT_TRUE(video->IsPlaying());
    screen.StopVideo();
    EXPECT_FALSE(video->IsPlaying());
    EXPECT_FALSE(screen.IsDirty());
}

} // namespace
} // namespace QOR
