#include "Foundation/Math/Random.h"

#include <gtest/gtest.h>

#include <vector>

namespace QOR {
namespace {

std::vector<int> Draw(int count)
{
    std::vector<int> values;
    for (int i = 0; i < count; ++i)
        values.push_back(Random());
    return values;
}

TEST(Random, StaysInRangeAndCoversIt)
{
    SeedRandom(12345);
    int lowest = kRandomMax;
    int highest = 0;
    long long sum = 0;
    constexpr int kDraws = 200000;
    for (int i = 0; i < kDraws; ++i) {
        const int value = Random();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, kRandomMax);
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
        sum += value;
    }
    EXPECT_LT(lowest, 10);
    EXPECT_GT(highest, kRandomMax - 10);
    EXPECT_NEAR(static_cast<double>(sum) / kDraws, kRandomMax / 2.0, 200.0);
}

TEST(Random, SameSeedRepeatsTheSequence)
{
    SeedRandom(7);
    const std::vector<int> first = Draw(100);
    SeedRandom(8);
    const std::vector<int> other = Draw(100);
    SeedRandom(7);
    EXPECT_EQ(Draw(100), first);
    EXPECT_NE(other, first);
}

TEST(Random, SeedOneGivesTheClassicSequence)
{
    // Seed 1 is also the state a fresh process starts from.
    SeedRandom(1);
    EXPECT_EQ(Draw(5), (std::vector<int>{41, 18467, 6334, 26500, 19169}));
}

} // namespace
} // namespace QOR
