#include "Foundation/Renderer/CommandList.h"
#include "Foundation/Renderer/LoadingScreen.h"
#include "Foundation/Renderer/Texture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace QOR {
namespace {

Texture MakeTexture(float width, float height, float glWidth, float glHeight, float fullWidth, float fullHeight)
{
    Texture texture;
    texture.width = width;
    texture.height = height;
    texture.glWidth = glWidth;
    texture.glHeight = glHeight;
    texture.fullWidth = fullWidth;
    texture.fullHeight = fullHeight;
    texture.channels = 4;
    return texture;
}

void ExpectCorner(const Vertex& vertex, float x, float y)
{
    EXPECT_NEAR(vertex.x, x, 1e-4);
    EXPECT_NEAR(vertex.y, y, 1e-4);
}

TEST(RendererCommandList, SpriteCornersUnderScaleAndRotation)
{
    Texture texture = MakeTexture(64, 64, 64, 64, 64, 64);
    const Color white = Color::White();
    struct SpriteCase {
        const char* name;
        Point position;
        float rotation;
        Point pivot;
        Point scale;
        Point corners[4];
    };
    const float halfPi = float(M_PI / 2);
    const SpriteCase cases[] = {
        {"scaled", {5, 7}, 0.0f, {0, 0}, {2, 1}, {{5, 7}, {25, 7}, {25, 17}, {5, 17}}},
        {"quarter turn about the top-left", {100, 100}, halfPi, {0, 0}, {2, 1},
            {{100, 100}, {100, 120}, {90, 120}, {90, 100}}},
        {"half turn about the centre", {0, 0}, float(M_PI), {5, 5}, {1, 1}, {{10, 10}, {0, 10}, {0, 0}, {10, 0}}},
    };
    for (const SpriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        CommandList list;
        list.DrawSprite(&texture, c.position, {0, 0}, {10, 10}, 1.0f, c.rotation, white, c.pivot, c.scale, kBlendAlpha);
        ASSERT_EQ(list.Vertices().size(), 4u);
        for (int i = 0; i < 4; ++i)
            ExpectCorner(list.Vertices()[size_t(i)], c.corners[i].x, c.corners[i].y);
    }
}

TEST(RendererCommandList, TextureCoordinatesFollowPaddingAndFullSize)
{
    // A 100 x 50 picture padded into a 128 x 64 GL texture, standing for a 200 x 100 original.
    Texture texture = MakeTexture(100, 50, 128, 64, 200, 100);
    CommandList list;
    list.DrawSprite(&texture, {0, 0}, {20, 10}, {100, 40}, 0.5f, 0.0f, Color{0.2f, 0.4f, 0.6f, 0.8f}, {0, 0},
        {1, 1}, kBlendAlpha);
    const std::vector<Vertex>& v = list.Vertices();
    ASSERT_EQ(v.size(), 4u);
    const float uL = 20.0f * 100 / (200 * 128), uR = 120.0f * 100 / (200 * 128);
    const float vT = 10.0f * 50 / (100 * 64), vB = 50.0f * 50 / (100 * 64);
    EXPECT_FLOAT_EQ(v[0].u, uL);
    EXPECT_FLOAT_EQ(v[0].v, vT);
    EXPECT_FLOAT_EQ(v[1].u, uR);
    EXPECT_FLOAT_EQ(v[1].v, vT);
    EXPECT_FLOAT_EQ(v[2].u, uR);
    EXPECT_FLOAT_EQ(v[2].v, vB);
    EXPECT_FLOAT_EQ(v[3].u, uL);
    EXPECT_FLOAT_EQ(v[3].v, vB);
    // The drawn size is the source size in full-image units.
    EXPECT_FLOAT_EQ(v[2].x, 100.0f);
    EXPECT_FLOAT_EQ(v[2].y, 40.0f);
    EXPECT_FLOAT_EQ(v[0].r, 0.2f);
    EXPECT_FLOAT_EQ(v[0].a, 0.4f);
}

TEST(RendererCommandList, BatchingJoinsOnlyAdjacentQuads)
{
    Texture texture = MakeTexture(8, 8, 8, 8, 8, 8);
    CommandList list;
    const Vertex v{};
    list.AppendQuad(v, v, v, v);
    list.AppendQuad(v, v, v, v);
    ASSERT_EQ(list.Commands().size(), 1u);
    EXPECT_EQ(list.Commands()[0].second, 8u);

    list.DrawSprite(&texture, {0, 0}, {0, 0}, {8, 8}, 1, 0, Color::White(), {0, 0}, {1, 1}, kBlendAlpha);
    list.DrawSprite(&texture, {0, 0}, {0, 0}, {8, 8}, 1, 0, Color::White(), {0, 0}, {1, 1}, kBlendAlpha);
    const std::vector<RenderCommand>& commands = list.Commands();
    ASSERT_EQ(commands.size(), 7u);
    const uint32_t types[] = {kCommandDrawQuads, kCommandBindTexture, kCommandSetBlendMode, kCommandDrawQuads,
        kCommandBindTexture, kCommandSetBlendMode, kCommandDrawQuads};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(commands[i].type, types[i]) << i;
    EXPECT_EQ(commands[1].TextureArgument(), &texture);
    EXPECT_EQ(commands[3].argument, 8u);
    EXPECT_EQ(commands[6].argument, 12u);
    EXPECT_EQ(commands[6].second, 4u);
}

TEST(RendererCommandList, CommandsHoldPointerSizedTexturesAndClipRectangles)
{
    static_assert(sizeof(RenderCommand{}.argument) == sizeof(void*));
    CommandList list;
    list.SetClipRect(1, 2, 3, 4);
    list.ResetClipRect();
    list.SetClipRect(-5, -6, 7, 8);
    ASSERT_EQ(list.Clips().size(), 10u);
    EXPECT_EQ(list.Commands()[0].type, kCommandScissor);
    EXPECT_EQ(list.Commands()[0].argument, 1u);
    EXPECT_EQ(list.Commands()[0].second, 0u);
    EXPECT_EQ(list.Commands()[1].argument, 0u);
    EXPECT_EQ(list.Commands()[2].second, 5u);
    EXPECT_EQ((std::vector<int32_t>(list.Clips().begin() + 5, list.Clips().end())),
        (std::vector<int32_t>{4, -5, -6, 7, 8}));
}

TEST(RendererCommandList, SteadyFramesKeepTheirStorage)
{
    Texture texture = MakeTexture(8, 8, 8, 8, 8, 8);
    CommandList list;
    list.Reserve(200, 256, 32);
    for (int frame = 0; frame < 3; ++frame) {
        list.Empty();
        for (int i = 0; i < 40; ++i)
            list.DrawSprite(&texture, {0, 0}, {0, 0}, {8, 8}, 1, 0, Color::White(), {0, 0}, {1, 1}, kBlendAlpha);
    }
    const Vertex* vertices = list.Vertices().data();
    const RenderCommand* commands = list.Commands().data();
    list.Empty();
    for (int i = 0; i < 40; ++i)
        list.DrawSprite(&texture, {0, 0}, {0, 0}, {8, 8}, 1, 0, Color::White(), {0, 0}, {1, 1}, kBlendAlpha);
    EXPECT_EQ(list.Vertices().data(), vertices);
    EXPECT_EQ(list.Commands().data(), commands);
}

TEST(RendererLoadingScreen, AnimationAtTheStartAndAQuarterTurnLater)
{
    // A 256 x 256 picture: source rectangles map one to one onto texture coordinates / 256.
    Texture texture = MakeTexture(256, 256, 256, 256, 256, 256);
    struct Frame {
        uint64_t ticks;
        float glowGreen, letteringAlpha, glintX, carrierX;
    };
    const double t = M_PI / 4; // 1500 * pi / 4 ticks: cos 2t = 0, sin t = 0.7071
    const Frame frames[] = {
        {0, 1.0f, 0.0f, float(90 + 35 * std::cos(-0.5)), 125.0f},
        {uint64_t(1500 * t + 0.5), 0.85f, 0.7071f, float(90 + 35 * std::cos(2 * t - 0.5)), 90.0f},
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.ticks);
        CommandList list;
        RecordLoadingAnimation(list, &texture, {1000, 800}, f.ticks);
        const std::vector<Vertex>& v = list.Vertices();
        ASSERT_EQ(v.size(), 16u);
        ExpectCorner(v[0], 1000, 800);
        ExpectCorner(v[2], 1199, 972);
        EXPECT_NEAR(v[0].g, f.glowGreen, 1e-3);
        EXPECT_NEAR(v[0].a, 0.8f, 1e-6);
        EXPECT_NEAR(v[0].u, 2.0f / 256, 1e-6);
        ExpectCorner(v[4], 1040, 893);
        EXPECT_NEAR(v[4].a, f.letteringAlpha, 1e-3);
        EXPECT_NEAR(v[8].x, 1000 + f.glintX, 1e-2);
        EXPECT_NEAR(v[8].y, 934, 1e-4);
        EXPECT_NEAR(v[12].x, 1000 + f.carrierX, 1e-2);
        EXPECT_NEAR(v[14].y, 954, 1e-4);
        const int32_t modes[] = {kBlendAlpha, kBlendAdditive, kBlendAdditive, kBlendAlpha};
        for (size_t sprite = 0; sprite < 4; ++sprite)
            EXPECT_EQ(list.Commands()[sprite * 3 + 1].argument, uintptr_t(modes[sprite]));
    }
}

} // namespace
} // namespace QOR
