// 10,000 live particles advanced, renewed and drawn each frame through a particle system and its
// pool, beside a plain program drawing the same quads with the renderer's GL in the same run.
#include "AllocationCount.h"
#include "Foundation/Math/TransformStack.h"
#include "Foundation/Renderer/Renderer.h"
#include "Foundation/Renderer/Texture.h"
#include "Graphics/GLBenchWorld.h"
#include "Graphics/GraphicsContext.h"
#include "Graphics/ParticlePool.h"
#include "Graphics/ParticleSystem.h"
#include "Objects/Object.h"
#include "Objects/Scene.h"
#include "Resources/ResourceManager.h"

#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace QOR {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kParticles = 10000;
constexpr int kPictures = 4;
constexpr int kWindowWidth = 1024;
constexpr int kWindowHeight = 768;
constexpr double kFrame = 1.0 / 60.0;
constexpr float kLife = 2.0f;

double Seconds(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double>(end - start).count();
}

std::string PictureName(int index)
{
    std::string name = "p";
    name += std::to_string(index);
    name += ".png";
    return name;
}

// A window, a resource manager over a folder of the run's own with four 32 x 32 pictures, and a scene
// whose full-screen object emits into the scene's pool through two particle types of two frames each.
struct ParticleWorld : Bench::GLBenchWorld {
    std::unique_ptr<Scene> scene;
    Object* source = nullptr;
    ParticleSystem* system = nullptr;

    bool Open()
    {
        MakeFolder("qor-particle-bench");
        for (int i = 0; i < kPictures; ++i)
            if (!Bench::WritePng(folder / PictureName(i), 32, uint8_t(i * 60)))
                return false;
        if (!OpenWindow(kWindowWidth, kWindowHeight, "QOR particle benchmark"))
            return false;
        // The plain loop binds each recorded texture as a flat one: the pictures keep textures of
        // their own, so that both sides draw from the same textures.
        renderer->settings.sharedPictureLargestSide = 0;

        scene = std::make_unique<Scene>();
        scene->SetName("Sky");
        auto object = std::make_unique<Object>();
        object->SetName("Snow");
        object->SetSize({float(kWindowWidth), float(kWindowHeight)});
        source = scene->AddObject(std::move(object));
        auto owned = std::make_unique<ParticleSystem>();
        system = owned.get();
        source->SetGraphic(GraphicTypes::ParticlesList, std::move(owned));
        for (int t = 0; t < 2; ++t) {
            ParticleType type;
            type.Name = Symbol::Intern(t == 0 ? "flake" : "spark");
            type.InitialLife = kLife;
            type.LifeTimeVariation = 0.0f;
            type.InitialSize = 0.5f;
            type.SizeVariation = 0.25f;
            type.GrowthFactor = 1.1f;
            type.InitialRotationSpeed = 1.0f;
            type.RotationVariation = 3.0f;
            type.SpeedX = 40.0f;
            type.SpeedY = 60.0f;
            type.InitialAcceleration = {0.0f, 20.0f};
            type.FadeInTime = 0.25f;
            type.FadeOutTime = 0.5f;
            type.EndColor = {0.2f, 0.4f, 1.0f, 0.0f};
            type.Animation.AnimationSpeed = 3.0f;
            for (int f = 0; f < 2; ++f) {
                Frame frame;
                frame.Size = {32.0f, 32.0f};
                frame.SourceImageFile = PictureName(t * 2 + f);
                type.Animation.Frames.push_back(std::move(frame));
            }
            system->AddParticleType(type);
            ParticleEmitter emitter;
            emitter.Name = type.Name;
            emitter.SetParticleType(source, type.Name.c_str());
            emitter.Target = scene.get();
            emitter.ShapeSourceObject = source;
            emitter.Running = true;
            // Together the emitters keep kParticles alive: each particle lives kLife seconds.
            emitter.SecondsPerParticle = 2.0 * kLife / kParticles;
            system->AddEmitter(emitter);
        }
        system->LoadGraphics(ResourceLoadRequestType::Synchronous);
        return system->IsLoaded();
    }

    // One frame of the particles' own work: emission, the pool's update, and its drawing recorded.
    void UpdateAndRecord()
    {
        renderer->BeginFrame();
        system->Update(*source, kFrame);
        scene->UpdateParticles(kFrame);
        scene->DrawParticles(Point{}, 1.0f);
    }
};

using Bench::PlainFrameSeconds;

void ParticleFrame(benchmark::State& state)
{
    ParticleWorld world;
    if (!world.Open()) {
        state.SkipWithError("no display for a GL window");
        return;
    }
    Renderer& renderer = *world.renderer;
    // Fill the pool to its steady state: a whole life of emission.
    for (int frame = 0; frame < int(kLife / kFrame) + 10; ++frame)
        world.UpdateAndRecord();
    const size_t live = world.scene->GetParticles().GetLiveCount();

    // The plain loop's arrays: one frame's quads, grouped by their texture.
    std::vector<Texture*> textures;
    std::vector<std::vector<Vertex>> byTexture;
    size_t engineVertices = 0;
    {
        world.UpdateAndRecord();
        const std::vector<Vertex>& vertices = renderer.Commands().Vertices();
        engineVertices = vertices.size();
        Texture* bound = nullptr;
        for (const RenderCommand& command : renderer.Commands().Commands()) {
            if (command.type == kCommandBindTexture) {
                bound = command.TextureArgument();
                if (std::find(textures.begin(), textures.end(), bound) == textures.end()) {
                    textures.push_back(bound);
                    byTexture.emplace_back();
                }
            } else if (command.type == kCommandDrawQuads) {
                const size_t t = size_t(std::find(textures.begin(), textures.end(), bound) - textures.begin());
                byTexture[t].insert(byTexture[t].end(), vertices.begin() + long(command.argument),
                    vertices.begin() + long(command.argument + command.second));
            }
        }
        renderer.Render();
        glFinish();
    }

    double recordSeconds = 0.0;
    double engineSeconds = 0.0;
    double plainSeconds = 0.0;
    uint64_t allocations = 0;
    const Bench::CountAllocations counting;
    for (auto _ : state) {
        const uint64_t allocationsBefore = Bench::CppAllocations();
        const auto start = Clock::now();
        world.UpdateAndRecord();
        const auto recorded = Clock::now();
        allocations += Bench::CppAllocations() - allocationsBefore;
        renderer.Render();
        glFinish();
        const auto end = Clock::now();
        recordSeconds += Seconds(start, recorded);
        engineSeconds += Seconds(start, end);
        plainSeconds += PlainFrameSeconds(byTexture, textures);
    }
    const double frames = double(state.iterations());
    const double particles = double(world.scene->GetParticles().GetLiveCount());
    state.counters["live_particles"] = particles;
    state.counters["live_at_start"] = double(live);
    state.counters["engine_ms"] = engineSeconds * 1000.0 / frames;
    state.counters["plain_ms"] = plainSeconds * 1000.0 / frames;
    // Both sides draw the same quads: a difference shows here.
    state.counters["engine_vertices"] = double(engineVertices);
    state.counters["plain_vertices"] = double(Bench::PlainVertexCount(byTexture));
    state.counters["ns_per_particle"] = engineSeconds * 1e9 / (frames * particles);
    // The particles' own share: emission, update and recording, before the GL runs the frame.
    state.counters["update_and_record_ns_per_particle"] = recordSeconds * 1e9 / (frames * particles);
    state.counters["cpp_allocs_per_frame"] = double(allocations) / frames;
    state.counters["ratio_to_plain"] = plainSeconds > 0.0 ? engineSeconds / plainSeconds : 0.0;
}
BENCHMARK(ParticleFrame)->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace
} // namespace QOR
