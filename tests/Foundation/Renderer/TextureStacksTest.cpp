// Pictures stack by size and channel count, a stack holds a bounded number of layers, layers are taken
// again once given back, and an emptied stack goes to the caller.
#include "Foundation/Renderer/TextureStacks.h"

#include <gtest/gtest.h>

#include <vector>

namespace QOR {
namespace {

Texture Picture(int width, int height, int channels)
{
    Texture texture;
    texture.width = float(width);
    texture.height = float(height);
    texture.glWidth = float(width);
    texture.glHeight = float(height);
    texture.fullWidth = float(width);
    texture.fullHeight = float(height);
    texture.channels = channels;
    return texture;
}

TEST(TextureStacks, PicturesStackByTheirSizeAndChannelsAndStacksGoWhenEmpty)
{
    TextureStacks stacks;
    stacks.SetLargestSide(2048);
    Texture a = Picture(7, 5, 4), b = Picture(7, 5, 4), rgb = Picture(7, 5, 3), taller = Picture(7, 6, 4);
    ASSERT_TRUE(stacks.Place(a));
    ASSERT_TRUE(stacks.Place(b));
    ASSERT_TRUE(stacks.Place(rgb));
    ASSERT_TRUE(stacks.Place(taller));
    EXPECT_EQ(a.page, b.page);
    EXPECT_NE(a.page, rgb.page);
    EXPECT_NE(a.page, taller.page);
    EXPECT_EQ(a.layer, 0);
    EXPECT_EQ(b.layer, 1);
    EXPECT_TRUE(a.stacked && a.page->stacked);
    // The coordinates of a layer are the ones of a texture of the picture's own.
    float own[4], stacked[4];
    Texture alone = Picture(7, 5, 4);
    alone.SourceRect(Point{1.5f, 2.0f}, Point{3.25f, 2.5f}, own);
    b.SourceRect(Point{1.5f, 2.0f}, Point{3.25f, 2.5f}, stacked);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(own[i], stacked[i]) << i;
    EXPECT_EQ(b.LayerCoordinate(), 1.5f);
    EXPECT_EQ(alone.LayerCoordinate(), 0.0f);
    EXPECT_EQ(stacks.StackCount(), 3u);

    Texture* stackOfA = a.page;
    EXPECT_EQ(stacks.Remove(a), nullptr) << "b is still in it";
    EXPECT_EQ(a.page, nullptr);
    EXPECT_FALSE(a.stacked);
    Texture c = Picture(7, 5, 4);
    ASSERT_TRUE(stacks.Place(c));
    EXPECT_EQ(c.page, stackOfA);
    EXPECT_EQ(c.layer, 0) << "the layer given back is taken again";
    EXPECT_EQ(stacks.Remove(c), nullptr);
    Texture* emptied = stacks.Remove(b);
    ASSERT_EQ(emptied, stackOfA);
    delete emptied;
    EXPECT_EQ(stacks.Remove(b), nullptr) << "removed once only";
    EXPECT_EQ(stacks.StackCount(), 2u);
    delete stacks.Remove(rgb);
    delete stacks.Remove(taller);
    EXPECT_EQ(stacks.StackCount(), 0u);
}

TEST(TextureStacks, AFullStackOpensAnotherAndWhatCannotStackStaysOut)
{
    TextureStacks stacks;
    Texture early = Picture(4, 4, 4);
    EXPECT_FALSE(stacks.Place(early)) << "no GL told its largest 3D texture yet";
    stacks.SetLargestSide(64);
    // Layers are bounded by the GL's largest 3D texture and by the bytes a stack may hold, in powers of two.
    EXPECT_EQ(stacks.LayersPerStack(4, 4, 4), 64u);
    EXPECT_EQ(stacks.LayersPerStack(64, 64, 4), 64u);
    stacks.SetLargestSide(2048);
    EXPECT_EQ(stacks.LayersPerStack(512, 512, 4), 16u);
    EXPECT_EQ(stacks.LayersPerStack(500, 300, 3), 32u);
    EXPECT_EQ(stacks.LayersPerStack(2048, 2048, 4), 1u);
    for (Texture tooLarge : {Picture(2049, 4, 4), Picture(4, 2049, 4), Picture(0, 4, 4), Picture(4, 0, 4)}) {
        EXPECT_FALSE(stacks.Place(tooLarge));
        EXPECT_EQ(tooLarge.page, nullptr);
    }

    std::vector<Texture> pictures(17, Picture(512, 512, 4));
    for (Texture& picture : pictures)
        ASSERT_TRUE(stacks.Place(picture));
    EXPECT_EQ(pictures[15].page, pictures[0].page);
    EXPECT_EQ(pictures[15].layer, 15);
    EXPECT_NE(pictures[16].page, pictures[0].page);
    EXPECT_EQ(pictures[16].layer, 0);
    EXPECT_EQ(stacks.StackCount(), 2u);
    // A layer given back in the full stack takes the next picture of the size there.
    EXPECT_EQ(stacks.Remove(pictures[3]), nullptr);
    Texture next = Picture(512, 512, 4);
    ASSERT_TRUE(stacks.Place(next));
    EXPECT_EQ(next.page, pictures[0].page);
    EXPECT_EQ(next.layer, 3);
    for (Texture* picture : {&pictures[0], &next})
        delete stacks.Remove(*picture);
    for (Texture& picture : pictures)
        delete stacks.Remove(picture);
    EXPECT_EQ(stacks.StackCount(), 0u);
}

} // namespace
} // namespace QOR
