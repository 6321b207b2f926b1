#include "Foundation/Lifetime/Typeable.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>

using namespace QOR;

namespace {

class Thing : public Typeable {
public:
    uint32_t GetTypeableType() const override { return MakeTypeCode("THNG"); }
};

} // namespace

TEST(DeathWatches, SeeTheInstanceAliveUntilItDies)
{
    auto watched = std::make_unique<Thing>();
    const DeathWatch watch(watched.get());
    EXPECT_TRUE(watch.Alive());
    // Another instance's death leads to the lookup, which still finds the watched one.
    std::make_unique<Thing>().reset();
    EXPECT_TRUE(watch.Alive());
    watched.reset();
    EXPECT_FALSE(watch.Alive());
}

// An instance made after the watch at the dead one's address is not taken for it.
TEST(DeathWatches, DoNotTakeANewInstanceAtTheSameAddressForTheDeadOne)
{
    alignas(Thing) unsigned char storage[sizeof(Thing)];
    Thing* first = new (storage) Thing;
    const DeathWatch watch(first);
    first->~Thing();
    Thing* second = new (storage) Thing;
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    EXPECT_FALSE(watch.Alive());
    // A watch made while the new one lives sees it.
    const DeathWatch later(second);
    std::make_unique<Thing>().reset();
    EXPECT_TRUE(later.Alive());
    second->~Thing();
    EXPECT_FALSE(later.Alive());
}
