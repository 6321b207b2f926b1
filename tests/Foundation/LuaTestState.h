#pragma once

#include "Foundation/LuaHost.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace QOR::LuaTest {

// A main state for one test, closed afterwards.
class LuaStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CreateMainLuaState());
        state = MainLuaHost().State();
    }
    void TearDown() override { CloseMainLuaHost(); }

    // Pushes the value of a Lua expression.
    void Push(const std::string& expression)
    {
        const std::string chunk = "return " + expression;
        ASSERT_EQ(luaL_loadstring(state, chunk.c_str()), LUA_OK) << expression;
        ASSERT_EQ(lua_pcall(state, 0, 1, 0), LUA_OK) << expression;
    }
    void Run(const char* code) { ASSERT_EQ(luaL_dostring(state, code), LUA_OK) << lua_tostring(state, -1); }

    LuaHost Host() const { return LuaHost(state); }

    lua_State* state = nullptr;
};

// Fatal reports end the process; a death test's child sends what it prints to standard error so
// that the expected text can be matched there.
inline void PrintToStandardError()
{
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

inline bool AnyEnd(int)
{
    return true;
}

} // namespace QOR::LuaTest
