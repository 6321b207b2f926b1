#include "Foundation/Lua/LuaObjectArgs.h"
#include "Foundation/Lua/Property.h"
#include "Objects/Object.h"
#include "ScriptTestState.h"

#include <gtest/gtest.h>

namespace QOR {
namespace {

using PropertyLua = ObjectsTest::ScriptTest;

TEST_F(PropertyLua, EachKindRoundTrips)
{
    Object object;
    const Property values[] = {
        Property(),
        Property(true),
        Property(false),
        Property(-2.75),
        Property(std::string_view("with\0zero", 9)),
        Property(static_cast<Scriptable*>(&object)),
        Property(static_cast<Scriptable*>(nullptr)),
        Property(Point{3.5f, -1.0f}),
        Property(Color{0.25f, 0.5f, 0.75f, 1.0f}),
    };
    for (const Property& value : values) {
        SCOPED_TRACE(std::string(Property::GetKindName(value.GetKind())) + " " + value.ToString());
        Lua::PushProperty(state, value);
        ASSERT_EQ(lua_gettop(state), 1);
        Property back("untouched");
        EXPECT_TRUE(Lua::ReadProperty(state, 1, back));
        lua_settop(state, 0);
        // A null object comes back as nil, which reads as the null kind.
        int32_t expectedKind = value.GetKind() == Property::kScriptable && !value.GetObject() ? Property::kNull
                                                                                                : value.GetKind();
        EXPECT_EQ(back.GetKind(), expectedKind);
        if (expectedKind != Property::kNull) {
            EXPECT_EQ(back.ToString(), value.ToString());
        }
    }
}

TEST_F(PropertyLua, PointsCarryTheMetatableAndTablesReadByLength)
{
    Run("PointMetatable = {}");
    Lua::PushProperty(state, Property(Point{1.0f, 2.0f}));
    ASSERT_TRUE(lua_getmetatable(state, -1));
    lua_getglobal(state, "PointMetatable");
    EXPECT_TRUE(lua_rawequal(state, -1, -2));
    lua_settop(state, 0);

    struct Case {
        const char* expression;
        int32_t kind;
        const char* text;
    };
    const Case cases[] = {
        {"{1, 2}", Property::kPoint, "1;2"},
        {"{'3', 'x'}", Property::kPoint, "3;0"},
        {"{1, 2, 3, 4}", Property::kColor, "1;2;3;4"},
        {"Game", Property::kScriptable, "/"},
    };
    for (const Case& c : cases) {
        lua_settop(state, 0);
        ASSERT_EQ(luaL_loadstring(state, (std::string("return ") + c.expression).c_str()), LUA_OK);
        ASSERT_EQ(lua_pcall(state, 0, 1, 0), LUA_OK);
        Property value;
        EXPECT_TRUE(Lua::ReadProperty(state, 1, value)) << c.expression;
        EXPECT_EQ(value.GetKind(), c.kind) << c.expression;
        EXPECT_EQ(value.ToString(), c.text) << c.expression;
    }
    lua_settop(state, 0);
}

TEST_F(PropertyLua, RefusedValuesLeaveTheTargetAlone)
{
    const char* refused[] = {"function() end", "coroutine.create(function() end)"};
    for (const char* expression : refused) {
        lua_settop(state, 0);
        ASSERT_EQ(luaL_loadstring(state, (std::string("return ") + expression).c_str()), LUA_OK);
        ASSERT_EQ(lua_pcall(state, 0, 1, 0), LUA_OK);
        Property value("kept");
        testing::internal::CaptureStdout();
        EXPECT_FALSE(Lua::ReadProperty(state, 1, value));
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("(wanted type `property (number, string, table, bool, userdata, nil)`)"),
            std::string::npos)
            << printed;
        EXPECT_EQ(value.GetKind(), Property::kString);
        EXPECT_EQ(value.GetText(), "kept");
    }
    lua_settop(state, 0);
    // A missing argument too.
    Property value(1.0);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Lua::ReadProperty(state, 1, value));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(value.GetNumber(), 1.0);

    // nil changes the kind only.
    lua_pushnil(state);
    Property named("text");
    named.SetName(Symbol::Intern("label"));
    EXPECT_TRUE(Lua::ReadProperty(state, 1, named));
    EXPECT_EQ(named.GetKind(), Property::kNull);
    EXPECT_EQ(named.GetText(), "text");
    EXPECT_EQ(named.GetName(), Symbol::Intern("label"));
    lua_settop(state, 0);
}

TEST_F(PropertyLua, ValueOfAnUnknownKindPushesNil)
{
    Property odd;
    odd.FromString("1", 12);
    Lua::PushProperty(state, odd);
    ASSERT_EQ(lua_gettop(state), 1);
    EXPECT_TRUE(lua_isnil(state, 1));
    lua_settop(state, 0);

    auto* object = new Object();
    Property stale(static_cast<Scriptable*>(object));
    delete object;
    Lua::PushProperty(state, stale);
    EXPECT_TRUE(lua_isnil(state, 1));
    lua_settop(state, 0);
}

TEST_F(PropertyLua, GetTypeableTypeGivesTheCode)
{
    Object object;
    lua_pushcfunction(state, Lua::GetTypeableType);
    lua_setglobal(state, "GetTypeableType");
    lua_pushlightuserdata(state, &object);
    lua_setglobal(state, "object");
    Run("objectType = GetTypeableType(object); gameType = GetTypeableType(Game[1])");
    EXPECT_EQ(Global("objectType"), 1329744453.0);
    EXPECT_EQ(Global("gameType"), double(MakeTypeCode("GAME")));
}

} // namespace
} // namespace QOR
