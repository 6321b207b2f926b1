#pragma once

#include "Foundation/Lua/LuaHost.h"
#include "Game/Game.h"
#include "Objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <string>

namespace QOR::ObjectsTest {

// A fresh main Lua state with the script table "Game" holding a Game at element 1, as start-up
// leaves it; the registry is emptied before and after.
class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ObjectRegistry::Clear();
        ASSERT_TRUE(CreateMainLuaState());
        state = MainLuaHost().State();
        lua_newtable(state);
        lua_pushlightuserdata(state, &game);
        lua_rawseti(state, -2, 1);
        lua_pushvalue(state, -1);
        lua_setfield(state, LUA_REGISTRYINDEX, "GameID");
        lua_setglobal(state, "Game");
        CurrentGame = &game;
    }
    void TearDown() override
    {
        EXPECT_EQ(lua_gettop(state), 0);
        CurrentGame = nullptr;
        CloseMainLuaHost();
        ObjectRegistry::Clear();
    }

    // Runs Lua source; its results are dropped.
    void Run(const char* source)
    {
        ASSERT_EQ(luaL_dostring(state, source), LUA_OK) << lua_tostring(state, -1);
        lua_settop(state, 0);
    }
    // A global of the script side as a number (0 when it is not one).
    double Global(const char* name)
    {
        lua_getglobal(state, name);
        double value = lua_tonumber(state, -1);
        lua_pop(state, 1);
        return value;
    }
    std::string GlobalText(const char* name)
    {
        lua_getglobal(state, name);
        const char* text = lua_tostring(state, -1);
        std::string value = text ? text : "<not text>";
        lua_pop(state, 1);
        return value;
    }

    lua_State* state = nullptr;
    Game game;
};

} // namespace QOR::ObjectsTest
