/*
 * Checks the texture atlas in two parts. WithBorder copies a picture into a larger buffer whose
 * border repeats the nearest edge pixel. Place and Remove pack pictures onto square pages, one
 * page per channel count. Remove hands an emptied page to the caller. Place refuses pictures that
 * are empty or cannot fit a page with their borders. Picture builds a texture sized as if it stood
 * alone, so any change to glWidth or page coordinates comes from Place.
 */
#include "Foundation/Renderer/TextureAtlas.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace QOR {
namespace {

constexpr int32_t kBorder = TextureAtlas::kBorder;

// Sets the width, full and GL sizes all to the picture's own size. After Place, glWidth reads the
// page side instead, which is 64 in the test below.
Texture Picture(int32_t width, int32_t height, int32_t channels)
{
    Texture texture;
    texture.width = texture.fullWidth = texture.glWidth = float(width);
    texture.height = texture.fullHeight = texture.glHeight = float(height);
    texture.channels = channels;
    return texture;
}

// The border repeats the nearest edge pixel all round, corners included.
TEST(TextureAtlas, TheBorderRepeatsTheEdgePixels)
{
    const uint8_t pixels[] = {1, 2, 3, 4, 5, 6}; // 3 x 2, one channel
    const int32_t width = 3;
    const int32_t height = 2;
    // The result is (width + 2 * kBorder) by (height + 2 * kBorder) bytes at one channel. The
    // caller owns it and releases it with SDL_free.
    uint8_t* bordered = TextureAtlas::WithBorder(pixels, width, height, 1);
    ASSERT_NE(bordered, nullptr);
    const int32_t outWidth = width + 2 * kBorder;
    for (int32_t y = 0; y < height + 2 * kBorder; ++y)
        for (int32_t x = 0; x < outWidth; ++x) {
            // Clamping sends every border pixel to the nearest edge pixel. The corners take the
            // corner pixel: for x = 0, y = 0 this is pixels[0], and the far corner maps to column
            // 2, row 1.
            const int32_t sourceX = std::clamp(x - kBorder, 0, width - 1);
            const int32_t sourceY = std::clamp(y - kBorder, 0, height - 1);
            EXPECT_EQ(bordered[y * outWidth + x], pixels[sourceY * width + sourceX]) << x << ", " << y;
        }
    SDL_free(bordered);
}

TEST(TextureAtlas, PagesHoldOneChannelCountAndGoWhenEmpty)
{
    // The page side is 64 pixels, which the glWidth check below confirms.
    TextureAtlas atlas(64);
    Texture a = Picture(10, 10, 4);
    Texture b = Picture(10, 10, 4);
    Texture rgb = Picture(10, 10, 3);
    ASSERT_TRUE(atlas.Place(a));
    ASSERT_TRUE(atlas.Place(b));
    // The two four-channel pictures share one page, while the three-channel one needs a page of
    // its own, so two pages exist.
    ASSERT_TRUE(atlas.Place(rgb));
    EXPECT_EQ(a.page, b.page);
    EXPECT_NE(a.page, rgb.page);
    EXPECT_EQ(atlas.PageCount(), 2u);
    EXPECT_EQ(a.glWidth, 64.0f);
    EXPECT_EQ(a.pageX, float(kBorder));
    EXPECT_EQ(a.pageY, float(kBorder));
    // a starts at kBorder and its 10 pixels end at 10 + kBorder. a's right border and b's left
    // border add 2 * kBorder more, so b starts at 10 + 3 * kBorder.
    EXPECT_EQ(b.pageX, float(10 + 3 * kBorder)) << "beside a, past both borders";
    EXPECT_EQ(a.page->channels, 4);
    EXPECT_EQ(rgb.page->channels, 3);

    // Remove returns null while the page still holds other pictures. It also clears the removed
    // texture's page, so removing it again is a no-op that also returns null.
    EXPECT_EQ(atlas.Remove(a), nullptr) << "b is still there";
    EXPECT_EQ(a.page, nullptr);
    EXPECT_EQ(atlas.Remove(a), nullptr) << "removed twice";
    // Removing the last picture on a page returns the page texture itself. The caller must delete
    // it, and PageCount drops by one.
    Texture* emptied = atlas.Remove(b);
    ASSERT_NE(emptied, nullptr);
    EXPECT_EQ(emptied->channels, 4);
    delete emptied;
    EXPECT_EQ(atlas.PageCount(), 1u);
    delete atlas.Remove(rgb);
    EXPECT_EQ(atlas.PageCount(), 0u);
}

TEST(TextureAtlas, PicturesThatCannotFitStayOutAndAFullPageOpensAnother)
{
    TextureAtlas atlas(64);
    // With its two borders, exact is 64 pixels each way and fills a page. tooWide is one pixel
    // more, so it fits no page and opens none.
    Texture exact = Picture(64 - 2 * kBorder, 64 - 2 * kBorder, 4);
    Texture tooWide = Picture(64 - 2 * kBorder + 1, 1, 4);
    // A picture of width zero is refused and opens no page.
    Texture empty = Picture(0, 5, 4);
    EXPECT_FALSE(atlas.Place(tooWide));
    EXPECT_EQ(tooWide.page, nullptr);
    EXPECT_FALSE(atlas.Place(empty));
    EXPECT_EQ(atlas.PageCount(), 0u);
    ASSERT_TRUE(atlas.Place(exact));
    Texture next = Picture(1, 1, 4);
    // exact leaves no room on its page, so even a 1 x 1 picture opens a second page.
    ASSERT_TRUE(atlas.Place(next));
    EXPECT_NE(next.page, exact.page);
    EXPECT_EQ(atlas.PageCount(), 2u);
    delete atlas.Remove(exact);
    delete atlas.Remove(next);
    EXPECT_EQ(atlas.PageCount(), 0u);
}

} // namespace
} // namespace QOR
