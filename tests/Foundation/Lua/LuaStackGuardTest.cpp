#include "Foundation/Lua/LuaArgs.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>

namespace QOR {
namespace {

struct StateCloser {
    void operator()(lua_State* state) const { lua_close(state); }
};

TEST(LuaStackGuardDeathTest, UnbalancedScopeTripsTheGuard)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the guard checks only in builds with assertions";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::unique_ptr<lua_State, StateCloser> state(luaL_newstate());
    ASSERT_NE(state, nullptr);

    // Balanced scopes, and a scope that promises one result and leaves it, pass.
    {
        LuaStackGuard guard(state.get());
        lua_pushinteger(state.get(), 1);
        lua_pop(state.get(), 1);
    }
    {
        LuaStackGuard guard(state.get(), 1);
        lua_pushboolean(state.get(), 1);
    }
    EXPECT_EQ(lua_gettop(state.get()), 1);

    // One value too many, and one value short of the promise.
    EXPECT_DEATH(
        {
            LuaStackGuard guard(state.get());
            lua_pushnil(state.get());
        },
        "Lua stack left unbalanced");
    EXPECT_DEATH(
        {
            LuaStackGuard guard(state.get(), 2);
            lua_pushnil(state.get());
        },
        "Lua stack left unbalanced");
#endif
}

} // namespace
} // namespace QOR
