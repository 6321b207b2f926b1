#include "Foundation/Math/SimplexNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace QOR {
namespace {

TEST(SimplexNoise, ZeroAtIntegers)
{
    for (double x : {0.0, 1.0, -1.0, 7.0, -300.0, 255.0, 256.0, 1e6})
        EXPECT_EQ(SimplexNoise1D(x), 0.0) << x;
}

TEST(SimplexNoise, StaysWithinOneAndVaries)
{
    double lowest = 0.0;
    double highest = 0.0;
    for (int i = -200000; i < 200000; ++i) {
        const double x = i * 0.00731;
        const double n = SimplexNoise1D(x);
        ASSERT_GE(n, -1.0) << x;
        ASSERT_LE(n, 1.0) << x;
        lowest = std::min(lowest, n);
        highest = std::max(highest, n);
    }
    // The noise really swings, not a near-constant.
    EXPECT_LT(lowest, -0.5);
    EXPECT_GT(highest, 0.5);
}

TEST(SimplexNoise, SmoothAndRepeatable)
{
    for (double x = -20.0; x < 20.0; x += 0.013) {
        EXPECT_EQ(SimplexNoise1D(x), SimplexNoise1D(x));
        EXPECT_LT(std::fabs(SimplexNoise1D(x + 1e-4) - SimplexNoise1D(x)), 1e-2) << x;
    }
}

TEST(SimplexNoise, KnownValues)
{
    // x = 0.5: lattice points 0 and 1 (permutation entries 151 and 160).
    // h0 = 151 & 15 = 7 -> gradient 8; h1 = 160 & 15 = 0 -> gradient 1.
    // t = (1 - 0.25)^4 = 0.31640625 for both; s0 = t*8*0.5, s1 = t*1*(-0.5).
    const double t = 0.31640625;
    EXPECT_DOUBLE_EQ(SimplexNoise1D(0.5), 0.395 * (t * 8 * 0.5 + t * 1 * -0.5));
    // x = -0.5: lattice points -1 (entry 255: 180) and 0 (entry 0: 151).
    // h0 = 180 & 15 = 4 -> gradient 5; h1 = 7 -> gradient 8.
    EXPECT_DOUBLE_EQ(SimplexNoise1D(-0.5), 0.395 * (t * 5 * 0.5 + t * 8 * -0.5));
}

TEST(SimplexNoise, HugeAndNonFiniteInputsAreSafe)
{
    for (double x : {1e300, -1e300, 4294967296.5, -4294967296.5, std::numeric_limits<double>::infinity(),
             std::numeric_limits<double>::quiet_NaN()}) {
        const double n = SimplexNoise1D(x);
        EXPECT_TRUE(n >= -1.0 && n <= 1.0) << x;
    }
}

} // namespace
} // namespace QOR
