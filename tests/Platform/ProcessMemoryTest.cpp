#include "Platform/ProcessMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <unistd.h>

namespace QOR::Platform {
namespace {

TEST(ProcessMemory, StatusTextGivesAnonymousResidentAndSwappedBytes)
{
    struct Case {
        const char* name;
        const char* text;
        bool read;
        uint64_t resident;
        uint64_t swapped;
    };
    const Case cases[] = {
        {"current kernel", "Name:\tqor\nVmRSS:\t  20000 kB\nRssAnon:\t   12000 kB\nRssFile:\t 8000 kB\nVmSwap:\t     300 kB\n",
         true, 12000ull * 1024, 300ull * 1024},
        {"fields in any order, last line unterminated", "VmSwap:  7 kB\nRssAnon: 5 kB", true, 5 * 1024, 7 * 1024},
        {"old kernel without RssAnon", "VmRSS:\t4096 kB\nVmSwap:\t0 kB\n", true, 4096ull * 1024, 0},
        {"no swap line", "RssAnon:\t1 kB\n", true, 1024, 0},
        {"nothing resident", "Name:\tqor\nVmSwap:\t8 kB\n", false, 0, 0},
        {"name only as a prefix", "RssAnonymous:\t9 kB\nVmRSSx: 3 kB\n", false, 0, 0},
        {"not a number", "RssAnon:\tmany kB\n", false, 0, 0},
        {"beyond 64 bits", "RssAnon:\t99999999999999999999 kB\nVmRSS:\t2 kB\n", true, 2048, 0},
        {"empty", "", false, 0, 0},
    };
    for (const Case& c : cases) {
        ProcessMemoryCounters counters;
        counters.swappedBytes = 99;
        EXPECT_EQ(ParseProcessStatus(c.text, counters), c.read) << c.name;
        EXPECT_EQ(counters.privateResidentBytes, c.resident) << c.name;
        EXPECT_EQ(counters.swappedBytes, c.swapped) << c.name;
        EXPECT_EQ(counters.PrivateBytes(), c.resident + c.swapped) << c.name;
    }
}

TEST(ProcessMemory, MemoryTheProcessTouchesIsCounted)
{
    ProcessMemoryCounters before;
    ASSERT_TRUE(ReadProcessMemoryCounters(before));
    EXPECT_GT(before.privateResidentBytes, 0u);

    const size_t size = 64u << 20;
    std::unique_ptr<char[]> block(new char[size]);
    std::memset(block.get(), 0x5A, size);
    ProcessMemoryCounters after;
    ASSERT_TRUE(ReadProcessMemoryCounters(after));
    // Pages may move to swap in between, so the sum is what must grow.
    EXPECT_GE(after.PrivateBytes(), before.PrivateBytes() + size / 2);
    EXPECT_EQ(static_cast<volatile char*>(block.get())[size - 1], 0x5A);
}

TEST(ProcessMemory, PhysicalMemoryIsTheSystemsPageCountTimesPageSize)
{
    const uint64_t expected = uint64_t(sysconf(_SC_PHYS_PAGES)) * uint64_t(sysconf(_SC_PAGESIZE));
    EXPECT_EQ(TotalPhysicalMemory(), expected);
    EXPECT_GE(TotalPhysicalMemory(), 64ull << 20);
}

} // namespace
} // namespace QOR::Platform
