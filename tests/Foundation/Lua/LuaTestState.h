#pragma once

#include "Foundation/Lua/LuaHost.h"
#include "Foundation/Report/Report.h"
#include "Platform/MessageBox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

// Answers Yes ("debug") in fatal error boxes, so that a fatal report returns to its caller and
// the test can look at what the caller did next.
class ContinueAfterFatalErrors {
public:
    ContinueAfterFatalErrors() { Platform::SetMessageBoxAnswerHook(Answer); }
    ~ContinueAfterFatalErrors() { Platform::SetMessageBoxAnswerHook(nullptr); }

private:
    static int Answer(const char*, const char* caption, int, int)
    {
        return std::strcmp(caption, "QOR Error") == 0 ? kAnswerYes : kAnswerNo;
    }
};

} // namespace QOR::LuaTest
