#include "Foundation/Lua/HandlerCache.h"
#include "Foundation/Lua/LuaTestState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace QOR::LuaTest {
namespace {

class HandlerCache : public LuaStateTest {
protected:
    void TearDown() override
    {
        Lua::SetHandlerCaching(true);
        LuaStateTest::TearDown();
    }

    // What three calls of the handler give: each call's results, or its error report.
    std::vector<std::string> ThreeCalls(const ScriptCode& code)
    {
        ContinueAfterFatalErrors continueAfterErrors;
        std::vector<std::string> calls;
        for (int call = 0; call < 3; ++call) {
            const int top = lua_gettop(state);
            testing::internal::CaptureStdout();
            const bool ran = Host().RunScriptCode(nullptr, code, [&] { lua_pushinteger(state, call); });
            const std::string printed = testing::internal::GetCapturedStdout();
            std::string seen = ran ? "ran:" : "failed:";
            for (int i = top + 1; i <= lua_gettop(state); ++i) {
                const char* text = lua_isnumber(state, i) || lua_isstring(state, i) ? lua_tostring(state, i) : nullptr;
                seen += std::string(luaL_typename(state, i)) + "=" + (text != nullptr ? text : "") + ";";
            }
            lua_settop(state, top);
            if (!ran)
                seen += printed.substr(printed.find("Error executing code"));
            calls.push_back(seen);
        }
        return calls;
    }

    // Whether two loads of the code push the very same function.
    bool LoadedOnce(const ScriptCode& code)
    {
        EXPECT_TRUE(Host().LoadScriptCode(code));
        EXPECT_TRUE(Host().LoadScriptCode(code));
        const bool same = lua_rawequal(state, -1, -2) != 0;
        lua_pop(state, 2);
        return same;
    }
};

TEST_F(HandlerCache, HandlersGiveWhatReloadingGives)
{
    struct Case {
        const char* name;
        const char* source;
        bool kept; // loaded once when cached
    } cases[] = {
        {"globals and arguments", "return function(self, arg) count = (count or 0) + 1 return count, arg, self end",
            true},
        {"no upvalue at all", "return function(self, arg) return arg * 2 end", true},
        {"a nested function", "return function(self, arg) local f = function() return arg + (base or 0) end return f() end",
            true},
        {"an error with its text", "return function(self, arg) error('the door is stuck ' .. arg) end", true},
        {"an error of the machine", "return function(self, arg) return nothing.at.all end", true},
        // The first upvalue of loaded code holds the globals table; one that the code assigns starts
        // from that table again at every load, and a kept function would carry the value along.
        {"an assigned upvalue", "local n return function() local before = n n = 5 return before end", false},
        {"an upvalue assigned by a nested function",
            "local n return function() local bump = function() n = 5 end local before = n bump() return before end",
            false},
        {"two upvalues", "local a, b = 1, 2 return function() return type(a), b end", false},
        // A handler may give itself another environment through the debug library (the way of Lua
        // 5.1's setfenv); a fresh load starts from the globals table again, and so must the next call.
        {"its environment set by debug.setupvalue",
            "return function(self, arg) local seen = marker debug.setupvalue(debug.getinfo(1, 'f').func, 1, "
            "setmetatable({marker = arg}, {__index = _G})) return seen end",
            true},
        {"its environment set from a coroutine",
            "return function(self, arg) local seen, f = marker, debug.getinfo(1, 'f').func coroutine.wrap(function() "
            "debug.setupvalue(f, 1, setmetatable({marker = arg}, {__index = _G})) end)() return seen end",
            true},
        {"its environment joined by debug.upvaluejoin",
            "return function(self, arg) local seen = marker local env = setmetatable({marker = arg}, {__index = _G}) "
            "debug.upvaluejoin(debug.getinfo(1, 'f').func, 1, function() return env end, 1) return seen end",
            true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptCode code;
        ASSERT_TRUE(Host().CompileCodePiece(c.source, code));
        Lua::SetHandlerCaching(false);
        Run("count = nil base = nil");
        const std::vector<std::string> reloaded = ThreeCalls(code);
        EXPECT_FALSE(LoadedOnce(code));
        Lua::SetHandlerCaching(true);
        Run("count = nil base = nil");
        EXPECT_EQ(ThreeCalls(code), reloaded);
        EXPECT_EQ(LoadedOnce(code), c.kept);
    }
}

TEST_F(HandlerCache, CodeReplacedAtTheSameAddressIsLoadedAgain)
{
    ScriptCode first;
    ScriptCode second;
    ASSERT_TRUE(Host().CompileCodePiece("return function() return 'first' end", first));
    ASSERT_TRUE(Host().CompileCodePiece("return function() return 'other' end", second));
    ASSERT_EQ(first.bytes.size(), second.bytes.size());
    ScriptCode code = first;
    EXPECT_EQ(ThreeCalls(code)[0], "ran:string=first;");
    // The same buffer, other bytes: the kept function must not be taken for it.
    std::copy(second.bytes.begin(), second.bytes.end(), code.bytes.begin());
    EXPECT_EQ(ThreeCalls(code)[0], "ran:string=other;");
}

// The same buffer holding code of another length, longer or shorter, and then the first code again:
// each time the function of the code it holds now.
TEST_F(HandlerCache, CodeOfAnotherLengthAtTheSameAddressIsLoadedAgain)
{
    ScriptCode shorter;
    ScriptCode longer;
    ASSERT_TRUE(Host().CompileCodePiece("return function() return 'short' end", shorter));
    ASSERT_TRUE(Host().CompileCodePiece("return function() return 'longer' .. ' and ' .. 'longer' end", longer));
    ASSERT_LT(shorter.bytes.size(), longer.bytes.size());
    ScriptCode code;
    code.bytes.reserve(longer.bytes.size());
    const uint8_t* const address = code.bytes.data();
    for (const ScriptCode* now : {&shorter, &longer, &shorter, &longer}) {
        code.bytes.assign(now->bytes.begin(), now->bytes.end());
        ASSERT_EQ(code.bytes.data(), address);
        EXPECT_EQ(ThreeCalls(code), ThreeCalls(*now));
    }
}

// Code changed in place at any one byte, of codes long and short, is never taken for the code
// whose function was kept: the change either fails to load or loads as a function of its own.
TEST_F(HandlerCache, CodeChangedAtAnyByteIsNeverTakenForTheKeptCode)
{
    const char* const sources[] = {
        "return function() end",
        "return function(self, arg) seen = arg end",
        "return function(self, arg) local t = {} for i = 1, 3 do t[i] = tostring(arg) .. 'abcdefghij' .. i end return t end",
    };
    for (const char* source : sources) {
        SCOPED_TRACE(source);
        ScriptCode code;
        ASSERT_TRUE(Host().CompileCodePiece(source, code));
        for (size_t at = 0; at < code.bytes.size(); ++at) {
            ASSERT_TRUE(Host().LoadScriptCode(code));
            ASSERT_TRUE(LoadedOnce(code)) << at;
            code.bytes[at] ^= 0x5A;
            if (Host().LoadScriptCode(code)) {
                EXPECT_FALSE(lua_rawequal(state, -1, -2)) << at;
            }
            lua_settop(state, 0);
            code.bytes[at] ^= 0x5A;
        }
    }
}

// The code compare finds a change at any byte of blocks of any length, the short ones, those of
// whole sixteen-byte blocks and those whose last block overlaps the one before, and no change in
// equal blocks.
TEST(HandlerCacheCompare, SameBytesSeesAChangeAtAnyByte)
{
    std::string a(100, '\0');
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = char(i * 37 + 11);
    std::string b = a;
    for (size_t size = 0; size <= a.size(); ++size) {
        EXPECT_TRUE(Lua::HandlerCacheDetail::SameBytes(a.data(), b.data(), size)) << size;
        for (size_t at = 0; at < size; ++at) {
            b[at] ^= 0x01;
            EXPECT_FALSE(Lua::HandlerCacheDetail::SameBytes(a.data(), b.data(), size)) << size << " " << at;
            b[at] ^= 0x01;
        }
        // A change just past the blocks is no change of theirs.
        if (size < a.size()) {
            b[size] ^= 0x01;
            EXPECT_TRUE(Lua::HandlerCacheDetail::SameBytes(a.data(), b.data(), size)) << size;
            b[size] ^= 0x01;
        }
    }
}

// A kept function stays kept through full collections, and runs as it did.
TEST_F(HandlerCache, KeptFunctionsOutliveCollections)
{
    ScriptCode first;
    ScriptCode second;
    ASSERT_TRUE(Host().CompileCodePiece("return function(self, arg) return 'first', arg end", first));
    ASSERT_TRUE(Host().CompileCodePiece("return function(self, arg) return 'second', arg end", second));
    const std::vector<std::string> calls = ThreeCalls(first);
    ASSERT_TRUE(Host().LoadScriptCode(first));
    ASSERT_TRUE(Host().LoadScriptCode(second));
    lua_gc(state, LUA_GCCOLLECT, 0);
    lua_gc(state, LUA_GCCOLLECT, 0);
    ASSERT_TRUE(Host().LoadScriptCode(first));
    EXPECT_TRUE(lua_rawequal(state, -1, -3));
    ASSERT_TRUE(Host().LoadScriptCode(second));
    EXPECT_TRUE(lua_rawequal(state, -1, -3));
    lua_settop(state, 0);
    EXPECT_EQ(ThreeCalls(first), calls);
    EXPECT_EQ(ThreeCalls(second)[2], "ran:string=second;string=2;");
}

// A function given another environment is forgotten, and the place it held serves the next code
// kept: every other kept function still comes back for its own code.
TEST_F(HandlerCache, AForgottenFunctionsPlaceServesTheNextKeptOne)
{
    ScriptCode before;
    ScriptCode resets;
    ScriptCode after;
    ASSERT_TRUE(Host().CompileCodePiece("return function() return 'before' end", before));
    ASSERT_TRUE(Host().CompileCodePiece(
        "return function() debug.setupvalue(debug.getinfo(1, 'f').func, 1, {}) end", resets));
    ASSERT_TRUE(Host().CompileCodePiece("return function() return 'after' end", after));
    EXPECT_TRUE(LoadedOnce(before));
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(ThreeCalls(resets)[2], "ran:");
    EXPECT_TRUE(LoadedOnce(after));
    EXPECT_TRUE(LoadedOnce(before));
    EXPECT_EQ(ThreeCalls(before)[2], "ran:string=before;");
    EXPECT_EQ(ThreeCalls(after)[2], "ran:string=after;");
}

TEST_F(HandlerCache, RefusedCodeIsNeverKept)
{
    ScriptCode text;
    text.bytes.assign({'r', 'e', 't', 'u', 'r', 'n'});
    EXPECT_FALSE(Host().LoadScriptCode(text));
    EXPECT_FALSE(Host().LoadScriptCode(text));
    lua_settop(state, 0);
}

} // namespace
} // namespace QOR::LuaTest
