#pragma once

// What the script benchmarks share: one call of a Lua function already on the stack, timed alone.

#include <lua.hpp>

#include <chrono>

namespace QOR::Bench {

// Calls the function at stack index `function` once, with the value at stack index `argument` when
// one is given (0: no argument), and returns its seconds; the stack is left as it was.
inline double TimeCall(lua_State* state, int function, int argument = 0)
{
    lua_pushvalue(state, function);
    if (argument != 0)
        lua_pushvalue(state, argument);
    const auto start = std::chrono::steady_clock::now();
    lua_call(state, argument != 0 ? 1 : 0, 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace QOR::Bench
