// Animated sprites and labels, each timed beside a plain program doing the same work with the same
// library in the same run: the renderer's GL for the sprites, the font metrics for the text.
#include "AllocationCount.h"
#include "Foundation/Math/TransformStack.h"
#include "Foundation/Renderer/Renderer.h"
#include "Foundation/Renderer/Texture.h"
#include "GameText/Font.h"
#include "Graphics/AnimationList.h"
#include "Graphics/GLBenchWorld.h"
#include "Graphics/GraphicsContext.h"
#include "Graphics/Label.h"
#include "Objects/Object.h"
#include "Resources/ImageResource.h"
#include "Resources/ResourceManager.h"
#include "SideBySide.h"

#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace QOR {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSprites = 10000;
constexpr int kPictures = 4;
constexpr int kWindowWidth = 1024;
constexpr int kWindowHeight = 768;

double Seconds(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double>(end - start).count();
}

// Printable ASCII, 6 to 15 units wide, 24 high, 1 unit of spacing.
std::string FontMetricsText()
{
    std::string text = "bench font\n95 0 0 0 0 0\n";
    for (int code = 32; code < 127; ++code) {
        char line[96];
        std::snprintf(line, sizeof line, "%d %d %d %d 24 0 1\n", code, (code % 16) * 16, (code / 16) * 24,
            6 + code % 10);
        text += line;
    }
    return text + "0\n";
}

// The window and a folder of the run's own holding four 64 x 64 pictures and a font.
struct BenchWorld : Bench::GLBenchWorld {
    bool Open()
    {
        MakeFolder("qor-graphics-bench");
        std::filesystem::create_directories(folder / "frames");
        std::filesystem::create_directories(folder / "fonts");
        for (int i = 0; i < kPictures; ++i)
            if (!Bench::WritePng(folder / PicturePath(i), 64, uint8_t(i * 50)))
                return false;
        if (!Bench::WritePng(folder / "fonts/bench.png", 256, 255))
            return false;
        std::ofstream(folder / "fonts/bench.font", std::ios::binary) << FontMetricsText();
        if (!OpenWindow(kWindowWidth, kWindowHeight, "QOR graphics benchmark"))
            return false;
        // The plain loop binds each recorded texture as a flat one: the pictures keep textures of
        // their own, so that both sides draw from the same textures (the stacks are measured by
        // AnimatedObjectsDrawCalls).
        renderer->settings.sharedPictureLargestSide = 0;
        return true;
    }
    static std::string PicturePath(int i) { return "frames/f" + std::to_string(i) + ".png"; }
};

Point SpritePosition(int i)
{
    return Point{float((i * 37) % (kWindowWidth - 64)), float((i * 53) % (kWindowHeight - 64))};
}

using Bench::PlainFrameSeconds;

// count objects' animation lists, each one animation of `pictures` frames of size x size units showing
// the pictures in turn, loaded, at speeds that keep neighbours on different pictures.
std::vector<std::unique_ptr<AnimationList>> WalkingLists(int count, int pictures, int size, Point scale,
    std::string (*picturePath)(int))
{
    std::vector<std::unique_ptr<AnimationList>> lists;
    lists.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        auto list = std::make_unique<AnimationList>();
        Animation walk;
        walk.Name = Symbol::Intern("walk");
        walk.AnimationSpeed = 2.0f + float(i % 7);
        walk.AnimationProgress = float(i % pictures);
        for (int f = 0; f < pictures; ++f) {
            Frame frame;
            frame.Size = Point{float(size), float(size)};
            frame.SourceImageFile = picturePath(f);
            frame.Transformation.Scale = scale;
            walk.Frames.push_back(std::move(frame));
        }
        list->AddAnimation(std::move(walk));
        list->SetCurrentAnimation("walk");
        list->LoadGraphics(ResourceLoadRequestType::Synchronous);
        lists.push_back(std::move(list));
    }
    return lists;
}

// 10,000 objects' animation lists updated and drawn each frame (four frames of four pictures, at
// speeds that keep neighbours on different pictures), the command list executed, against the plain
// loop drawing the same quads.
void AnimationListFrame(benchmark::State& state)
{
    BenchWorld world;
    if (!world.Open()) {
        state.SkipWithError("no display for a GL window");
        return;
    }
    Renderer& renderer = *world.renderer;
    Object owner;
    const std::vector<std::unique_ptr<AnimationList>> lists =
        WalkingLists(kSprites, kPictures, 64, Point{0.5f, 0.5f}, &BenchWorld::PicturePath);
    const DrawingModifications mods;
    const Color white = Color::White();
    double recordSeconds = 0.0;
    uint64_t allocations = 0;
    const auto drawFrame = [&] {
        const uint64_t allocationsBefore = Bench::CppAllocations();
        const auto start = Clock::now();
        renderer.BeginFrame();
        for (int i = 0; i < kSprites; ++i) {
            AnimationList& list = *lists[size_t(i)];
            list.Update(owner, 1.0 / 60.0);
            PushTransform(Matrix3::Translation(SpritePosition(i)));
            list.Draw(mods, 0.9f, white, kBlendAlpha);
            PopTransform();
        }
        recordSeconds += Seconds(start, Clock::now());
        allocations += Bench::CppAllocations() - allocationsBefore;
        renderer.Render();
        glFinish();
    };
    for (int warm = 0; warm < 3; ++warm)
        drawFrame();

    // The plain loop's arrays: this frame's quads, grouped by their texture.
    std::vector<Texture*> textures;
    std::vector<std::vector<Vertex>> byTexture;
    size_t engineVertices = 0;
    {
        renderer.BeginFrame();
        for (int i = 0; i < kSprites; ++i) {
            PushTransform(Matrix3::Translation(SpritePosition(i)));
            lists[size_t(i)]->Draw(mods, 0.9f, white, kBlendAlpha);
            PopTransform();
        }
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
    }

    recordSeconds = 0.0;
    allocations = 0;
    double engineSeconds = 0.0;
    double plainSeconds = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        drawFrame();
        engineSeconds += Seconds(start, Clock::now());
        plainSeconds += PlainFrameSeconds(byTexture, textures);
    }
    const double frames = double(state.iterations());
    state.counters["engine_ms"] = engineSeconds * 1000.0 / frames;
    state.counters["plain_ms"] = plainSeconds * 1000.0 / frames;
    // Both sides draw the same quads: a difference shows here.
    state.counters["engine_vertices"] = double(engineVertices);
    state.counters["plain_vertices"] = double(Bench::PlainVertexCount(byTexture));
    state.counters["ns_per_sprite"] = engineSeconds * 1e9 / (frames * kSprites);
    // The list's own share: updating and recording, before the GL runs the frame.
    state.counters["update_and_record_ns_per_sprite"] = recordSeconds * 1e9 / (frames * kSprites);
    state.counters["cpp_allocs_per_frame"] = double(allocations) / frames;
    state.counters["ratio_to_plain"] = plainSeconds > 0.0 ? engineSeconds / plainSeconds : 0.0;
}
BENCHMARK(AnimationListFrame)->Unit(benchmark::kMillisecond)->Iterations(30);

// 1,000 animated objects whose animation frames are picture files of their own, as content ships
// them: as textures of their own, neighbours showing different pictures end the batch at every
// object; stacked with the pictures of their size, they draw in one batch. Updated, drawn and
// executed each frame, beside a plain loop that draws the same quads from one texture holding all
// the pictures side by side (an atlas) with one bind and one draw call.
// Reports each side's draw calls, binds and vertices per frame, and the ratio of their times; run with
// each picture in a texture of its own, and with the pictures stacked (the default).
constexpr int kAnimatedObjects = 1000;
constexpr int kAnimationPictures = 8;
constexpr int kAnimationPictureSize = 32;

struct AnimatedWorld : Bench::GLBenchWorld {
    bool Open()
    {
        MakeFolder("qor-animated-bench");
        std::filesystem::create_directories(folder / "frames");
        for (int i = 0; i < kAnimationPictures; ++i)
            if (!Bench::WritePng(folder / PicturePath(i), kAnimationPictureSize, Shade(i)))
                return false;
        return OpenWindow(kWindowWidth, kWindowHeight, "QOR animated objects benchmark");
    }
    static std::string PicturePath(int i) { return "frames/a" + std::to_string(i) + ".png"; }
    static uint8_t Shade(int i) { return uint8_t(i * 30); }
};

void AnimatedObjectsDrawCalls(benchmark::State& state)
{
    AnimatedWorld world;
    if (!world.Open()) {
        state.SkipWithError("no display for a GL window");
        return;
    }
    Renderer& renderer = *world.renderer;
    Object owner;
    // The pictures stack as the renderer's default setting lets them, or have textures of their own
    // when the run asks for that.
    const bool shared = state.range(0) != 0;
    if (!shared)
        renderer.settings.sharedPictureLargestSide = 0;
    const std::vector<std::unique_ptr<AnimationList>> lists = WalkingLists(kAnimatedObjects, kAnimationPictures,
        kAnimationPictureSize, Point{1.0f, 1.0f}, &AnimatedWorld::PicturePath);
    const DrawingModifications mods;
    const Color white = Color::White();
    const auto drawObjects = [&] {
        for (int i = 0; i < kAnimatedObjects; ++i) {
            PushTransform(Matrix3::Translation(SpritePosition(i)));
            lists[size_t(i)]->Draw(mods, 0.9f, white, kBlendAlpha);
            PopTransform();
        }
    };
    const auto engineFrame = [&] {
        renderer.BeginFrame();
        for (int i = 0; i < kAnimatedObjects; ++i)
            lists[size_t(i)]->Update(owner, 1.0 / 60.0);
        drawObjects();
        renderer.Render();
        glFinish();
    };
    for (int warm = 0; warm < 3; ++warm)
        engineFrame();

    // The atlas: the pictures side by side in one texture, their pixels made as the files' were.
    const int atlasWidth = kAnimationPictures * kAnimationPictureSize;
    std::vector<uint8_t> atlasPixels(size_t(atlasWidth) * kAnimationPictureSize * 4);
    for (int f = 0; f < kAnimationPictures; ++f)
        for (int y = 0; y < kAnimationPictureSize; ++y)
            for (int x = 0; x < kAnimationPictureSize; ++x)
                for (int c = 0; c < 4; ++c) {
                    const size_t inPicture = (size_t(y) * kAnimationPictureSize + size_t(x)) * 4 + size_t(c);
                    const size_t inAtlas =
                        (size_t(y) * size_t(atlasWidth) + size_t(f * kAnimationPictureSize + x)) * 4 + size_t(c);
                    atlasPixels[inAtlas] = uint8_t(inPicture * 7 + AnimatedWorld::Shade(f));
                }
    Texture* atlas = renderer.CreateTexture(atlasWidth, kAnimationPictureSize, 4);
    renderer.UpdateTexture(atlas, atlasWidth, kAnimationPictureSize, atlasPixels.data());
    std::vector<std::pair<const Texture*, int>> pictureOf;
    for (int f = 0; f < kAnimationPictures; ++f) {
        ResourceRef image = world.manager->GetImage(AnimatedWorld::PicturePath(f));
        if (auto* picture = image.As<Resource::Image>())
            pictureOf.emplace_back(picture->GetTexture(), f);
    }
    // The plain loop's array: one frame's quads as the engine recorded them, their texture
    // coordinates moved to each picture's place in the atlas.
    std::vector<std::vector<Vertex>> plainQuads(1);
    renderer.BeginFrame();
    drawObjects();
    {
        const std::vector<Vertex>& vertices = renderer.Commands().Vertices();
        const Texture* bound = nullptr;
        int picture = -1;
        for (const RenderCommand& command : renderer.Commands().Commands()) {
            if (command.type == kCommandBindTexture) {
                bound = command.TextureArgument();
                const auto found = std::find_if(pictureOf.begin(), pictureOf.end(),
                    [&](const auto& entry) { return entry.first == bound; });
                picture = found != pictureOf.end() ? found->second : -1;
            } else if (command.type == kCommandDrawQuads && bound != nullptr && picture >= 0) {
                for (uint32_t k = 0; k < command.second; ++k) {
                    Vertex vertex = vertices[size_t(command.argument) + k];
                    // The picture's own texel, whether it has a texture of its own or a layer of a stack.
                    const float u = vertex.u * bound->glWidth;
                    const float v = vertex.v * bound->glHeight;
                    vertex.u = (float(picture * kAnimationPictureSize) + u) / atlas->glWidth;
                    vertex.v = v / atlas->glHeight;
                    plainQuads[0].push_back(vertex);
                }
            }
        }
    }
    const size_t engineVertices = renderer.Commands().Vertices().size();
    renderer.Render();
    glFinish();
    if (plainQuads[0].size() != engineVertices || engineVertices != size_t(kAnimatedObjects) * 4)
        state.SkipWithError("the plain loop does not draw the quads the objects draw");
    const std::vector<Texture*> atlasOnly{atlas};

    // The main thread's own time as well: the rasteriser can hide what submitting a frame costs it.
    const auto threadSeconds = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    };
    double engineSeconds = 0.0;
    double plainSeconds = 0.0;
    double engineThread = 0.0;
    double plainThread = 0.0;
    renderer.Bridge().ResetCounters();
    for (auto _ : state) {
        const auto start = Clock::now();
        const double threadStart = threadSeconds();
        engineFrame();
        const double threadMiddle = threadSeconds();
        engineSeconds += Seconds(start, Clock::now());
        plainSeconds += PlainFrameSeconds(plainQuads, atlasOnly);
        engineThread += threadMiddle - threadStart;
        plainThread += threadSeconds() - threadMiddle;
    }
    const GLBridge::Counters counters = renderer.Bridge().GetCounters();
    const double frames = double(state.iterations());
    state.counters["engine_draw_calls_per_frame"] = double(counters.drawCalls) / frames;
    state.counters["engine_binds_per_frame"] = double(counters.textureBinds) / frames;
    state.counters["plain_draw_calls_per_frame"] = double(atlasOnly.size());
    state.counters["plain_binds_per_frame"] = double(atlasOnly.size());
    state.counters["engine_vertices"] = double(engineVertices);
    state.counters["plain_vertices"] = double(plainQuads[0].size());
    state.counters["shared_pages"] = double(renderer.SharedPageCount());
    Bench::ReportSides(state, "engine_ms", "plain_ms", "ratio_to_plain", engineSeconds, plainSeconds, frames, 1e3);
    Bench::ReportSides(state, "engine_thread_cpu_ms", "plain_thread_cpu_ms", "thread_cpu_ratio", engineThread,
        plainThread, frames, 1e3);
    renderer.FreeTexture(atlas);
}
// Argument 0: every picture a texture of its own; 1: the pictures stack, as they do by default.
BENCHMARK(AnimatedObjectsDrawCalls)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(30);

// A text of 1,000 characters in words of 1 to 9 letters.
std::u16string ThousandCharacters()
{
    std::u16string text;
    for (int word = 0; text.size() < 1000; ++word) {
        if (!text.empty())
            text += u' ';
        const int letters = 1 + (word * 7) % 9;
        for (int i = 0; i < letters; ++i)
            text += char16_t(u'a' + (word * 3 + i) % 26);
    }
    text.resize(1000);
    return text;
}

struct PlainLine {
    size_t begin;
    size_t end;
    float x;
    float y;
};

// The plain program: a greedy word wrap over the same metrics, measuring each word once, then each
// line for its centred place.
void PlainWrap(const FontMetrics& metrics, const std::u16string& text, float width, std::vector<PlainLine>& lines)
{
    lines.clear();
    const float space = metrics.MeasureText(u" a", 0, 1);
    size_t lineStart = 0;
    float lineWidth = 0.0f;
    size_t wordStart = 0;
    for (size_t p = 0; p <= text.size(); ++p) {
        if (p < text.size() && text[p] != u' ')
            continue;
        const float word = metrics.MeasureText(text, wordStart, p);
        if (p > lineStart && lineWidth > 0.0f && lineWidth + space + word > width) {
            lines.push_back({lineStart, wordStart - 1, 0.0f, 0.0f});
            lineStart = wordStart;
            lineWidth = word;
        } else {
            lineWidth += (lineWidth > 0.0f ? space : 0.0f) + word;
        }
        wordStart = p + 1;
    }
    lines.push_back({lineStart, text.size(), 0.0f, 0.0f});
    float y = 0.0f;
    for (PlainLine& line : lines) {
        line.x = (width - metrics.MeasureText(text, line.begin, line.end)) * 0.5f;
        line.y = y;
        y += metrics.LineHeight();
    }
}

// Laying out 1,000 characters wrapped in a 300-unit column, against the plain wrap; then the cost of
// asking for the layout again when nothing changed.
void LabelLayout(benchmark::State& state)
{
    BenchWorld world;
    if (!world.Open()) {
        state.SkipWithError("no display for a GL window");
        return;
    }
    const std::u16string text = ThousandCharacters();
    Label label;
    label.SetFont("bench");
    label.SetText(text);
    label.SetBounds(Rect{0.0f, 0.0f, 300.0f, 2000.0f});
    label.SetAlign(Align::Center, Align::Top);
    label.SetWrapText(true);
    label.LoadGraphics(ResourceLoadRequestType::Synchronous);
    const FontMetrics& metrics = label.GetFont()->GetMetrics();
    std::vector<PlainLine> plainLines;
    double engineSeconds = 0.0;
    double plainSeconds = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        label.Layout();
        const auto middle = Clock::now();
        PlainWrap(metrics, text, 300.0f, plainLines);
        const auto end = Clock::now();
        engineSeconds += Seconds(start, middle);
        plainSeconds += Seconds(middle, end);
        benchmark::DoNotOptimize(label.GetLines().data());
        benchmark::DoNotOptimize(plainLines.data());
    }
    const double layouts = double(state.iterations());
    state.counters["lines"] = double(label.GetLines().size());
    state.counters["plain_lines"] = double(plainLines.size());
    state.counters["engine_us"] = engineSeconds * 1e6 / layouts;
    state.counters["plain_us"] = plainSeconds * 1e6 / layouts;
    state.counters["ratio_to_plain"] = plainSeconds > 0.0 ? engineSeconds / plainSeconds : 0.0;

    // Nothing changed: the question costs a flag test.
    constexpr int kAsks = 1000000;
    int renewed = 0;
    const auto start = Clock::now();
    for (int i = 0; i < kAsks; ++i) {
        renewed += label.UpdateLayout() ? 1 : 0;
        benchmark::DoNotOptimize(renewed);
    }
    const double unchanged = Seconds(start, Clock::now()) / kAsks;
    state.counters["unchanged_ns"] = unchanged * 1e9;
    state.counters["unchanged_to_layout"] = engineSeconds > 0.0 ? unchanged / (engineSeconds / layouts) : 0.0;
    state.counters["renewed_when_unchanged"] = renewed;
}
BENCHMARK(LabelLayout)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace QOR
