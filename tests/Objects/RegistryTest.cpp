#include "Game/Game.h"
#include "Objects/Object.h"
#include "Objects/ObjectRegistry.h"
#include "Objects/Scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace QOR {
namespace {

// Objects made by the registry belong to no scene in these tests; the fixture deletes them.
class Registry : public ::testing::Test {
protected:
    void SetUp() override { ObjectRegistry::Clear(); }
    void TearDown() override
    {
        for (Scriptable* object : made_)
            delete object;
        ObjectRegistry::Clear();
    }
    Scriptable* Make(const char* path)
    {
        Scriptable* object = Scriptable::GetOrCreate(path);
        if (object && std::find(made_.begin(), made_.end(), object) == made_.end())
            made_.push_back(object);
        return object;
    }
    std::vector<Scriptable*> made_;
};

TEST_F(Registry, PathFormDecidesTheClass)
{
    struct Case {
        const char* path;
        uint32_t type;
    };
    const Case cases[] = {
        {"/", Game::kTypeCode},
        {"/Locations/Hall/", Scene::kTypeCode},
        {"/Locations/Hall/Door", Object::kTypeCode},
        {"/Locations/hall/", Scene::kTypeCode},
        {"Loose", Object::kTypeCode},
    };
    for (const Case& c : cases) {
        Scriptable* object = Make(c.path);
        ASSERT_NE(object, nullptr) << c.path;
        EXPECT_EQ(object->GetTypeableType(), c.type) << c.path;
    }
    // Other capitals are another path.
    EXPECT_NE(Scriptable::FindByPath("/Locations/Hall/"), Scriptable::FindByPath("/Locations/hall/"));
    EXPECT_EQ(ObjectRegistry::Count(), 5u);
}

TEST_F(Registry, LookupNeverCreates)
{
    EXPECT_EQ(Scriptable::FindByPath("/"), nullptr);
    EXPECT_EQ(Scriptable::FindByPath(""), nullptr);
    EXPECT_EQ(Scriptable::FindByPath(nullptr), nullptr);
    EXPECT_EQ(Scriptable::GetOrCreate(""), nullptr);
    EXPECT_EQ(ObjectRegistry::Count(), 0u);

    Scriptable* game = Make("/");
    EXPECT_EQ(Make("/"), game);
    EXPECT_EQ(Scriptable::FindByPath("/"), game);
}

TEST_F(Registry, ReferenceBeforeDefinitionIsTheSameObject)
{
    // A file names the object before the file that defines it is read.
    Scriptable* early = Make("/Locations/Cellar/Lamp");
    Scriptable* later = Make("/Locations/Cellar/Lamp");
    EXPECT_EQ(early, later);
}

TEST_F(Registry, ClearingForgetsEveryPath)
{
    Make("/");
    Make("/A/");
    Make("/A/b");
    ObjectRegistry::Clear();
    EXPECT_EQ(Scriptable::FindByPath("/"), nullptr);
    EXPECT_EQ(Scriptable::FindByPath("/A/"), nullptr);
    EXPECT_EQ(Scriptable::FindByPath("/A/b"), nullptr);
}

TEST_F(Registry, DestroyedObjectLeavesTheRegistry)
{
    Scriptable* object = Scriptable::GetOrCreate("/A/temporary");
    ASSERT_EQ(Scriptable::FindByPath("/A/temporary"), object);
    delete object;
    EXPECT_EQ(Scriptable::FindByPath("/A/temporary"), nullptr);
    EXPECT_FALSE(Typeable::IsLive(object));
}

TEST(Typeable, LiveSetTracksInstances)
{
    int notAnObject = 0;
    EXPECT_FALSE(Typeable::IsLive(&notAnObject));
    EXPECT_FALSE(Typeable::IsLive(nullptr));
    auto scene = std::make_unique<Scene>();
    EXPECT_TRUE(Typeable::IsLive(scene.get()));
    EXPECT_EQ(Typeable::FromAddress(static_cast<void*>(scene.get())), scene.get());
    EXPECT_EQ(MakeTypeCode("OBJE"), 1329744453u);
    EXPECT_EQ(MakeTypeCode("SCRI"), 1396920905u);
}

TEST(Paths, ObjectsAndScenesBuildTheirPaths)
{
    Game game;
    Scene locations;
    locations.SetName("Locations");
    locations.SetParentScene(&game);
    Scene hall;
    hall.SetName("Hall");
    hall.SetParentScene(&locations);
    Object door;
    door.SetName("Door");
    door.SetParentScene(&hall);
    EXPECT_EQ(game.GetPath(), "/");
    EXPECT_EQ(hall.GetPath(), "/Locations/Hall/");
    EXPECT_EQ(door.GetPath(), "/Locations/Hall/Door");
    Scene root;
    root.SetName("Locations");
    hall.SetParentScene(&root);
    EXPECT_EQ(hall.GetPath(), "Locations/Hall/");
    EXPECT_EQ(door.GetPath(), "Locations/Hall/Door");
}

} // namespace
} // namespace QOR
