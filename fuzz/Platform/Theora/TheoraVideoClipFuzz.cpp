// Opens arbitrary bytes as a video clip and plays whatever opens to its end, stopped and played
// again once, and looped: damaged streams must stop the clip, never the process. Decoding runs on
// the fuzzer's own thread (a manager without a worker), so every input replays the same way.
#include "FuzzSupport.h"
#include "Platform/Theora/TheoraVideoManager.h"
#include "Platform/Theora/VideoTestFiles.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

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

// Small real clips, so that the fuzzer starts past the headers: random bytes almost never make a
// Theora stream, and the decoder's frame and timing paths would go untried. One per chroma layout,
// one whose picture sits off the frame's corner, one at a rate that is not a whole number, and one
// with a Vorbis track interleaved with the pictures.
std::vector<QOR::Fuzz::Bytes> Seeds()
{
    using QOR::VideoTest::ClipOptions;
    using QOR::VideoTest::EncodeClip;
    std::vector<QOR::Fuzz::Bytes> seeds;
    for (th_pixel_fmt format : {TH_PF_420, TH_PF_422, TH_PF_444}) {
        ClipOptions options;
        options.format = format;
        options.frames = 4;
        seeds.push_back(EncodeClip(options).File());
    }
    ClipOptions offset;
    offset.width = 20;
    offset.height = 10;
    offset.picX = 6;
    offset.picY = 4;
    offset.frames = 3;
    seeds.push_back(EncodeClip(offset).File());
    ClipOptions oddRate;
    oddRate.fpsNumerator = 30000;
    oddRate.fpsDenominator = 1001;
    oddRate.frames = 3;
    seeds.push_back(EncodeClip(oddRate).File());
    ClipOptions withSound;
    withSound.withSound = true;
    withSound.frames = 3;
    seeds.push_back(EncodeClip(withSound).File());
    return seeds;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QOR::Fuzz::ContinueAfterReports();
    QOR::Fuzz::WriteSeedsIfAsked(Seeds());
    return 0;
}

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
