#include "AllocationCount.h"
#include "Foundation/Image/ImageDecoderTestFiles.h"
#include "Foundation/Lua/LuaHost.h"
#include "Foundation/Math/TransformStack.h"
#include "Foundation/Renderer/Renderer.h"
#include "Graphics/AnimationList.h"
#include "Graphics/GraphicsContext.h"
#include "Objects/HitShape.h"
#include "Objects/Object.h"
#include "Objects/Scene.h"
#include "Objects/SpriteGraphic.h"
#include "Resources/ImageResource.h"
#include "Resources/ResourceManager.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace QOR {
namespace {

constexpr int kObjects = 1000;
using Bench::kSprite;
using Bench::Placement;
using Bench::SpriteGraphic;

float Turn(int i)
{
    return (i % 3 == 0) ? 0.0f : float(i % 360) * 0.0174533f;
}

// Update and draw of 1,000 objects with one sprite each, beside the same sprites recorded straight
// through the renderer (the limit), frame by frame in turn. Recording only: neither touches GL.
void ObjectsUpdateAndDraw(benchmark::State& state)
{
    Renderer renderer;
    Renderer* previous = TheRenderer;
    TheRenderer = &renderer;
    Texture texture;
    texture.width = texture.height = texture.glWidth = texture.glHeight = 64.0f;
    texture.fullWidth = texture.fullHeight = 64.0f;
    texture.channels = 4;
    CreateMainLuaState(); // handler lookups happen as in a game; these objects have none

    Scene scene;
    scene.SetActive(true);
    for (int i = 0; i < kObjects; ++i) {
        auto object = std::make_unique<Object>();
        object->SetPosition(Placement(i));
        object->SetRotation(Turn(i));
        object->SetPivot({16.0f, 16.0f});
        object->SetAlpha(0.9f);
        object->SetGraphic(GraphicTypes::AnimationList, std::make_unique<SpriteGraphic>(&texture));
        scene.AddObject(std::move(object))->Activate();
    }
    auto engineFrame = [&] {
        renderer.BeginFrame();
        InitTransformStack();
        for (const auto& object : scene.GetObjects())
            object->Update(1.0 / 60.0);
        for (const auto& object : scene.GetObjects())
            object->Draw(1.0f);
    };
    auto plainFrame = [&] {
        renderer.BeginFrame();
        const Color white = Color::White();
        for (int i = 0; i < kObjects; ++i)
            renderer.DrawSprite(&texture, Placement(i), Point{0, 0}, Point{kSprite, kSprite}, 0.9f, Turn(i), white,
                Point{16, 16}, Point{1, 1}, kBlendAlpha);
    };
    engineFrame(); // warm-up: lists and queues reach their working sizes
    plainFrame();

    double engineSeconds = 0.0;
    double plainSeconds = 0.0;
    uint64_t allocations = 0;
    Bench::CountAllocations counting; // both halves pay for the counting alike
    for (auto _ : state) {
        const uint64_t before = Bench::CppAllocations();
        auto start = std::chrono::steady_clock::now();
        engineFrame();
        auto middle = std::chrono::steady_clock::now();
        allocations += Bench::CppAllocations() - before;
        plainFrame();
        auto end = std::chrono::steady_clock::now();
        engineSeconds += std::chrono::duration<double>(middle - start).count();
        plainSeconds += std::chrono::duration<double>(end - middle).count();
        benchmark::DoNotOptimize(renderer.Commands().Vertices().data());
    }
    const double frames = double(state.iterations());
    state.counters["engine_ns_per_object"] = engineSeconds * 1e9 / (frames * kObjects);
    state.counters["plain_ns_per_object"] = plainSeconds * 1e9 / (frames * kObjects);
    state.counters["ratio"] = plainSeconds > 0.0 ? engineSeconds / plainSeconds : 0.0;
    state.counters["engine_allocs_per_frame"] = double(allocations) / frames;
    CloseMainLuaHost();
    TheRenderer = previous;
}
BENCHMARK(ObjectsUpdateAndDraw)->Unit(benchmark::kMicrosecond);

// The same with the engine's own animations: each object's animation list plays one animation of
// four frames of a 64 x 64 picture that the resource manager loaded. Needs a display for the
// picture's texture (run under xvfb-run); recording only, like the other.
void ObjectsWithAnimationsUpdateAndDraw(benchmark::State& state)
{
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("qor-bench-objects-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(folder);
    ImageTestFiles::Bytes pixels(64 * 64 * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 7);
    ImageTestFiles::WriteFile(folder + "/sprite.png", ImageTestFiles::EncodePng(64, 64, PNG_FORMAT_RGBA, pixels));

    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no display: run under xvfb-run");
        std::filesystem::remove_all(folder);
        return;
    }
    {
        auto renderer = std::make_unique<Renderer>();
        renderer->settings.loadingImagePath.clear();
        RendererParams params;
        params.designWidth = params.windowWidth = 1024;
        params.designHeight = params.windowHeight = 768;
        params.minVisibleRect[2] = 1024.0f;
        params.minVisibleRect[3] = 768.0f;
        params.title = "QOR object benchmark";
        renderer->Init(params);
        Renderer* previous = TheRenderer;
        TheRenderer = renderer.get();
        if (!renderer->HasWindow()) {
            state.SkipWithError("no window: run under xvfb-run");
        } else {
            SDL_GL_SetSwapInterval(0);
            auto manager = std::make_unique<ResourceManager>();
            manager->SetDataRoot(folder + "/");
            {
                GraphicsContextScope context(GraphicsContext{manager.get(), nullptr});
                CreateMainLuaState();
                Scene scene;
                scene.SetActive(true);
                for (int i = 0; i < kObjects; ++i) {
                    auto list = std::make_unique<AnimationList>();
                    Animation walk;
                    walk.Name = Symbol::Intern("walk");
                    walk.AnimationSpeed = 10.0f;
                    walk.Frames.resize(4);
                    for (Frame& frame : walk.Frames) {
                        frame.Size = {kSprite, kSprite};
                        frame.SourceImageFile = "sprite.png";
                    }
                    list->AddAnimation(std::move(walk));
                    list->SetCurrentAnimationIndex(0);
                    auto object = std::make_unique<Object>();
                    object->SetPosition(Placement(i));
                    object->SetRotation(Turn(i));
                    object->SetPivot({16.0f, 16.0f});
                    object->SetAlpha(0.9f);
                    object->SetGraphic(GraphicTypes::AnimationList, std::move(list));
                    Object* added = scene.AddObject(std::move(object));
                    added->Activate();
                    added->LoadGraphics(ResourceLoadRequestType::Synchronous);
                }
                renderer->ProcessTextureCommands();
                ResourceRef picture = manager->GetImage("sprite.png");
                Texture* texture = static_cast<Resource::Image*>(picture.Get())->GetTexture();
                if (texture == nullptr) {
                    state.SkipWithError("the picture did not load");
                } else {
                    auto engineFrame = [&] {
                        renderer->BeginFrame();
                        InitTransformStack();
                        for (const auto& object : scene.GetObjects())
                            object->Update(1.0 / 60.0);
                        for (const auto& object : scene.GetObjects())
                            object->Draw(1.0f);
                    };
                    // The plain side plays the same animation: each sprite keeps its own clock,
                    // advances it at the animation's speed, wraps it at the end of the four frames
                    // (counting the ends, where the game queues "AnimationEnd") and draws the source
                    // rectangle of the frame it shows. All four frames show the same picture in the
                    // game; here they are the four quarters of the picture, as a sheet would have
                    // them, so that the frame picked decides what is drawn.
                    constexpr float kSpeed = 10.0f;
                    constexpr int kFrames = 4;
                    const Point frameSources[kFrames] = {
                        {0.0f, 0.0f}, {kSprite, 0.0f}, {0.0f, kSprite}, {kSprite, kSprite}};
                    std::vector<float> clocks(size_t(kObjects), 0.0f);
                    uint64_t plainEnds = 0;
                    auto plainFrame = [&] {
                        renderer->BeginFrame();
                        const Color white = Color::White();
                        for (int i = 0; i < kObjects; ++i) {
                            float& clock = clocks[size_t(i)];
                            clock = float(double(kSpeed) * (1.0 / 60.0) + double(clock));
                            if (clock >= float(kFrames)) {
                                clock = float(std::fmod(double(clock), double(kFrames)));
                                ++plainEnds;
                            }
                            const Point source = frameSources[size_t(clock) % kFrames];
                            renderer->DrawSprite(texture, Placement(i), source, Point{kSprite, kSprite}, 0.9f,
                                Turn(i), white, Point{16, 16}, Point{1, 1}, kBlendAlpha);
                        }
                    };
                    // Warm-up over a whole animation cycle: each object's first "AnimationEnd" gives
                    // its event queue its room, once.
                    for (int frame = 0; frame < 60; ++frame)
                        engineFrame();
                    plainFrame();
                    double engineSeconds = 0.0;
                    double plainSeconds = 0.0;
                    uint64_t allocations = 0;
                    Bench::CountAllocations counting; // both halves pay for the counting alike
                    for (auto _ : state) {
                        const uint64_t before = Bench::CppAllocations();
                        auto start = std::chrono::steady_clock::now();
                        engineFrame();
                        auto middle = std::chrono::steady_clock::now();
                        allocations += Bench::CppAllocations() - before;
                        plainFrame();
                        auto end = std::chrono::steady_clock::now();
                        engineSeconds += std::chrono::duration<double>(middle - start).count();
                        plainSeconds += std::chrono::duration<double>(end - middle).count();
                        benchmark::DoNotOptimize(renderer->Commands().Vertices().data());
                    }
                    const double frames = double(state.iterations());
                    state.counters["engine_ns_per_object"] = engineSeconds * 1e9 / (frames * kObjects);
                    state.counters["plain_ns_per_object"] = plainSeconds * 1e9 / (frames * kObjects);
                    state.counters["ratio"] = plainSeconds > 0.0 ? engineSeconds / plainSeconds : 0.0;
                    state.counters["engine_allocs_per_frame"] = double(allocations) / frames;
                    benchmark::DoNotOptimize(plainEnds);
                }
                renderer->BeginFrame();
                CloseMainLuaHost();
            }
            manager.reset();
        }
        TheRenderer = previous;
        renderer.reset();
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    std::filesystem::remove_all(folder);
}
BENCHMARK(ObjectsWithAnimationsUpdateAndDraw)->Unit(benchmark::kMicrosecond);

// Hit tests per second for each shape kind, beside the same test written out by hand (the matrix
// inverted, the point mapped, the shape's inequality).
Polygon Star()
{
    Polygon star;
    for (int i = 0; i < 16; ++i) {
        const float radius = (i % 2) ? 40.0f : 100.0f;
        const float angle = float(i) * 0.392699f;
        star.points.push_back({100.0f + radius * std::cos(angle), 100.0f + radius * std::sin(angle)});
    }
    return star;
}

void ObjectIsInside(benchmark::State& state)
{
    const int shape = int(state.range(0));
    Object object;
    object.SetSize({200.0f, 200.0f});
    object.SetShapeType(shape);
    object.SetPickingType(PickingType::Object);
    object.SetPosition({300.0f, 200.0f});
    object.SetRotation(0.3f);
    object.SetScale({1.5f, 1.5f});
    const Polygon star = Star();
    object.SetShape(star);
    const Matrix3 scene = Matrix3::Translation(10.0f, 20.0f);
    std::vector<Point> points;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x)
            points.push_back({200.0f + float(x) * 12.0f, 150.0f + float(y) * 12.0f});
    }
    auto plain = [&](Point p) {
        const Matrix3 m = object.GetTransformation().GetMatrix() * scene;
        const Point l = m.Inverse().TransformPoint(p);
        switch (shape) {
        case ObjectShape::Rectangle:
            return l.x >= 0.0f && l.x < 200.0f && l.y >= 0.0f && l.y < 200.0f;
        case ObjectShape::Ellipse: {
            const float dx = l.x - 100.0f, dy = l.y - 100.0f;
            return dx * dx / 10000.0f + dy * dy / 10000.0f <= 1.0f;
        }
        default:
            return PointInPolygon(star, l);
        }
    };
    int mismatches = 0;
    for (const Point& p : points)
        mismatches += object.IsInside(scene, false, p.x, p.y) != plain(p);
    double engineSeconds = 0.0;
    double plainSeconds = 0.0;
    int engineHits = 0;
    int plainHits = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (const Point& p : points)
            engineHits += object.IsInside(scene, true, p.x, p.y);
        auto middle = std::chrono::steady_clock::now();
        for (const Point& p : points)
            plainHits += plain(p);
        auto end = std::chrono::steady_clock::now();
        engineSeconds += std::chrono::duration<double>(middle - start).count();
        plainSeconds += std::chrono::duration<double>(end - middle).count();
    }
    benchmark::DoNotOptimize(engineHits);
    benchmark::DoNotOptimize(plainHits);
    const double tests = double(state.iterations()) * double(points.size());
    state.counters["engine_tests_per_s"] = engineSeconds > 0.0 ? tests / engineSeconds : 0.0;
    state.counters["plain_tests_per_s"] = plainSeconds > 0.0 ? tests / plainSeconds : 0.0;
    state.counters["ratio"] = plainSeconds > 0.0 ? engineSeconds / plainSeconds : 0.0;
    state.counters["mismatches"] = mismatches;
}
BENCHMARK(ObjectIsInside)->Arg(ObjectShape::Rectangle)->Arg(ObjectShape::Ellipse)->Arg(ObjectShape::Polygon);

} // namespace
} // namespace QOR
