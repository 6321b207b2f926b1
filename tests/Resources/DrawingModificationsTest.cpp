#include "Resources/DrawingModifications.h"

#include <gtest/gtest.h>

#include <limits>

namespace QOR {
namespace {

struct PixelCase {
    const char* name;
    Point uvOffset;
    Point p;
    Point expected;
};

TEST(MapToImagePixel, ScrollWrapsAroundTheImage)
{
    // A 64 x 32 image without clipping.
    const PixelCase cases[] = {
        {"no scroll", {0, 0}, {12.5f, 3}, {12.5f, 3}},
        {"scroll wraps past the right edge", {10, 0}, {60, 5}, {6, 5}},
        {"scroll of whole widths", {128, -64}, {7, 9}, {7, 9}},
        {"negative scroll wraps from the left edge", {-10, 0}, {4, 5}, {58, 5}},
        {"negative scroll inside the image", {-10, 0}, {40, 5}, {30, 5}},
        {"negative vertical scroll", {0, -40}, {1, 2}, {1, 26}},
        {"left of the image", {10, 0}, {-0.5f, 5}, {-1, 5}},
        {"right edge is outside", {0, 0}, {64, 5}, {-1, 5}},
        {"below the image", {0, 0}, {3, 32}, {3, -1}},
        {"outside on both axes", {0, 0}, {-3, 40}, {-1, -1}},
    };
    for (const PixelCase& c : cases) {
        DrawingModifications mods;
        mods.UVOffset = c.uvOffset;
        const Point got = DrawingModifications::MapToImagePixel(mods, 64, 32, c.p, Matrix3());
        EXPECT_FLOAT_EQ(got.x, c.expected.x) << c.name;
        EXPECT_FLOAT_EQ(got.y, c.expected.y) << c.name;
    }
}

TEST(MapToImagePixel, ResultIsAlwaysAPixelOrAMiss)
{
    DrawingModifications mods;
    for (float offset : {-1e-7f, -63.9999f, -1e9f, 1e9f, -0.0f, std::numeric_limits<float>::infinity(),
             std::numeric_limits<float>::quiet_NaN()}) {
        mods.UVOffset = {offset, offset};
        for (float x : {0.0f, 1e-6f, 0.5f, 63.99999f, std::numeric_limits<float>::quiet_NaN()}) {
            const Point got = DrawingModifications::MapToImagePixel(mods, 64, 64, {x, x}, Matrix3());
            EXPECT_TRUE(got.x == -1.0f || (got.x >= 0.0f && got.x < 64.0f)) << offset << " " << x << " " << got.x;
            EXPECT_TRUE(got.y == -1.0f || (got.y >= 0.0f && got.y < 64.0f)) << offset << " " << x << " " << got.y;
        }
    }
}

TEST(MapToImagePixel, ClipBoundsAreMappedIntoImageSpace)
{
    DrawingModifications mods;
    mods.Clip = true;
    mods.ClipBounds = {100, 200, 120, 210}; // owner space
    // The image sits at (90, 195) in the owner's space, so the clip covers image x 10..30, y 5..15.
    const Matrix3 imageFromOwner = Matrix3::Translation(-90, -195);
    const PixelCase cases[] = {
        {"inside the clip", {0, 0}, {10, 5}, {10, 5}},
        {"clip end is outside", {0, 0}, {30, 15}, {-1, -1}},
        {"left of the clip", {0, 0}, {9.9f, 6}, {-1, 6}},
        {"above the clip", {0, 0}, {20, 4}, {20, -1}},
        {"the clip tests the point before the scroll", {40, 0}, {29, 14}, {5, 14}},
    };
    for (const PixelCase& c : cases) {
        mods.UVOffset = c.uvOffset;
        const Point got = DrawingModifications::MapToImagePixel(mods, 64, 64, c.p, imageFromOwner);
        EXPECT_FLOAT_EQ(got.x, c.expected.x) << c.name;
        EXPECT_FLOAT_EQ(got.y, c.expected.y) << c.name;
    }
}

TEST(MapToImagePixel, EmptyImageIsAMiss)
{
    const Point got = DrawingModifications::MapToImagePixel({}, 0, -5, {0, 0}, Matrix3());
    EXPECT_EQ(got, (Point{-1, -1}));
}

// The word test must agree with the comparison it stands for, for the zeros of both signs, the
// smallest scrolls and scrolls that are not numbers.
TEST(DrawingModifications, DrawsWholeExactlyWithoutScrollOrClip)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const struct {
        Point uvOffset;
        bool clip;
    } cases[] = {{{0.0f, 0.0f}, false}, {{-0.0f, 0.0f}, false}, {{0.0f, -0.0f}, false}, {{-0.0f, -0.0f}, false},
        {{tiny, 0.0f}, false}, {{0.0f, -tiny}, false}, {{0.5f, 0.0f}, false}, {{0.0f, -3.0f}, false},
        {{nan, 0.0f}, false}, {{0.0f, -nan}, false}, {{inf, 0.0f}, false}, {{-0.0f, -inf}, false},
        {{0.0f, 0.0f}, true}, {{-0.0f, 0.0f}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.uvOffset.x << ";" << c.uvOffset.y << " clip " << c.clip);
        DrawingModifications mods;
        mods.UVOffset = c.uvOffset;
        mods.Clip = c.clip;
        EXPECT_EQ(mods.DrawsWhole(), mods.UVOffset == Point{} && !mods.Clip);
    }
}

} // namespace
} // namespace QOR
