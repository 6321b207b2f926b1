// Objects the registry makes for a path before any scene places them: held until an owner takes
// them, known by their path meanwhile, and deleted at the end when nobody did.
#include "Game/Game.h"
#include "Objects/Object.h"
#include "Objects/ObjectRegistry.h"
#include "Objects/Scene.h"

#include <gtest/gtest.h>

#include <memory>

namespace QOR {
namespace {

class UnownedObjects : public ::testing::Test {
protected:
    void SetUp() override { ObjectRegistry::Clear(); }
    void TearDown() override
    {
        ObjectRegistry::DeleteUnowned();
        ObjectRegistry::Clear();
    }
};

TEST_F(UnownedObjects, HeldUntilAnOwnerTakesThem)
{
    Scriptable* lamp = Scriptable::GetOrCreate("/Hall/Lamp");
    Scriptable* closet = Scriptable::GetOrCreate("/Hall/Closet/");
    ASSERT_TRUE(lamp && closet);
    EXPECT_TRUE(ObjectRegistry::IsUnowned(lamp));
    EXPECT_EQ(ObjectRegistry::UnownedCount(), 2u);
    // Not placed yet, they answer with the path they were made for, not a bare name.
    EXPECT_EQ(lamp->GetPath(), "/Hall/Lamp");
    EXPECT_EQ(closet->GetPath(), "/Hall/Closet/");

    // A scene that takes them becomes their owner.
    Scene hall;
    hall.SetName("Hall");
    hall.AddObject(std::unique_ptr<Object>(static_cast<Object*>(lamp)));
    hall.AddScene(std::unique_ptr<Scene>(static_cast<Scene*>(closet)));
    EXPECT_FALSE(ObjectRegistry::IsUnowned(lamp));
    EXPECT_EQ(ObjectRegistry::UnownedCount(), 0u);

    // One deleted by hand leaves the set by itself; the rest go together.
    Scriptable* early = Scriptable::GetOrCreate("/Early");
    Scriptable* late = Scriptable::GetOrCreate("/Late");
    delete early;
    EXPECT_EQ(ObjectRegistry::UnownedCount(), 1u);
    const WeakRef<Scriptable> watch(late);
    ObjectRegistry::DeleteUnowned();
    EXPECT_FALSE(watch);
    EXPECT_EQ(Scriptable::FindByPath("/Late"), nullptr);
    EXPECT_EQ(Scriptable::FindByPath("/Hall/Lamp"), lamp);
}

} // namespace
} // namespace QOR
