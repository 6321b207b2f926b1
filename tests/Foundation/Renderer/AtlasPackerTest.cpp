#include "Foundation/Renderer/AtlasPacker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace QOR {
namespace {

struct Placed {
    AtlasPacker::Place place;
    int32_t width = 0;
    int32_t height = 0;
};

bool Overlap(const Placed& a, const Placed& b)
{
    return a.place.x < b.place.x + b.width && b.place.x < a.place.x + a.width && a.place.y < b.place.y + b.height &&
           b.place.y < a.place.y + a.height;
}

TEST(AtlasPacker, SizesThatCannotFitAreRefused)
{
    const struct {
        const char* name;
        int32_t width;
        int32_t height;
        bool fits;
    } cases[] = {
        {"the whole page", 64, 64, true},
        {"one pixel", 1, 1, true},
        {"zero width", 0, 4, false},
        {"zero height", 4, 0, false},
        {"negative", -4, 4, false},
        {"wider than the page", 65, 1, false},
        {"taller than the page", 1, 65, false},
        {"largest integer", INT32_MAX, INT32_MAX, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AtlasPacker packer(64);
        AtlasPacker::Place place;
        EXPECT_EQ(packer.Allocate(c.width, c.height, place), c.fits);
        EXPECT_EQ(packer.IsEmpty(), !c.fits);
    }
}

TEST(AtlasPacker, FillsRowsThenRefusesAndTakesFreedPlacesAgain)
{
    AtlasPacker packer(64);
    std::vector<AtlasPacker::Place> places;
    AtlasPacker::Place place;
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(packer.Allocate(16, 16, place)) << i;
        EXPECT_EQ(place.x, (i % 4) * 16);
        EXPECT_EQ(place.y, (i / 4) * 16);
        places.push_back(place);
    }
    EXPECT_FALSE(packer.Allocate(1, 1, place)) << "a full page";
    // Two neighbours freed make room for one picture as wide as both.
    ASSERT_TRUE(packer.Free(places[5], 16));
    ASSERT_TRUE(packer.Free(places[6], 16));
    ASSERT_TRUE(packer.Allocate(32, 16, place));
    EXPECT_EQ(place.x, 16);
    EXPECT_EQ(place.y, 16);
    EXPECT_FALSE(packer.Allocate(1, 1, place));
}

TEST(AtlasPacker, FreeingAnythingButAPlaceGivenOutChangesNothing)
{
    AtlasPacker packer(64);
    AtlasPacker::Place a;
    AtlasPacker::Place b;
    ASSERT_TRUE(packer.Allocate(10, 10, a));
    ASSERT_TRUE(packer.Allocate(10, 10, b));
    EXPECT_FALSE(packer.Free(AtlasPacker::Place{5, 0}, 10)) << "inside a place";
    EXPECT_FALSE(packer.Free(a, 9)) << "another width";
    EXPECT_FALSE(packer.Free(AtlasPacker::Place{0, 10}, 10)) << "no row there";
    EXPECT_FALSE(packer.Free(AtlasPacker::Place{40, 0}, 10)) << "past the row's end";
    EXPECT_TRUE(packer.Free(a, 10));
    EXPECT_FALSE(packer.Free(a, 10)) << "freed twice";
    EXPECT_FALSE(packer.IsEmpty());
    EXPECT_TRUE(packer.Free(b, 10));
    EXPECT_TRUE(packer.IsEmpty());
    // An emptied page is whole again.
    AtlasPacker::Place whole;
    EXPECT_TRUE(packer.Allocate(64, 64, whole));
}

// Random pictures come and go; no two places overlap, each lies in the page, and once all are
// freed the page is empty.
TEST(AtlasPacker, PlacesNeverOverlapThroughAnyOrderOfAllocationsAndFrees)
{
    std::mt19937 random(7);
    AtlasPacker packer(256);
    std::vector<Placed> live;
    int refused = 0;
    for (int step = 0; step < 4000; ++step) {
        if (!live.empty() && random() % 3 == 0) {
            const size_t index = random() % live.size();
            ASSERT_TRUE(packer.Free(live[index].place, live[index].width));
            live.erase(live.begin() + long(index));
            continue;
        }
        Placed placed;
        placed.width = int32_t(1 + random() % 70);
        placed.height = int32_t(1 + random() % 70);
        if (!packer.Allocate(placed.width, placed.height, placed.place)) {
            ++refused;
            continue;
        }
        ASSERT_GE(placed.place.x, 0);
        ASSERT_GE(placed.place.y, 0);
        ASSERT_LE(placed.place.x + placed.width, 256);
        ASSERT_LE(placed.place.y + placed.height, 256);
        for (const Placed& other : live)
            ASSERT_FALSE(Overlap(placed, other)) << "step " << step;
        live.push_back(placed);
    }
    EXPECT_GT(refused, 0) << "the page filled at times";
    for (const Placed& placed : live)
        ASSERT_TRUE(packer.Free(placed.place, placed.width));
    EXPECT_TRUE(packer.IsEmpty());
}

} // namespace
} // namespace QOR
