#pragma once

#include "Foundation/Lua/LuaHeap.h"
#include "Foundation/Lua/LuaHost.h"
#include "Foundation/Lua/LuaScriptWatch.h"
#include "Foundation/Report/Report.h"
#include "Platform/MessageBox.h"

#include <gtest/gtest.h>

#include <cstdint>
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

// Runs `script` through the engine's protected call under a budget of `instructions`: the budget
// is spent, the script ends without a report of its own, and the stack is left as found.
inline void ExpectBudgetSpent(lua_State* state, const char* name, const char* script, uint64_t instructions)
{
    const ScriptInstructionBudget budget(instructions);
    ASSERT_EQ(luaL_loadstring(state, script), LUA_OK) << name;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(LuaHost(state).ProtectedCall(0)) << name;
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(budget.Spent()) << name;
    EXPECT_EQ(printed.find("[[ERROR]]"), std::string::npos) << name << ": " << printed;
    EXPECT_EQ(lua_gettop(state), 0) << name;
}

// While it lives, scripts of the newest main state may grow its heap by `bytes` more than it holds.
class HeapLimitScope {
public:
    explicit HeapLimitScope(size_t bytes) : limit_(LuaHeapLimit()) { SetLuaHeapLimit(LuaHeapInUse() + bytes); }
    ~HeapLimitScope() { SetLuaHeapLimit(limit_); }
    HeapLimitScope(const HeapLimitScope&) = delete;
    HeapLimitScope& operator=(const HeapLimitScope&) = delete;

private:
    size_t limit_;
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
