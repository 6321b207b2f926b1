#include "Scripting/ScriptPushers.h"

#include "Foundation/Lua/LuaTestState.h"

namespace QOR {
namespace {

using ScriptPushers = LuaTest::LuaStateTest;

TEST_F(ScriptPushers, FingersAndObjectPairs)
{
    Scripting::PushFinger(state, {12345678901, 0.5f, 0.75f, 1});
    Scripting::PushObjectPair(state, this, nullptr);
    lua_setglobal(state, "pair");
    lua_setglobal(state, "finger");
    lua_pushlightuserdata(state, this);
    lua_setglobal(state, "me");
    Run("assert(finger[1] == 12345678901 and finger[2] == 0.5 and finger[3] == 0.75 and finger[4] == 1)");
    Run("assert(pair[1] == me and pair[2] == nil)");
    EXPECT_EQ(lua_gettop(state), 0);
}

} // namespace
} // namespace QOR
