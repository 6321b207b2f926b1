#include "Foundation/Renderer/BenchWindow.h"
#include "Foundation/Renderer/Renderer.h"

#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <ctime>
#include <cstdlib>
#include <memory>
#include <vector>

// Every heap allocation of the program, the GL driver's included, is counted here: the C library's
// own entry points stand behind these, so nothing else changes.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
}

namespace {
std::atomic<uint64_t> heapAllocations{0};
}

extern "C" void* malloc(size_t size)
{
    heapAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size)
{
    heapAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* block, size_t size)
{
    heapAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}

namespace QOR {
namespace {

constexpr int kSprites = 10000;
constexpr int kTextures = 4;
constexpr int kRun = 25; // sprites drawn in a row from one texture, as an object's frames would be
constexpr int kWindowWidth = 1024;
constexpr int kWindowHeight = 768;

struct BenchScene {
    std::unique_ptr<Renderer> renderer;
    Texture* textures[kTextures] = {};

    bool Open()
    {
        if (!Bench::OpenBenchWindow(renderer, kWindowWidth, kWindowHeight, "QOR renderer benchmark"))
            return false;
        std::vector<uint8_t> pixels(64 * 64 * 4);
        for (int t = 0; t < kTextures; ++t) {
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = uint8_t(i * 7 + size_t(t) * 50);
            textures[t] = renderer->CreateTexture(64, 64, 4);
            renderer->UpdateTexture(textures[t], 64, 64, pixels.data());
        }
        return true;
    }

    ~BenchScene()
    {
        if (renderer != nullptr) {
            renderer->BeginFrame();
            for (Texture* texture : textures)
                renderer->FreeTexture(texture);
            renderer.reset();
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    }

    static Point SpritePosition(int i)
    {
        return Point{float((i * 37) % (kWindowWidth - 32)), float((i * 53) % (kWindowHeight - 32))};
    }

    void Record(Renderer& target) const
    {
        const Color color{1.0f, 1.0f, 1.0f, 1.0f};
        for (int i = 0; i < kSprites; ++i) {
            const float rotation = (i % 3 == 0) ? 0.0f : float(i % 360) * 0.0174533f;
            target.DrawSprite(textures[(i / kRun) % kTextures], SpritePosition(i), Point{0, 0}, Point{32, 32}, 0.9f,
                rotation, color, Point{16, 16}, Point{1, 1}, kBlendAlpha);
        }
    }
};

// Recording only: the cost of one DrawSprite call, with the lists reused from frame to frame.
void RendererRecordSprites(benchmark::State& state)
{
    Renderer renderer; // no window: recording never touches GL
    Texture textures[kTextures];
    for (Texture& texture : textures) {
        texture.width = texture.height = texture.glWidth = texture.glHeight = 64.0f;
        texture.fullWidth = texture.fullHeight = 64.0f;
        texture.channels = 4;
    }
    BenchScene scene;
    for (int t = 0; t < kTextures; ++t)
        scene.textures[t] = &textures[t];
    renderer.BeginFrame();
    scene.Record(renderer); // warm-up: the lists grow to their working size once
    const uint64_t before = heapAllocations.load();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        renderer.BeginFrame();
        scene.Record(renderer);
        benchmark::DoNotOptimize(renderer.Commands().Vertices().data());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double frames = double(state.iterations());
    state.counters["ns_per_sprite"] = seconds * 1e9 / (double(kSprites) * frames);
    state.counters["allocs_per_frame"] = double(heapAllocations.load() - before) / frames;
    for (int t = 0; t < kTextures; ++t)
        scene.textures[t] = nullptr;
}
BENCHMARK(RendererRecordSprites)->Unit(benchmark::kMicrosecond);

// The plain loop: the same quads, grouped by texture, drawn with one bind and one draw call per
// texture from arrays built beforehand. What this machine's GL can do at best.
double PlainLoopFrameSeconds(const BenchScene& scene, const std::vector<Vertex>& sorted, int frames)
{
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < frames; ++frame) {
        glClear(GL_COLOR_BUFFER_BIT);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        const char* base = reinterpret_cast<const char*>(sorted.data());
        glVertexPointer(2, GL_FLOAT, sizeof(Vertex), base + offsetof(Vertex, x));
        glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), base + offsetof(Vertex, u));
        glColorPointer(4, GL_FLOAT, sizeof(Vertex), base + offsetof(Vertex, r));
        const GLsizei perTexture = GLsizei(sorted.size() / kTextures);
        for (int t = 0; t < kTextures; ++t) {
            glBindTexture(GL_TEXTURE_2D, scene.textures[t]->glName);
            glDrawArrays(GL_QUADS, t * perTexture, perTexture);
        }
        glFinish();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
}

// A whole frame: record 10,000 sprites from 4 textures and execute the list, against the plain loop
// measured in the same run.
void RendererFrame(benchmark::State& state)
{
    BenchScene scene;
    if (!scene.Open()) {
        state.SkipWithError("no display for a GL window");
        return;
    }
    Renderer& renderer = *scene.renderer;
    // The plain loop's arrays: the recorded vertices, grouped by texture.
    renderer.BeginFrame();
    scene.Record(renderer);
    std::vector<Vertex> sorted;
    for (int t = 0; t < kTextures; ++t)
        for (int i = 0; i < kSprites; ++i)
            if ((i / kRun) % kTextures == t)
                for (int corner = 0; corner < 4; ++corner)
                    sorted.push_back(renderer.Commands().Vertices()[size_t(i) * 4 + size_t(corner)]);

    for (int warm = 0; warm < 3; ++warm) {
        renderer.BeginFrame();
        scene.Record(renderer);
        renderer.Render();
        glFinish();
    }
    const uint64_t before = heapAllocations.load();
    renderer.Bridge().ResetCounters();
    for (auto _ : state) {
        renderer.BeginFrame();
        scene.Record(renderer);
        renderer.Render();
        glFinish();
    }
    const double frames = double(state.iterations());
    const double allocations = double(heapAllocations.load() - before) / frames;
    const GLBridge::Counters counters = renderer.Bridge().GetCounters();

    // Time both once more, frame by frame in turn, so that the ratio compares like with like on a
    // machine whose load changes.
    // The calling thread's own time as well: the rasteriser's threads can hide what a frame costs the
    // thread that submits it.
    const auto threadSeconds = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    };
    const int compareFrames = 20;
    double engineSeconds = 0.0;
    double plainSeconds = 0.0;
    double engineCpu = 0.0;
    double plainCpu = 0.0;
    uint64_t plainAllocations = 0;
    for (int frame = 0; frame < compareFrames; ++frame) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadSeconds();
        renderer.BeginFrame();
        scene.Record(renderer);
        renderer.Render();
        glFinish();
        engineCpu += threadSeconds() - cpuStart;
        engineSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const uint64_t plainBefore = heapAllocations.load();
        const double plainCpuStart = threadSeconds();
        plainSeconds += PlainLoopFrameSeconds(scene, sorted, 1);
        plainCpu += threadSeconds() - plainCpuStart;
        plainAllocations += heapAllocations.load() - plainBefore;
    }
    state.counters["engine_thread_cpu_ms"] = engineCpu * 1000.0 / compareFrames;
    state.counters["plain_thread_cpu_ms"] = plainCpu * 1000.0 / compareFrames;
    const double engineFrame = engineSeconds / compareFrames;
    const double plainFrame = plainSeconds / compareFrames;
    // What the GL driver itself allocates for the plain loop, to tell the driver's share from ours.
    state.counters["plain_allocs_per_frame"] = double(plainAllocations) / compareFrames;

    state.counters["allocs_per_frame"] = allocations;
    state.counters["draw_calls_per_frame"] = double(counters.drawCalls) / frames;
    state.counters["binds_per_frame"] = double(counters.textureBinds) / frames;
    state.counters["engine_ms"] = engineFrame * 1000.0;
    state.counters["plain_ms"] = plainFrame * 1000.0;
    state.counters["ratio_to_plain"] = plainFrame > 0.0 ? engineFrame / plainFrame : 0.0;
}
BENCHMARK(RendererFrame)->Unit(benchmark::kMillisecond)->Iterations(30);

// Texture upload through the renderer, in megabytes per second.
void RendererTextureUpload(benchmark::State& state)
{
    BenchScene scene;
    if (!scene.Open()) {
        state.SkipWithError("no display for a GL window");
        return;
    }
    Renderer& renderer = *scene.renderer;
    const int size = int(state.range(0));
    std::vector<uint8_t> pixels(size_t(size) * size_t(size) * 4, 0x80);
    for (auto _ : state) {
        Texture* texture = renderer.CreateTexture(size, size, 4);
        renderer.UpdateTexture(texture, size, size, pixels.data());
        glFinish();
        renderer.FreeTexture(texture);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}
BENCHMARK(RendererTextureUpload)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace QOR
