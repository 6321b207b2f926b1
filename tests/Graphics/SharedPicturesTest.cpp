// Pictures stacked with pictures of their size draw, read back and unload as pictures with textures of
// their own do: the same scene is drawn both ways in one run and the windows compared pixel for pixel.
#include "Foundation/Files/FileSystemTestSupport.h"
#include "Foundation/Math/TransformStack.h"
#include "Foundation/Renderer/RendererTestSupport.h"
#include "Graphics/AnimationList.h"
#include "Graphics/GraphicsContext.h"
#include "Objects/Object.h"
#include "Resources/ImageResource.h"
#include "Resources/ResourceManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace QOR {
namespace {

using Priority = ResourceLoadRequestType;

constexpr int kWindow = 320;
constexpr int kLargestShared = 64;

struct Picture {
    const char* name;
    int width;
    int height;
    int channels;
    bool shared; // stacked when sharing is on
};

// Odd sizes, one pixel, no alpha, grey, and one larger than the stacks take; pictures of one size
// stand side by side, so that they draw in one batch from their stack, and three of one size make
// their stack grow twice.
const Picture kPictures[] = {
    {"a.png", 7, 5, 4, true},
    {"a2.png", 7, 5, 4, true},
    {"a3.png", 7, 5, 4, true},
    {"b.png", 13, 17, 4, true},
    {"c.png", 32, 32, 4, true},
    {"c2.png", 32, 32, 4, true},
    {"d.png", 1, 1, 4, true},
    {"e.png", 9, 6, 3, true},
    {"e2.png", 9, 6, 3, true},
    {"f.png", 64, 3, 4, true},
    {"g.png", 5, 5, 1, false},
    {"big.png", 70, 40, 4, false},
};
// The stacks the shared pictures above take: one for each size and channel count.
constexpr size_t kStacks = 6;

// Every byte differs from its neighbours, alpha included, so that any change in what is sampled shows.
std::vector<uint8_t> PicturePixels(const Picture& picture, int seed)
{
    std::vector<uint8_t> pixels(size_t(picture.width) * size_t(picture.height) * size_t(picture.channels));
    uint32_t state = uint32_t(seed) * 2654435761u + 12345u;
    for (uint8_t& byte : pixels) {
        state = state * 1103515245u + 12345u;
        byte = uint8_t(state >> 16);
    }
    return pixels;
}

// One way of placing a frame: its transformation, where it stands, its opacity, tint, blend and scroll.
struct Placement {
    const char* name;
    Transformation transformation;
    Point at;
    float alpha;
    Color color;
    int32_t blend;
    Point scroll;
    bool clip;
};

std::vector<Placement> Placements()
{
    const Color white = Color::White();
    const Color tint{0.8f, 0.4f, 0.9f, 0.7f};
    auto scaled = [](float x, float y) {
        Transformation t;
        t.Scale = Point{x, y};
        return t;
    };
    Transformation turned;
    turned.Rotation = 0.5f;
    turned.Scale = Point{1.8f, 1.3f};
    turned.Pivot = Point{3.0f, 2.0f};
    Transformation quarterTurn;
    quarterTurn.Rotation = 1.5707964f;
    Transformation turnedBack = scaled(0.7f, 2.1f);
    turnedBack.Rotation = -1.0f;
    Transformation flipped = scaled(-1.5f, 1.5f);
    flipped.Translation = Point{40.0f, 0.0f};
    Transformation upsideDown = scaled(1.25f, -2.0f);
    upsideDown.Translation = Point{0.0f, 40.0f};
    return {
        {"whole pixels", Transformation{}, {3.0f, 4.0f}, 1.0f, white, kBlendAlpha, {}, false},
        {"sub-pixel position", Transformation{}, {50.37f, 4.61f}, 1.0f, white, kBlendAlpha, {}, false},
        {"magnified", scaled(2.7f, 2.7f), {100.25f, 2.5f}, 1.0f, white, kBlendAlpha, {}, false},
        {"minified", scaled(0.45f, 0.6f), {200.1f, 10.9f}, 1.0f, white, kBlendAlpha, {}, false},
        {"stretched", scaled(5.0f, 0.9f), {240.0f, 60.0f}, 1.0f, white, kBlendAlpha, {}, false},
        {"rotated", turned, {30.5f, 120.2f}, 1.0f, white, kBlendAlpha, {}, false},
        {"a quarter turn", quarterTurn, {150.0f, 40.0f}, 0.9f, white, kBlendAlpha, {}, false},
        {"turned back", turnedBack, {280.0f, 100.0f}, 1.0f, white, kBlendAlpha, {}, false},
        {"flipped", flipped, {100.0f, 130.0f}, 1.0f, white, kBlendAlpha, {}, false},
        {"upside down", upsideDown, {170.3f, 110.0f}, 1.0f, white, kBlendAlpha, {}, false},
        {"half transparent and tinted", scaled(1.5f, 1.5f), {220.6f, 150.4f}, 0.5f, tint, kBlendAlpha, {}, false},
        {"additive", scaled(2.0f, 2.0f), {10.0f, 200.0f}, 0.8f, white, kBlendAdditive, {}, false},
        {"replacing", scaled(1.1f, 1.1f), {80.0f, 210.0f}, 1.0f, white, kBlendReplace, {}, false},
        {"scrolled", scaled(2.0f, 2.0f), {130.0f, 200.0f}, 1.0f, white, kBlendAlpha, {3.5f, 1.25f}, false},
        {"clipped", scaled(3.0f, 3.0f), {200.0f, 200.0f}, 1.0f, white, kBlendAlpha, {}, true},
        {"scrolled and clipped", scaled(1.7f, 2.3f), {260.0f, 230.0f}, 1.0f, white, kBlendAlpha, {-7.25f, 2.5f},
            true},
    };
}

class SharedPictures : public RendererTest::RendererGL {
protected:
    void SetUp() override
    {
        Open(kWindow, kWindow);
        InitTransformStack();
        folder = FileTests::MakeTestFolder();
        int seed = 0;
        for (const Picture& picture : kPictures)
            ASSERT_TRUE(RendererTest::WritePng(folder + "/" + picture.name, picture.width, picture.height,
                picture.channels, PicturePixels(picture, ++seed)));
    }
    void TearDown() override
    {
        lists.clear();
        context.reset();
        manager.reset();
        RendererGL::TearDown();
        InitTransformStack();
    }

    // A manager over the folder, sharing pictures up to `largestShared` pixels a side; half the
    // lists load on the loader thread, so that both ways of uploading are drawn.
    void Load(int largestShared)
    {
        lists.clear();
        context.reset();
        manager.reset();
        renderer->BeginFrame(); // carries out the frees held back for the last frame
        renderer->settings.sharedPictureLargestSide = largestShared;
        manager = std::make_unique<ResourceManager>();
        manager->SetDataRoot(folder + "/");
        context = std::make_unique<GraphicsContextScope>(GraphicsContext{manager.get(), nullptr});
        for (const Placement& placement : Placements()) {
            for (size_t p = 0; p < std::size(kPictures); ++p) {
                auto list = std::make_unique<AnimationList>();
                Animation animation;
                animation.Name = Symbol::Intern("show");
                Frame frame;
                frame.Size = Point{float(kPictures[p].width), float(kPictures[p].height)};
                frame.SourceImageFile = kPictures[p].name;
                frame.Transformation = placement.transformation;
                animation.Frames.push_back(std::move(frame));
                list->AddAnimation(std::move(animation));
                list->SetCurrentAnimation("show");
                list->LoadGraphics(p % 2 == 0 ? Priority::Synchronous : Priority::Normal);
                lists.push_back(std::move(list));
            }
        }
        manager->ResumeLoader();
        ASSERT_TRUE(manager->WaitForQueue());
        renderer->ProcessTextureCommands();
    }

    Resource::Image* ImageOf(const Picture& picture)
    {
        ResourceRef ref = manager->GetImage(picture.name);
        return ref.As<Resource::Image>();
    }

    // The scene's draws: every picture in every placement turned or not, each placement's pictures side
    // by side.
    void RecordScene(bool turned)
    {
        const std::vector<Placement> placements = Placements();
        size_t index = 0;
        for (const Placement& placement : placements) {
            if ((placement.transformation.Rotation != 0.0f) != turned) {
                index += std::size(kPictures);
                continue;
            }
            DrawingModifications mods;
            mods.UVOffset = placement.scroll;
            mods.Clip = placement.clip;
            mods.ClipBounds = Rect{2.0f, 3.0f, 60.0f, 25.0f};
            for (size_t p = 0; p < std::size(kPictures); ++p, ++index) {
                PushTransform(Matrix3::Translation(placement.at + Point{float(p) * 9.5f, float(p) * 3.25f}));
                lists[index]->Draw(mods, placement.alpha, placement.color, placement.blend);
                PopTransform();
            }
        }
    }

    // The scene drawn once, and the window read back (rows from the bottom) with the frame's draw calls.
    std::vector<uint8_t> DrawScene(bool turned, uint64_t& drawCalls)
    {
        renderer->BeginFrame();
        RecordScene(turned);
        renderer->Bridge().ResetCounters();
        renderer->Render();
        drawCalls = renderer->Bridge().GetCounters().drawCalls;
        std::vector<uint8_t> pixels(size_t(kWindow) * kWindow * 4);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, kWindow, kWindow, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // The scene drawn into the capture texture, as a scene's cache draws, and that texture read back.
    std::vector<uint8_t> CaptureScene(bool turned)
    {
        renderer->BeginFrame();
        renderer->BeginCapture();
        renderer->Clear(); // the capture keeps what the last one drew
        RecordScene(turned);
        renderer->EndCapture();
        const Texture* capture = renderer->CaptureTexture();
        std::vector<uint8_t> pixels;
        if (capture == nullptr || int(capture->width) != kWindow || int(capture->height) != kWindow) {
            ADD_FAILURE() << "no capture of the window's size";
            return pixels;
        }
        renderer->ClearPixelCache();
        for (int y = 0; y < kWindow; ++y)
            for (int x = 0; x < kWindow; ++x) {
                const uint32_t pixel = renderer->ReadTexturePixel(capture, x, y);
                for (int c = 0; c < 4; ++c)
                    pixels.push_back(uint8_t(pixel >> (8 * c)));
            }
        return pixels;
    }

    // Every pixel and opacity of every picture as read back.
    std::vector<uint32_t> ReadBack()
    {
        std::vector<uint32_t> values;
        for (const Picture& picture : kPictures) {
            Resource::Image* image = ImageOf(picture);
            for (int y = -1; y <= picture.height; ++y)
                for (int x = -1; x <= picture.width; ++x) {
                    values.push_back(image->GetPixel(Point{float(x), float(y)}));
                    values.push_back(image->GetAlpha(Point{float(x), float(y)}));
                }
        }
        return values;
    }

    std::string folder;
    std::unique_ptr<ResourceManager> manager;
    std::unique_ptr<GraphicsContextScope> context;
    std::vector<std::unique_ptr<AnimationList>> lists;
};

// The pixels where two windows differ, and the largest difference of a channel; the first few are
// reported as failures when they must not differ at all.
struct Difference {
    int pixels = 0;
    int largest = 0;
};

Difference Compare(const std::vector<uint8_t>& own, const std::vector<uint8_t>& shared, bool exact)
{
    Difference difference;
    EXPECT_EQ(shared.size(), own.size());
    for (size_t i = 0; i + 3 < own.size() && i + 3 < shared.size(); i += 4) {
        int largest = 0;
        for (size_t c = 0; c < 3; ++c)
            largest = std::max(largest, std::abs(int(own[i + c]) - int(shared[i + c])));
        if (largest == 0)
            continue;
        difference.largest = std::max(difference.largest, largest);
        if (difference.pixels++ < 5 && exact) {
            const int x = int(i / 4) % kWindow;
            const int y = kWindow - 1 - int(i / 4) / kWindow;
            ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(shared[i]) << " " << int(shared[i + 1])
                          << " " << int(shared[i + 2]) << ", drawn from its own texture " << int(own[i]) << " "
                          << int(own[i + 1]) << " " << int(own[i + 2]);
        }
    }
    return difference;
}

// Enough of the window is drawn: a blank window would compare equal too.
int Lit(const std::vector<uint8_t>& pixels)
{
    int lit = 0;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
        lit += pixels[i] + pixels[i + 1] + pixels[i + 2] != 0;
    return lit;
}

// Pictures placed square to the window (moved to fractions of a pixel, magnified, minified, flipped,
// tinted, blended, scrolled, clipped) draw exactly the same pixels from a stack, edges included, and
// read back the same pixels and opacities; the stacks draw in fewer calls.
TEST_F(SharedPictures, DrawAndReadBackAsPicturesOfTheirOwnDo)
{
    Load(0);
    for (const Picture& picture : kPictures) {
        const Texture* texture = ImageOf(picture)->GetTexture();
        ASSERT_NE(texture, nullptr) << picture.name;
        EXPECT_EQ(texture->page, nullptr) << picture.name;
    }
    EXPECT_EQ(renderer->SharedPageCount(), 0u);
    uint64_t ownDrawCalls = 0;
    const std::vector<uint8_t> own = DrawScene(false, ownDrawCalls);
    const std::vector<uint32_t> ownReadBack = ReadBack();

    Load(kLargestShared);
    for (const Picture& picture : kPictures) {
        const Texture* texture = ImageOf(picture)->GetTexture();
        ASSERT_NE(texture, nullptr) << picture.name;
        EXPECT_EQ(texture->page != nullptr, picture.shared) << picture.name;
    }
    EXPECT_EQ(renderer->SharedPageCount(), kStacks) << "one stack for each size and channel count";
    uint64_t sharedDrawCalls = 0;
    const std::vector<uint8_t> shared = DrawScene(false, sharedDrawCalls);
    EXPECT_LT(sharedDrawCalls, ownDrawCalls);
    EXPECT_GT(Lit(own), kWindow * kWindow / 10);
    EXPECT_EQ(Compare(own, shared, true).pixels, 0);
    EXPECT_EQ(ReadBack(), ownReadBack);
}

// Turned pictures sample between texels along both axes: a picture in a stack is sampled at the
// coordinates of its own texture, so they too come out the same, pixel for pixel; they draw in the
// calls they would from textures of their own.
TEST_F(SharedPictures, TurnedPicturesDrawAsPicturesOfTheirOwnDo)
{
    uint64_t ownDrawCalls = 0;
    Load(0);
    const std::vector<uint8_t> own = DrawScene(true, ownDrawCalls);
    Load(kLargestShared);
    uint64_t sharedDrawCalls = 0;
    const std::vector<uint8_t> shared = DrawScene(true, sharedDrawCalls);
    EXPECT_GT(Lit(own), 1000);
    EXPECT_EQ(Compare(own, shared, true).pixels, 0);
    EXPECT_EQ(sharedDrawCalls, ownDrawCalls);
}

// Drawn into a render target, pictures in stacks leave the pixels that pictures of their own leave.
TEST_F(SharedPictures, DrawIntoACaptureAsPicturesOfTheirOwnDo)
{
    if (!renderer->UsesFramebuffers())
        GTEST_SKIP() << "the GL has no framebuffer objects";
    Load(0);
    const std::vector<uint8_t> own = CaptureScene(false);
    const std::vector<uint8_t> ownTurned = CaptureScene(true);
    Load(kLargestShared);
    EXPECT_GT(Lit(own), kWindow * kWindow / 10);
    EXPECT_GT(Lit(ownTurned), 1000);
    EXPECT_EQ(Compare(own, CaptureScene(false), true).pixels, 0);
    EXPECT_EQ(Compare(ownTurned, CaptureScene(true), true).pixels, 0);
}

// A stack grows, into a new GL texture, when a picture of its size loads while a frame that draws the
// stack's pictures is recorded: the frame draws as recorded, and the pictures read back the same.
TEST_F(SharedPictures, AStackGrowingUnderARecordedFrameDrawsItTheSame)
{
    uint64_t drawCalls = 0;
    Load(0);
    const std::vector<uint8_t> own = DrawScene(false, drawCalls);
    const std::vector<uint32_t> ownReadBack = ReadBack();
    Load(kLargestShared);
    const Picture& picture = kPictures[0];
    const Texture* stack = ImageOf(picture)->GetTexture()->page;
    ASSERT_NE(stack, nullptr);
    const int32_t depth = stack->depth;
    // The recorded scene stays in the list; the pictures that fill the stack come after it.
    DrawScene(false, drawCalls);
    std::vector<ResourceRef> joining;
    for (int i = 0; i < depth; ++i) {
        const std::string name = "more" + std::to_string(i) + ".png";
        ASSERT_TRUE(RendererTest::WritePng(folder + "/" + name, picture.width, picture.height, picture.channels,
            PicturePixels(picture, 100 + i)));
        joining.push_back(manager->GetImage(name));
        joining.back()->Request(Priority::Synchronous);
        ASSERT_NE(joining.back().As<Resource::Image>()->GetTexture(), nullptr);
    }
    EXPECT_GT(stack->depth, depth);
    EXPECT_EQ(renderer->SharedPageCount(), kStacks);
    renderer->Render();
    std::vector<uint8_t> again(size_t(kWindow) * kWindow * 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kWindow, kWindow, GL_RGBA, GL_UNSIGNED_BYTE, again.data());
    EXPECT_EQ(Compare(own, again, true).pixels, 0);
    EXPECT_EQ(ReadBack(), ownReadBack);
    for (int i = 0; i < depth; ++i) {
        const Texture* texture = joining[size_t(i)].As<Resource::Image>()->GetTexture();
        EXPECT_EQ(texture->page, stack);
        const std::vector<uint8_t> pixels = PicturePixels(picture, 100 + i);
        const uint8_t* last = &pixels[pixels.size() - 4];
        EXPECT_EQ(renderer->ReadTexturePixel(texture, picture.width - 1, picture.height - 1),
            uint32_t(last[0]) | uint32_t(last[1]) << 8 | uint32_t(last[2]) << 16 | uint32_t(last[3]) << 24);
    }
}

// Many pictures of one size, deep into their stack (where a layer's coordinate is largest), each
// turned or square to the window, scaled and moved by fractions of a pixel: each draws as from its own
// texture. The software GL's pixels of a turned quad depend on the draw call it is part of, so turned
// quads from a stack end the batch at each picture as textures of their own would; square quads batch.
TEST_F(SharedPictures, PicturesDeepInAStackDrawAsPicturesOfTheirOwnDo)
{
    constexpr int kMany = 150;
    const Picture picture{"many", 5, 4, 4, true};
    for (int i = 0; i < kMany; ++i)
        ASSERT_TRUE(RendererTest::WritePng(folder + "/many" + std::to_string(i) + ".png", picture.width,
            picture.height, picture.channels, PicturePixels(picture, 1000 + i)));
    struct Case {
        const char* name;
        bool turned;
        Point scale;
    } const cases[] = {
        {"turned", true, {3.1f, 2.7f}},
        {"square", false, {3.1f, 2.7f}},
        {"square, flipped", false, {-2.3f, 3.3f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto drawAll = [&](bool shareable, uint64_t& drawCalls) {
            std::vector<Texture*> textures;
            for (int i = 0; i < kMany; ++i) {
                textures.push_back(
                    renderer->LoadTexture((folder + "/many" + std::to_string(i) + ".png").c_str(), shareable));
                EXPECT_EQ(textures.back()->page != nullptr, shareable);
            }
            renderer->BeginFrame();
            for (int i = 0; i < kMany; ++i) {
                const Point at{float(i % 15) * 21.3f + 8.17f, float(i / 15) * 31.7f + 6.61f};
                renderer->DrawSprite(textures[size_t(i)], at, Point{}, Point{5.0f, 4.0f}, 1.0f,
                    c.turned ? 0.3f + float(i) * 0.37f : 0.0f, Color::White(), Point{2.5f, 2.0f}, c.scale,
                    kBlendAlpha);
            }
            renderer->Bridge().ResetCounters();
            renderer->Render();
            drawCalls = renderer->Bridge().GetCounters().drawCalls;
            std::vector<uint8_t> pixels(size_t(kWindow) * kWindow * 4);
            glReadBuffer(GL_BACK);
            glReadPixels(0, 0, kWindow, kWindow, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            renderer->BeginFrame();
            for (Texture* texture : textures)
                renderer->FreeTexture(texture);
            renderer->BeginFrame();
            return pixels;
        };
        uint64_t ownDrawCalls = 0;
        uint64_t sharedDrawCalls = 0;
        const std::vector<uint8_t> own = drawAll(false, ownDrawCalls);
        const std::vector<uint8_t> shared = drawAll(true, sharedDrawCalls);
        EXPECT_GT(Lit(own), kMany * 40);
        EXPECT_EQ(Compare(own, shared, true).pixels, 0);
        EXPECT_EQ(renderer->SharedPageCount(), 0u) << "the stack goes with its last picture";
        if (c.turned)
            EXPECT_EQ(sharedDrawCalls, ownDrawCalls);
        else
            EXPECT_EQ(sharedDrawCalls, 1u);
    }
}

TEST_F(SharedPictures, UnloadingGivesThePagesBack)
{
    Load(kLargestShared);
    EXPECT_EQ(renderer->SharedPageCount(), kStacks);
    uint64_t drawCalls = 0;
    DrawScene(false, drawCalls);
    for (const Picture& picture : kPictures)
        manager->GetImage(picture.name)->Unload();
    lists.clear();
    // The recorded frame still names the pictures: their layers go when it is emptied.
    EXPECT_EQ(renderer->SharedPageCount(), kStacks);
    renderer->BeginFrame();
    EXPECT_EQ(renderer->SharedPageCount(), 0u);
}

} // namespace
} // namespace QOR

