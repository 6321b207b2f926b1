#include "Foundation/Renderer/Projection.h"

#include <gtest/gtest.h>

namespace QOR {
namespace {

struct ProjectionCase {
    const char* name;
    int windowWidth, windowHeight;
    float offsetX, offsetY;
    float visibleLeft, visibleTop, visibleWidth, visibleHeight;
    float unitsPerPixel;
    int viewport[4];
};

// The default design (1542 x 1024) with the default minimum rectangle (131, 34)-(1411, 900).
const ProjectionCase kCases[] = {
    {"design size", 1542, 1024, 0, 0, 0, 0, 1542, 1024, 1.0f, {0, 0, 1542, 1024}},
    {"wide 16:9 cuts top and bottom", 1920, 1080, 0, 0, 0, 33.70412f, 1542, 867.375f, 0.803125f, {0, 0, 1920, 1080}},
    {"ultra-wide adds side bars", 2560, 1080, 318, 0, 0, 34, 1542, 866, 1542.0f / 1924.0f, {318, 0, 1924, 1080}},
    {"square adds top and bottom bars", 1024, 1024, 0, 102, 131, 0, 1280, 1024, 1.25f, {0, 102, 1024, 820}},
    {"5:4 cuts the sides to the minimum", 1280, 1024, 0, 0, 131, 0, 1280, 1024, 1.0f, {0, 0, 1280, 1024}},
    {"preview size", 1200, 797, 0, 0, 0.1089f, 0, 1541.78f, 1024, 1541.78f / 1200.0f, {0, 0, 1200, 797}},
    {"minimised window stays finite", 0, 0, 0, 0, 131, 0, 1280, 1024, 1280.0f, {0, 0, 1, 1}},
};

TEST(RendererProjection, LetterboxOverWindowSizes)
{
    for (const ProjectionCase& c : kCases) {
        SCOPED_TRACE(c.name);
        LetterboxInput input{c.windowWidth, c.windowHeight, 1542, 1024, 131, 34, 1411, 900};
        const Letterbox box = ComputeLetterbox(input);
        EXPECT_FLOAT_EQ(box.offsetX, c.offsetX);
        EXPECT_FLOAT_EQ(box.offsetY, c.offsetY);
        EXPECT_NEAR(box.visibleLeft, c.visibleLeft, 0.01);
        EXPECT_NEAR(box.visibleTop, c.visibleTop, 0.01);
        EXPECT_NEAR(box.visibleWidth, c.visibleWidth, 0.01);
        EXPECT_NEAR(box.visibleHeight, c.visibleHeight, 0.01);
        EXPECT_NEAR(box.unitsPerPixel, c.unitsPerPixel, 1e-4);
        EXPECT_EQ(box.viewportX, c.viewport[0]);
        EXPECT_EQ(box.viewportY, c.viewport[1]);
        EXPECT_EQ(box.viewportWidth, c.viewport[2]);
        EXPECT_EQ(box.viewportHeight, c.viewport[3]);
        EXPECT_FLOAT_EQ(box.farRight, float(std::max(c.windowWidth, 1)) - c.offsetX);
        EXPECT_FLOAT_EQ(box.farBottom, float(std::max(c.windowHeight, 1)) - c.offsetY);
    }
}

TEST(RendererProjection, MinimumRectangleEqualToDesignKeepsOriginAtZero)
{
    // No margins around the minimum rectangle: the proportional split must not divide by zero.
    LetterboxInput input{800, 600, 1542, 1024, 0, 0, 1542, 1024};
    const Letterbox box = ComputeLetterbox(input);
    EXPECT_FLOAT_EQ(box.visibleLeft, 0.0f);
    EXPECT_FLOAT_EQ(box.visibleTop, 0.0f);
    EXPECT_FLOAT_EQ(box.visibleWidth, 1542.0f);
    EXPECT_GT(box.offsetY, 0.0f);
}

} // namespace
} // namespace QOR
