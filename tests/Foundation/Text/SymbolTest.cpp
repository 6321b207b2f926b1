#include "Foundation/Text/Symbol.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <unordered_set>

namespace QOR {
namespace {

TEST(Symbol, EqualTextsShareOnePointer)
{
    Symbol a = Symbol::Intern("Click");
    std::string copy = "Click";
    EXPECT_EQ(a.c_str(), Symbol::Intern(copy.c_str()).c_str());
    EXPECT_EQ(a.c_str(), Symbol::Intern(std::string_view(copy)).c_str());
    EXPECT_NE(a.c_str(), copy.c_str());
    EXPECT_NE(a, Symbol::Intern("click"));
    EXPECT_STREQ(a.c_str(), "Click");
}

TEST(Symbol, EmptyAndNullShareTheEmptyTextOutsideThePool)
{
    const size_t before = Symbol::PoolSize();
    const Symbol empty = Symbol::Intern("");
    EXPECT_EQ(Symbol::Intern(static_cast<const char*>(nullptr)).c_str(), empty.c_str());
    EXPECT_EQ(Symbol::Intern(std::string_view()).c_str(), empty.c_str());
    EXPECT_EQ(Symbol().c_str(), empty.c_str());
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(Symbol::PoolSize(), before);
}

TEST(Symbol, TextAfterAZeroByteIsNotPartOfTheName)
{
    using namespace std::string_view_literals;
    EXPECT_EQ(Symbol::Intern("Door\0Open"sv), Symbol::Intern("Door"));
    EXPECT_EQ(Symbol::Intern("\0x"sv), Symbol());
}

TEST(Symbol, PoolGrowsOncePerNewTextAndHashesByAddress)
{
    const size_t before = Symbol::PoolSize();
    std::unordered_set<Symbol> seen;
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 100; ++i)
            seen.insert(Symbol::Intern("PoolGrowth" + std::to_string(i)));
    EXPECT_EQ(Symbol::PoolSize(), before + 100);
    EXPECT_EQ(seen.size(), 100u);
    // Bytes above 127 are ordinary name bytes.
    EXPECT_EQ(Symbol::Intern("caf\xc3\xa9"), Symbol::Intern(std::string("caf\xc3\xa9")));
}

TEST(Symbol, ClearPoolEmptiesIt)
{
    // In a child process, so that no other test's Symbols go stale; a fresh one, since a fork of a
    // program with other threads running cannot be trusted to exit cleanly.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Symbol::Intern("BeforeClear");
            Symbol::ClearPool();
            const bool emptied = Symbol::PoolSize() == 0;
            const bool reinterned = std::string(Symbol::Intern("BeforeClear").c_str()) == "BeforeClear";
            std::exit(emptied && reinterned && Symbol::PoolSize() == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Symbol, AKeptSymbolIsInternedAgainAfterThePoolIsEmptied)
{
    // In a child process, as above.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            KeptSymbol kept("KeptAcrossClear");
            const Symbol first = kept.Get();
            const bool same = kept.Get() == first && first == Symbol::Intern("KeptAcrossClear");
            const uint64_t generation = Symbol::PoolGeneration();
            Symbol::ClearPool();
            // The text the first Symbol pointed to is freed: the kept one must not hand it out.
            const Symbol again = kept.Get();
            const bool reinterned = Symbol::PoolGeneration() != generation && Symbol::PoolSize() == 1 &&
                                    again == Symbol::Intern("KeptAcrossClear") &&
                                    std::string(again.c_str()) == "KeptAcrossClear";
            std::exit(same && reinterned ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

#ifndef NDEBUG
TEST(SymbolDeathTest, InterningOffTheMainThreadIsCaught)
{
    Symbol::Intern("MainThreadFirst");
    EXPECT_DEATH(std::thread([] { Symbol::Intern("FromAnotherThread"); }).join(), "");
}
#endif

} // namespace
} // namespace QOR
