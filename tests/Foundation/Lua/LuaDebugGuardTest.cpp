#include "Foundation/Lua/LuaTestState.h"

namespace QOR {
namespace {

using LuaDebugGuard = LuaTest::LuaStateTest;

// The main state's debug.setlocal writes named locals and varargs, never the slots whose types the
// virtual machine takes for granted.
TEST_F(LuaDebugGuard, SetLocalWritesNamedLocalsOnly)
{
    const struct {
        const char* name;
        const char* script;
        const char* result;
    } cases[] = {
        // Without the guard this stores into a string as if it were a table, and crashes.
        {"table under construction",
            "local function evil() return debug.setlocal(2, 2, 'not a table') end "
            "local t = {evil(), 2, 3} return type(t) .. '/' .. #t .. '/' .. tostring(t[1])",
            "table/3/nil"},
        {"for loop control",
            "local refused = 0 for i = 1, 3 do if debug.setlocal(1, 2, {}) == nil then refused = refused + 1 end end "
            "return refused",
            "3"},
        {"named local", "local x = 1 local name = debug.setlocal(1, 1, 5) return name .. '=' .. x", "x=5"},
        {"vararg", "local function f(...) debug.setlocal(1, -1, 'v') return ... end return f('a')", "v"},
        {"local of a suspended coroutine",
            "local co = coroutine.create(function() local a = 1 coroutine.yield() return a end) "
            "coroutine.resume(co) debug.setlocal(co, 1, 1, 9) return select(2, coroutine.resume(co))",
            "9"},
        {"level past the stack", "return select(2, pcall(debug.setlocal, 50, 1, 0))",
            "bad argument #1 to 'debug.setlocal' (level out of range)"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(luaL_dostring(state, c.script), LUA_OK) << c.name << ": " << lua_tostring(state, -1);
        const char* result = lua_tostring(state, -1);
        EXPECT_STREQ(result != nullptr ? result : "<not text>", c.result) << c.name;
        lua_settop(state, 0);
    }
}

} // namespace
} // namespace QOR
