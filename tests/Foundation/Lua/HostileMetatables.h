#pragma once

// Metatables that a hostile script (a shared save's code) gives the globals or the engine's tables:
// metamethods that raise, or that never end. The engine's own lookups must not run them, least of
// all outside a protected call, where a raise cannot be caught and a loop cannot be stopped.

#include <lua.hpp>

#include <stdexcept>
#include <string>

namespace QOR::LuaTest {

struct HostileMetamethod {
    const char* name;
    const char* body; // a Lua function's text
};

// Each notes that it ran (the global C function "HostileMetamethodRan", which it finds raw, before
// it does harm). The raising one needs no library: in a bare state its `error` is a missing global,
// whose call raises just the same.
inline constexpr HostileMetamethod kHostileMetamethods[] = {
    {"a raising metamethod", "return function() HostileMetamethodRan() error('a hostile metamethod') end"},
    {"a looping metamethod", "return function() HostileMetamethodRan() while true do end end"},
};

// For the life of the scope, makes what would hang or abort the test program fail it instead, and
// counts the hostile metamethods that ran: an error raised outside every protected call throws out
// of the Lua call that raised it, and a script that runs a million instructions raises (its loop
// is then stopped in a protected call, or throws outside one). The state's own panic function and
// hook are put back at the end.
class HostileScope {
public:
    explicit HostileScope(lua_State* state)
        : state_(state), panic_(lua_atpanic(state, &ThrowOut)), hook_(lua_gethook(state)),
          mask_(lua_gethookmask(state)), count_(lua_gethookcount(state))
    {
        Ran() = 0;
        lua_sethook(state, &StopLongScripts, LUA_MASKCOUNT, 1000000);
        lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
        lua_pushcfunction(state, &NoteRun);
        lua_setfield(state, -2, "HostileMetamethodRan");
        lua_pop(state, 1);
    }
    ~HostileScope()
    {
        lua_atpanic(state_, panic_);
        lua_sethook(state_, hook_, mask_, count_);
    }
    HostileScope(const HostileScope&) = delete;
    HostileScope& operator=(const HostileScope&) = delete;

    // Gives the table at `index` a metatable whose __index and __newindex are `kind`'s function.
    void Arm(int index, const HostileMetamethod& kind)
    {
        index = lua_absindex(state_, index);
        lua_newtable(state_);
        if (luaL_loadstring(state_, kind.body) != LUA_OK || lua_pcall(state_, 0, 1, 0) != LUA_OK)
            throw std::runtime_error(lua_tostring(state_, -1));
        lua_pushvalue(state_, -1);
        lua_setfield(state_, -3, "__index");
        lua_setfield(state_, -2, "__newindex");
        lua_setmetatable(state_, index);
    }
    // The same for the globals table.
    void ArmGlobals(const HostileMetamethod& kind)
    {
        lua_rawgeti(state_, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
        Arm(-1, kind);
        lua_pop(state_, 1);
    }

    // How many times a hostile metamethod ran.
    static int& Ran()
    {
        static int ran = 0;
        return ran;
    }

private:
    static int NoteRun(lua_State*)
    {
        ++Ran();
        return 0;
    }
    [[noreturn]] static int ThrowOut(lua_State* state)
    {
        const char* message = lua_tostring(state, -1);
        throw std::runtime_error(std::string("unprotected error in call to Lua API: ") + (message ? message : "?"));
    }
    static void StopLongScripts(lua_State* state, lua_Debug*) { luaL_error(state, "a script ran too long"); }

    lua_State* state_;
    lua_CFunction panic_;
    lua_Hook hook_;
    int mask_;
    int count_;
};

} // namespace QOR::LuaTest
