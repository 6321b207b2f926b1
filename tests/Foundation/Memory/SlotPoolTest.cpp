#include "Foundation/Memory/SlotPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <vector>

using namespace QOR;

namespace {

uintptr_t Address(const void* block)
{
    return reinterpret_cast<uintptr_t>(block);
}

} // namespace

// Blocks of one size class follow each other at the class's size, aligned to the granularity, and a
// class of its own does not land between them.
TEST(SlotPool, PlacesSuccessiveBlocksOfAClassSideBySide)
{
    struct Case {
        size_t granularity, size, stride;
    };
    const Case cases[] = {
        {8, 72, 72}, {8, 1, 8}, {8, 0, 8}, {16, 80, 80}, {16, 81, 96}, {64, 64, 64}, {64, 1000, 1024},
        {64, SlotPool::kMaxBlockBytes, SlotPool::kMaxBlockBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "granularity " << c.granularity << ", size " << c.size);
        SlotPool pool(c.granularity);
        const size_t other = c.size > 1024 ? c.size - 1024 : c.size + 1024;
        std::vector<void*> blocks;
        for (int i = 0; i < 20; ++i) {
            blocks.push_back(pool.Allocate(c.size));
            // Another class in between: it has slabs of its own.
            blocks.push_back(pool.Allocate(other));
        }
        for (size_t i = 0; i < blocks.size(); ++i)
            EXPECT_EQ(Address(blocks[i]) % c.granularity, 0u) << i;
        for (size_t i = 2; i < blocks.size(); i += 2)
            EXPECT_EQ(Address(blocks[i]) - Address(blocks[i - 2]), c.stride) << i;
        EXPECT_EQ(pool.LiveBlocks(), blocks.size());
        for (size_t i = 0; i < blocks.size(); ++i)
            pool.Free(blocks[i], i % 2 ? other : c.size);
        EXPECT_EQ(pool.LiveBlocks(), 0u);
    }
}

// Random allocations and frees of mixed sizes, each block filled with its own byte: no two live blocks
// overlap, no free or allocation writes into a live block, and a freed slot is handed out again.
TEST(SlotPool, KeepsLiveBlocksApartThroughChurn)
{
    SlotPool pool(16);
    std::mt19937 random(36);
    const size_t sizes[] = {8, 40, 72, 80, 200, 1024, SlotPool::kMaxBlockBytes, SlotPool::kMaxBlockBytes + 1};
    struct Live {
        size_t size;
        unsigned char fill;
    };
    std::map<unsigned char*, Live> live;
    size_t slotsReused = 0;
    std::map<unsigned char*, bool> everFreed;
    for (int step = 0; step < 20000; ++step) {
        if (live.empty() || random() % 100 < 55) {
            const size_t size = sizes[random() % std::size(sizes)];
            auto* block = static_cast<unsigned char*>(pool.Allocate(size));
            ASSERT_EQ(Address(block) % 16, 0u);
            auto after = live.lower_bound(block);
            if (after != live.end()) {
                ASSERT_GE(Address(after->first), Address(block) + size) << "overlaps the next live block";
            }
            if (after != live.begin()) {
                auto before = std::prev(after);
                ASSERT_LE(Address(before->first) + before->second.size, Address(block)) << "overlaps the one before";
            }
            if (everFreed.count(block))
                ++slotsReused;
            const auto fill = static_cast<unsigned char>(random());
            std::memset(block, fill, size);
            live[block] = {size, fill};
        } else {
            auto it = live.begin();
            std::advance(it, random() % live.size());
            for (size_t i = 0; i < it->second.size; ++i)
                ASSERT_EQ(it->first[i], it->second.fill) << "a block was written while it was live";
            pool.Free(it->first, it->second.size);
            everFreed[it->first] = true;
            live.erase(it);
        }
        ASSERT_EQ(pool.LiveBlocks(), size_t(std::count_if(live.begin(), live.end(),
                                         [](const auto& entry) { return entry.second.size <= SlotPool::kMaxBlockBytes; })));
    }
    EXPECT_GT(slotsReused, 0u);
    for (const auto& [block, entry] : live) {
        for (size_t i = 0; i < entry.size; ++i)
            ASSERT_EQ(block[i], entry.fill);
        pool.Free(block, entry.size);
    }
    EXPECT_EQ(pool.LiveBlocks(), 0u);
    EXPECT_LE(pool.SlabCount(), std::size(sizes));
}

// Slabs go back to the heap as they empty, but one per class, which the next blocks fill from its
// start again; blocks too large for a slot take the heap and no slab.
TEST(SlotPool, GivesEmptiedSlabsBackKeepingOnePerClass)
{
    SlotPool pool(8);
    const size_t perSlab = (SlotPool::kSlabBytes - SlotPool::kMaxGranularity) / 72;
    std::vector<void*> blocks;
    for (size_t i = 0; i < perSlab * 3 + 1; ++i)
        blocks.push_back(pool.Allocate(72));
    EXPECT_EQ(pool.SlabCount(), 4u);
    // Freed from the middle out: slabs empty in no particular order.
    for (size_t i = 0; i < blocks.size(); ++i)
        pool.Free(blocks[(i * 7919) % blocks.size()], 72);
    EXPECT_EQ(pool.LiveBlocks(), 0u);
    EXPECT_EQ(pool.SlabCount(), 1u);

    void* first = pool.Allocate(72);
    void* second = pool.Allocate(72);
    EXPECT_EQ(pool.SlabCount(), 1u);
    EXPECT_EQ(Address(second) - Address(first), 72u);
    EXPECT_EQ(Address(first) % SlotPool::kSlabBytes, SlotPool::kMaxGranularity) << "the kept slab starts over";
    pool.Free(first, 72);
    pool.Free(second, 72);

    void* large = pool.Allocate(SlotPool::kMaxBlockBytes + 1);
    EXPECT_EQ(Address(large) % 8, 0u);
    EXPECT_EQ(pool.LiveBlocks(), 0u);
    EXPECT_EQ(pool.SlabCount(), 1u);
    pool.Free(large, SlotPool::kMaxBlockBytes + 1);
    pool.Free(nullptr, 72);
}

// A class's slots: blocks of its alignment side by side (the global heap's in leak-checked builds);
// a block aligned wider than the granularity comes aligned from the heap and goes back there.
TEST(ClassSlots, ServesBlocksAtTheirAlignment)
{
    ClassSlots slots(64);
    void* first = slots.Allocate(1088, std::align_val_t(64));
    void* second = slots.Allocate(1088, std::align_val_t(64));
    EXPECT_EQ(Address(first) % 64, 0u);
    EXPECT_EQ(Address(second) % 64, 0u);
    if (!kLeakCheckedBuild) {
        EXPECT_EQ(Address(second) - Address(first), 1088u);
    }
    void* wide = slots.Allocate(100, std::align_val_t(256));
    EXPECT_EQ(Address(wide) % 256, 0u);
    std::memset(wide, 1, 100);
    slots.Free(wide, 100, std::align_val_t(256));
    slots.Free(second, 1088, std::align_val_t(64));
    slots.Free(first, 1088, std::align_val_t(64));
    slots.Free(nullptr, 1088, std::align_val_t(64));
}

// In the AddressSanitizer builds a freed block, and a slot never handed out, are poisoned: a use after
// free is reported as it would be for a heap block.
TEST(SlotPoolDeathTest, ReportsAUseOfAFreedBlock)
{
    if constexpr (!kLeakCheckedBuild)
        GTEST_SKIP() << "only the AddressSanitizer builds poison the free slots";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            SlotPool pool(8);
            auto* block = static_cast<volatile char*>(pool.Allocate(72));
            block[71] = 1;
            pool.Free(const_cast<char*>(block), 72);
            block[0] = 2;
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            SlotPool pool(8);
            auto* block = static_cast<volatile char*>(pool.Allocate(72));
            block[72] = 1; // the next slot, not handed out yet
        },
        "use-after-poison");
}
