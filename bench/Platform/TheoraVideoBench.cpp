#include "Platform/Theora/TheoraVideoManager.h"

#include "Platform/BenchClip.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

// Decoding speed of a 640 x 360 clip through the engine's player (Ogg demux, Theora decode and the
// RGB conversion on its worker thread, frames handed over through the clip's queue at the clip's
// rate on a clock stepped as fast as frames come) beside libogg, libtheora and libyuv in a plain
// loop on one thread. The ratio is the player's own cost: locking, the queue and the hand-over.
namespace QOR::Platform {
namespace {

using Bench::BenchClip;
constexpr int kWidth = Bench::kClipWidth;
constexpr int kHeight = Bench::kClipHeight;
constexpr int kFrames = Bench::kClipFrames;

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The whole clip through the player; returns the frames shown.
int PlayThroughEngine()
{
    TheoraVideoManager manager;
    TheoraVideoClip* clip = manager.CreateVideoClip(std::make_unique<VideoMemorySource>(BenchClip().data(), BenchClip().size()), "bench");
    if (clip == nullptr)
        return 0;
    const float step = float(clip->GetFrameDuration());
    int shown = 0;
    clip->Play();
    while (!clip->IsDone()) {
        clip->WaitForReadyFrames(1, std::chrono::seconds(30));
        if (TheoraVideoFrame* frame = clip->GetNextFrame()) {
            benchmark::DoNotOptimize(frame->GetBuffer()[0]);
            clip->PopFrame();
            ++shown;
        }
        manager.Update(step);
    }
    return shown;
}

// The same decoding written straight against the libraries.
int PlayThroughPlainLoop(std::vector<uint8_t>& rgb)
{
    return Bench::DecodeClipPlainly(rgb, [&] { benchmark::DoNotOptimize(rgb[0]); });
}

void TheoraDecode640x360(benchmark::State& state)
{
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    BenchClip(); // encoded once, before any timing
    double engineSeconds = 0.0, plainSeconds = 0.0;
    int engineFrames = 0, plainFrames = 0;
    // Each round times both in turn, so that the ratio compares like with like on a busy machine.
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        engineFrames += PlayThroughEngine();
        engineSeconds += Seconds(start);
        start = std::chrono::steady_clock::now();
        plainFrames += PlayThroughPlainLoop(rgb);
        plainSeconds += Seconds(start);
    }
    if (engineFrames != plainFrames || engineFrames != kFrames * int(state.iterations())) {
        state.SkipWithError("the player and the plain loop did not show every frame");
        return;
    }
    const double engineRate = engineFrames / engineSeconds;
    const double plainRate = plainFrames / plainSeconds;
    state.counters["engine_frames_per_s"] = engineRate;
    state.counters["plain_frames_per_s"] = plainRate;
    state.counters["time_ratio_to_plain"] = plainRate / engineRate;
}
BENCHMARK(TheoraDecode640x360)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace
} // namespace QOR::Platform
