// Opens arbitrary bytes as a video clip and plays whatever opens to its end, stopped and played
// again once, and looped: damaged streams must stop the clip, never the process. Decoding runs on
// the fuzzer's own thread (a manager without a worker), so every input replays the same way.
#include "Platform/Theora/TheoraVideoManager.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

using QOR::Platform::TheoraOutputMode;
using QOR::Platform::TheoraVideoClip;
using QOR::Platform::TheoraVideoFrame;
using QOR::Platform::TheoraVideoManager;
using QOR::Platform::VideoMemorySource;

// Bounded so that one input stays fast whatever frame count or size it claims.
constexpr int kMaxSteps = 64;
constexpr int kMaxFuzzedPixels = 1024 * 1024;

void Play(TheoraVideoManager& manager, TheoraVideoClip& clip)
{
    clip.Play();
    for (int step = 0; step < kMaxSteps && !clip.IsDone(); ++step) {
        clip.WaitForReadyFrames(clip.GetPrecachedFrameCount(), std::chrono::milliseconds(0));
        if (TheoraVideoFrame* frame = clip.GetNextFrame()) {
            if (frame->GetWidth() != clip.GetWidth() || frame->GetHeight() != clip.GetHeight())
                std::abort();
            // Touch the first and last byte: the whole buffer must be there.
            volatile uint8_t sink = frame->GetBuffer()[0];
            sink = frame->GetBuffer()[size_t(frame->GetStride()) * size_t(frame->GetHeight()) - 1];
            (void)sink;
            clip.PopFrame();
        }
        manager.Update(float(clip.GetFrameDuration()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TheoraVideoManager manager(0);
    const TheoraOutputMode mode = size % 2 ? TheoraOutputMode::Rgba : TheoraOutputMode::Rgb;
    TheoraVideoClip* clip = manager.CreateVideoClip(std::make_unique<VideoMemorySource>(data, size), "fuzz", mode, 2);
    if (clip == nullptr)
        return 0;
    if (clip->GetWidth() <= 0 || clip->GetHeight() <= 0 || !(clip->GetFrameDuration() > 0.0))
        std::abort();
    if (int64_t(clip->GetWidth()) * clip->GetHeight() > kMaxFuzzedPixels)
        return 0;
    Play(manager, *clip);
    clip->Stop();
    Play(manager, *clip);
    clip->SetAutoRestart(true);
    Play(manager, *clip);
    manager.DestroyVideoClip(clip);
    return 0;
}
