// How the object model meets the modules below it: script handles are addresses of the Typeable
// part, and "/" makes the Game through the maker the Game module installs.

#include "Foundation/Lua/Property.h"
#include "Game/Game.h"
#include "Objects/ObjectRegistry.h"
#include "Progress/ProgressLayer.h"

#include <gtest/gtest.h>

using namespace QOR;

namespace {

template <class T> bool AddressedByLifetimePart(T* object)
{
    return static_cast<void*>(static_cast<Typeable*>(object)) == static_cast<void*>(object);
}

} // namespace

// Scripts hold objects as light userdata of their addresses and the readers look those up as
// Typeable addresses: the interfaces an object implements for the modules below must come after it.
TEST(ScriptHandles, AnObjectIsAddressedByItsLifetimePart)
{
    Object object;
    Scene scene;
    Game game;
    EXPECT_TRUE(AddressedByLifetimePart(&object));
    EXPECT_TRUE(AddressedByLifetimePart(&scene));
    EXPECT_TRUE(AddressedByLifetimePart(&game));
    EXPECT_TRUE(AddressedByLifetimePart(static_cast<Scriptable*>(&object)));
    EXPECT_TRUE(AddressedByLifetimePart(static_cast<Scriptable*>(&game)));
}

// The units that install the object model, the Game and the progress layer into the modules below
// are referred to by nobody; without them these would make nothing.
TEST(ScriptHandles, TheInstalledLinksAnswer)
{
    Scriptable* root = Scriptable::GetOrCreate("/");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetTypeableType(), Game::kTypeCode);
    auto* game = dynamic_cast<Game*>(root);
    ASSERT_NE(game, nullptr);
    EXPECT_NE(game->GetProgress(), nullptr);

    Property value;
    value.FromString("/Hall/lamp", Property::kScriptable);
    ASSERT_NE(value.GetObject(), nullptr);
    EXPECT_EQ(value.ToString(), "/Hall/lamp");
    ObjectRegistry::DeleteUnowned();
}
