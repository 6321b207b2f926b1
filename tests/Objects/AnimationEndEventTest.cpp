/*
 * Tests that an object in an active scene, showing a list of two four-frame animations at speed
 * 10, raises AnimationEnd with the name of whichever animation is current when it ends. Lua
 * handlers call Note, which writes to the shared journal, so each expectation reads what the
 * handler recorded.
 */
#include "Graphics/AnimationList.h"
#include "ObjectTestParts.h"
#include "Objects/Object.h"
#include "Objects/Scene.h"
#include "ScriptTestState.h"

#include <gtest/gtest.h>

#include <memory>

namespace QOR {
namespace {

// Registered as the script function Note: appends its first argument to the journal and returns no
// values to Lua.
int NoteFromLua(lua_State* state)
{
    ObjectsTest::Note(lua_tostring(state, 1));
    return 0;
}

// An object of an active scene whose animation list ends an animation.
class AnimationEndEvent : public ObjectsTest::ScriptTest {
protected:
    void SetUp() override
    {
        // The base setup runs first because registering Note needs its Lua state; the journal is
        // cleared because it outlives each test.
        ScriptTest::SetUp();
        ObjectsTest::Journal().clear();
        lua_register(state, "Note", NoteFromLua);
        auto scene = std::make_unique<Scene>();
        scene->SetName("Stage");
        scene->SetActive(true);
        auto owned = std::make_unique<Object>();
        owned->SetName("Dancer");
        object = game.AddScene(std::move(scene))->AddObject(std::move(owned));
        auto list = std::make_unique<AnimationList>();
        for (const char* name : {"spin", "bow"}) {
            Animation animation;
            animation.Name = Symbol::Intern(name);
            animation.Frames.resize(4);
            animation.AnimationSpeed = 10.0f;
            list->AddAnimation(std::move(animation));
        }
        list->SetCurrentAnimation("spin");
        // The raw pointer is taken before the list is moved into the object, which owns it from
        // then on.
        animations = list.get();
        object->SetGraphic(GraphicTypes::AnimationList, std::move(list));
        ASSERT_TRUE(object->AddEventHandler("AnimationEnd",
            "return function(self, name) Note('AnimationEnd(' .. tostring(name) .. ')') end"));
    }

    Object* object = nullptr;
    AnimationList* animations = nullptr;
};

TEST_F(AnimationEndEvent, CarriesTheCurrentAnimationsName)
{
    object->ClearDirty();
    // With four frames at speed 10, the first 0.2 leaves spin short of its end and the second 0.2
    // reaches it; after the switch, a single 0.5 ends bow.
    object->Update(0.2);
    EXPECT_EQ(ObjectsTest::Journal(), "");
    // Advancing frames changes the object's saved state.
    EXPECT_TRUE(object->IsDirty());
    object->Update(0.2);
    EXPECT_EQ(ObjectsTest::Journal(), "AnimationEnd(spin)");
    ObjectsTest::Journal().clear();
    animations->SetCurrentAnimation("bow");
    object->Update(0.5);
    EXPECT_EQ(ObjectsTest::Journal(), "AnimationEnd(bow)");
}

} // namespace
} // namespace QOR
