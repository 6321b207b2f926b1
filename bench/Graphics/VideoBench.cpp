// A 640 x 360 Theora clip played through an object's video graphic (the player's worker decoding
// and converting, the graphic taking each due frame into its texture and drawing it, the frame run)
// beside a plain loop on one thread doing the same work with the same libraries: libogg, libtheora,
// libyuv, the same GL texture upload and one textured quad. Frames per second of each, and the ratio.
#include "Foundation/Math/TransformStack.h"
#include "Foundation/Renderer/CommandList.h"
#include "Foundation/Renderer/Renderer.h"
#include "Foundation/Renderer/Texture.h"
#include "Graphics/GLBenchWorld.h"
#include "Graphics/GraphicsContext.h"
#include "Graphics/Video.h"
#include "Graphics/VideoManager.h"
#include "Objects/Object.h"
#include "Platform/BenchClip.h"
#include "Platform/Theora/TheoraVideoManager.h"
#include "Resources/ResourceManager.h"

#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace QOR {
namespace {

using Clock = std::chrono::steady_clock;
using Bench::BenchClip;
constexpr int kWidth = Bench::kClipWidth;
constexpr int kHeight = Bench::kClipHeight;
constexpr int kFrames = Bench::kClipFrames;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct VideoWorld : Bench::GLBenchWorld {
    bool Open()
    {
        MakeFolder("qor-video-bench");
        std::ofstream(folder / "clip.ogv", std::ios::binary)
            .write(reinterpret_cast<const char*>(BenchClip().data()), std::streamsize(BenchClip().size()));
        return OpenWindow(kWidth, kHeight, "QOR video benchmark");
    }
};

// The whole clip through the video graphic of an object, a game frame per clip frame; the clip's
// pictures the graphic took (not the game frames run), or -1 when one was dropped.
int PlayThroughEngine(Renderer& renderer)
{
    CreateVideoManager(1);
    Object screen;
    screen.SetSize({float(kWidth), float(kHeight)});
    auto owned = std::make_unique<Video>();
    Video& video = *owned;
    screen.SetGraphic(GraphicTypes::Video, std::move(owned));
    // Opened ahead, as a cut scene's video is, so that the first game frame already waits for the
    // first picture instead of opening the clip.
    video.SetParams(screen, "clip.ogv", true);
    video.LoadGraphics(ResourceLoadRequestType::Synchronous);
    video.Play();
    double step = 0.0;
    while (video.IsPlaying()) {
        UpdateVideoManager(step);
        screen.Update(step);
        renderer.BeginFrame();
        // The game would go on without the frame; the benchmark waits, so that every frame counts.
        if (Platform::TheoraVideoClip* clip = video.GetClipRef().GetClip()) {
            clip->WaitForReadyFrames(1, std::chrono::seconds(30));
            step = clip->GetFrameDuration();
        }
        screen.Draw(1.0f);
        renderer.Render();
        glFinish();
    }
    Platform::TheoraVideoClip* clip = video.GetClipRef().GetClip();
    const bool dropped = clip == nullptr || clip->GetDroppedFrameCount() != 0;
    const int shown = int(video.GetFramesTaken());
    screen.SetGraphic(GraphicTypes::Video, nullptr);
    DestroyVideoManager();
    return dropped ? -1 : shown;
}

// The frame drawn over the screen as the graphic draws it: one textured quad from client arrays,
// on the GL state the renderer's last frame left (projection, enabled arrays, the bound texture).
void DrawPlainQuad()
{
    static const Vertex quad[4] = {
        {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f},
        {float(kWidth), 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f},
        {float(kWidth), float(kHeight), 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f},
        {0.0f, float(kHeight), 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    };
    glClear(GL_COLOR_BUFFER_BIT);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    const char* base = reinterpret_cast<const char*>(quad);
    glVertexPointer(2, GL_FLOAT, sizeof(Vertex), base + offsetof(Vertex, x));
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), base + offsetof(Vertex, u));
    glColorPointer(4, GL_FLOAT, sizeof(Vertex), base + offsetof(Vertex, r));
    glDrawArrays(GL_QUADS, 0, 4);
}

// The same decoding, conversion, upload and drawing written straight against the libraries.
int PlayThroughPlainLoop(GLuint texture, std::vector<uint8_t>& rgb)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    return Bench::DecodeClipPlainly(rgb, [&] {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        DrawPlainQuad();
        glFinish();
    });
}

void VideoGraphicDecode640x360(benchmark::State& state)
{
    VideoWorld world;
    if (!world.Open()) {
        state.SkipWithError("no display for a GL window");
        return;
    }
    Renderer& renderer = *world.renderer;
    Texture* plainTexture = renderer.CreateTexture(kWidth, kHeight, 3);
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    double engineSeconds = 0.0, plainSeconds = 0.0;
    int engineFrames = 0, plainFrames = 0;
    // Each round times both in turn, so that the ratio compares like with like on a busy machine.
    for (auto _ : state) {
        auto start = Clock::now();
        const int shown = PlayThroughEngine(renderer);
        engineSeconds += Seconds(start);
        if (shown < 0) {
            state.SkipWithError("the video graphic dropped a frame");
            break;
        }
        engineFrames += shown;
        start = Clock::now();
        plainFrames += PlayThroughPlainLoop(plainTexture->glName, rgb);
        plainSeconds += Seconds(start);
    }
    renderer.FreeTexture(plainTexture);
    if (engineFrames != plainFrames || engineFrames != kFrames * int(state.iterations())) {
        const std::string message = "the video graphic and the plain loop did not show every frame (" +
            std::to_string(engineFrames) + ", " + std::to_string(plainFrames) + " of " +
            std::to_string(kFrames * int(state.iterations())) + ")";
        state.SkipWithError(message.c_str());
        return;
    }
    const double engineRate = engineFrames / engineSeconds;
    const double plainRate = plainFrames / plainSeconds;
    state.counters["engine_frames_per_s"] = engineRate;
    state.counters["plain_frames_per_s"] = plainRate;
    state.counters["time_ratio_to_plain"] = plainRate / engineRate;
}
BENCHMARK(VideoGraphicDecode640x360)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace
} // namespace QOR
