#include "Platform/Theora/TheoraVideoManager.h"

#include "Platform/Theora/VideoTestFiles.h"

#include <benchmark/benchmark.h>
#include <libyuv/convert_argb.h>

#include <chrono>
#include <cmath>
#include <memory>

// Decoding speed of a 640 x 360 clip through the engine's player (Ogg demux, Theora decode and the
// RGB conversion on its worker thread, frames handed over through the clip's queue at the clip's
// rate on a clock stepped as fast as frames come) beside libogg, libtheora and libyuv in a plain
// loop on one thread. The ratio is the player's own cost: locking, the queue and the hand-over.
namespace QOR::Platform {
namespace {

using namespace QOR::VideoTest;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFrames = 90;

// Smooth moving shapes with some texture: motion the encoder must code, like a cut scene.
const Bytes& Clip()
{
    static const Bytes file = EncodeClip(
        {.width = kWidth, .height = kHeight, .fpsNumerator = 30, .frames = kFrames},
        [](int frame, int x, int y, uint8_t& l, uint8_t& cb, uint8_t& cr) {
            const double wave = std::sin((x + frame * 4) * 0.03) * std::cos((y - frame * 2) * 0.025);
            l = uint8_t(120 + 80 * wave + ((x * 7 + y * 13 + frame) & 7));
            cb = uint8_t(128 + 60 * std::sin((x + y + frame * 3) * 0.01));
            cr = uint8_t(128 + 60 * std::cos((x - y - frame * 5) * 0.012));
        }).File();
    return file;
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The whole clip through the player; returns the frames shown.
int PlayThroughEngine()
{
    TheoraVideoManager manager;
    TheoraVideoClip* clip = manager.CreateVideoClip(std::make_unique<VideoMemorySource>(Clip().data(), Clip().size()), "bench");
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
    const Bytes& file = Clip();
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, long(file.size()));
    std::memcpy(buffer, file.data(), file.size());
    ogg_sync_wrote(&sync, long(file.size()));
    ogg_stream_state stream;
    th_info info;
    th_comment comment;
    th_info_init(&info);
    th_comment_init(&comment);
    th_setup_info* setup = nullptr;
    th_dec_ctx* decoder = nullptr;
    int headers = 0;
    int shown = 0;
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) == 1) {
        if (ogg_page_bos(&page))
            ogg_stream_init(&stream, ogg_page_serialno(&page));
        ogg_stream_pagein(&stream, &page);
        ogg_packet packet;
        while (ogg_stream_packetout(&stream, &packet) == 1) {
            if (headers < 3) {
                th_decode_headerin(&info, &comment, &setup, &packet);
                if (++headers == 3)
                    decoder = th_decode_alloc(&info, setup);
                continue;
            }
            if (th_decode_packetin(decoder, &packet, nullptr) != 0)
                continue;
            th_ycbcr_buffer planes;
            th_decode_ycbcr_out(decoder, planes);
            libyuv::I420ToRAW(planes[0].data, planes[0].stride, planes[1].data, planes[1].stride, planes[2].data,
                              planes[2].stride, rgb.data(), kWidth * 3, kWidth, kHeight);
            benchmark::DoNotOptimize(rgb[0]);
            ++shown;
        }
    }
    th_decode_free(decoder);
    th_setup_free(setup);
    th_comment_clear(&comment);
    th_info_clear(&info);
    ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    return shown;
}

void TheoraDecode640x360(benchmark::State& state)
{
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    Clip(); // encoded once, before any timing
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
