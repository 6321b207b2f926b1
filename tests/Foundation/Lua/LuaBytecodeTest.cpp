/*
 * Tests StripLuaBytecode, which takes a dump written by lua_dump through LuaCodeWriter and
 * produces a copy without the source text or local names. A stripped dump must load back through
 * LuaCodeReader in binary-only mode and run like the original. Stripping it again must give the
 * same bytes, and its runtime errors must still be raised. Truncated, padded or foreign dumps, and
 * plain source text, must be refused.
 */
#include "Foundation/Lua/LuaBytecode.h"
#include "Foundation/Lua/LuaTestState.h"

namespace QOR {
namespace {

using LuaBytecode = LuaTest::LuaStateTest;

// Every kind of constant, nested functions, upvalues, locals and a long source, so that each part of
// the format is crossed.
constexpr const char* kSource = R"(-- marker-in-source-only
return function(a, b)
  local base = 10
  local function inner(x)
    local unused = nil
    if x == true then return base + 0.5 end
    return x .. "|" .. tostring(b)
  end
  local flag = false
  return inner(a), inner(true), flag
end
)";

// The chunk is run so that the function it returns is what gets dumped, not the chunk itself.
std::vector<uint8_t> DumpOf(lua_State* state, const char* source)
{
    std::vector<uint8_t> dump;
    EXPECT_EQ(luaL_loadstring(state, source), LUA_OK);
    EXPECT_EQ(lua_pcall(state, 0, 1, 0), LUA_OK);
    EXPECT_EQ(lua_dump(state, LuaCodeWriter, &dump), 0);
    lua_pop(state, 1);
    return dump;
}

std::string_view View(const std::vector<uint8_t>& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TEST_F(LuaBytecode, StrippedCodeIsSmallerCarriesNoSourceAndRunsTheSame)
{
    const std::vector<uint8_t> full = DumpOf(state, kSource);
    std::vector<uint8_t> stripped;
    ASSERT_TRUE(StripLuaBytecode(View(full), stripped));
    EXPECT_LT(stripped.size(), full.size());
    EXPECT_NE(View(full).find("marker-in-source-only"), std::string_view::npos);
    EXPECT_EQ(View(stripped).find("marker-in-source-only"), std::string_view::npos);
    EXPECT_EQ(View(stripped).find("unused"), std::string_view::npos) << "local names are gone";

    std::string_view remaining = View(stripped);
    // Mode "b" makes lua_load accept only precompiled chunks, so this proves the stripped output
    // is still a valid binary chunk.
    ASSERT_EQ(lua_load(state, LuaCodeReader, &remaining, "stripped", "b"), LUA_OK) << lua_tostring(state, -1);
    lua_pushstring(state, "s");
    lua_pushnumber(state, 3);
    // inner("s") joins s, "|" and b, while inner(true) returns the upvalue base plus 0.5, which is
    // 10.5; flag is false.
    ASSERT_EQ(lua_pcall(state, 2, 3, 0), LUA_OK) << lua_tostring(state, -1);
    EXPECT_STREQ(lua_tostring(state, -3), "s|3");
    EXPECT_EQ(lua_tonumber(state, -2), 10.5) << "the nested function's upvalues were kept";
    EXPECT_EQ(lua_type(state, -1), LUA_TBOOLEAN);
    lua_settop(state, 0);

    // Stripping stripped code changes nothing.
    std::vector<uint8_t> again;
    ASSERT_TRUE(StripLuaBytecode(View(stripped), again));
    EXPECT_EQ(again, stripped);
}

TEST_F(LuaBytecode, ErrorsInStrippedCodeStillReport)
{
    // Stripping drops the debug names, but indexing the nil local must still raise an error whose
    // message can be found.
    const std::vector<uint8_t> full = DumpOf(state, "return function() local t = nil; return t.x end");
    std::vector<uint8_t> stripped;
    ASSERT_TRUE(StripLuaBytecode(View(full), stripped));
    std::string_view remaining = View(stripped);
    ASSERT_EQ(lua_load(state, LuaCodeReader, &remaining, "stripped", "b"), LUA_OK);
    ASSERT_NE(lua_pcall(state, 0, 0, 0), LUA_OK);
    EXPECT_NE(std::string(lua_tostring(state, -1)).find("attempt to index"), std::string::npos);
    lua_pop(state, 1);
}

TEST_F(LuaBytecode, MalformedInputIsRefused)
{
    const std::vector<uint8_t> full = DumpOf(state, kSource);
    std::vector<uint8_t> out;
    // Every truncation, from the empty text up to one byte short.
    for (size_t size = 0; size < full.size(); ++size) {
        ASSERT_FALSE(StripLuaBytecode(View(full).substr(0, size), out)) << size;
        // A refused strip leaves the output empty.
        EXPECT_TRUE(out.empty());
    }
    // One extra byte after a complete dump is refused, so the whole input must be used up.
    std::vector<uint8_t> longer = full;
    longer.push_back(0);
    EXPECT_FALSE(StripLuaBytecode(View(longer), out));

    std::vector<uint8_t> otherBuild = full;
    otherBuild[8] = 4; // size_t of a 32-bit build
    EXPECT_FALSE(StripLuaBytecode(View(otherBuild), out));

    // Plain source text is refused.
    EXPECT_FALSE(StripLuaBytecode("return 1", out));

    // A huge count after the header must not be believed.
    std::vector<uint8_t> hugeCount(full.begin(), full.begin() + 18 + 11);
    // Four bytes are appended after a short prefix of the dump, and the strip must refuse rather
    // than read on as the count asks.
    const uint8_t count[4] = {0xff, 0xff, 0xff, 0x7f};
    hugeCount.insert(hugeCount.end(), count, count + 4);
    EXPECT_FALSE(StripLuaBytecode(View(hugeCount), out));
}

} // namespace
} // namespace QOR
