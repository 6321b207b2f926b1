#include "Foundation/Lua/LuaObjectArgs.h"
#include "Foundation/Report/Report.h"
#include "Objects/Object.h"
#include "Objects/Scene.h"
#include "Platform/MessageBox.h"
#include "ScriptTestState.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace QOR {
namespace {

// Error boxes are answered "debug" so that the fatal report returns and the reader's own result
// can be checked; every box text is kept.
std::vector<std::string> boxes;

int AnswerBoxes(const char* text, const char*, int icon, int)
{
    boxes.push_back(text);
    return icon == kIconError ? kAnswerYes : kAnswerNo;
}

class ObjectArgs : public ObjectsTest::ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        boxes.clear();
        Platform::SetMessageBoxAnswerHook(AnswerBoxes);
    }
    void TearDown() override
    {
        Platform::SetMessageBoxAnswerHook(nullptr);
        ScriptTest::TearDown();
    }
    void Push(const char* expression)
    {
        ASSERT_EQ(luaL_loadstring(state, (std::string("return ") + expression).c_str()), LUA_OK);
        ASSERT_EQ(lua_pcall(state, 0, 1, 0), LUA_OK);
    }
    bool SawBox(const std::string& part) const
    {
        for (const std::string& box : boxes) {
            if (box.find(part) != std::string::npos)
                return true;
        }
        return false;
    }
    // Reads argument 1 as a Scriptable, with stdout swallowed.
    bool ReadFirst(Scriptable*& out)
    {
        testing::internal::CaptureStdout();
        bool read = Lua::ReadScriptable(state, 1, out);
        testing::internal::GetCapturedStdout();
        return read;
    }
};

TEST_F(ObjectArgs, AcceptedObjectForms)
{
    auto scene = std::make_unique<Scene>();
    ObjectRegistry::Register("/Hall/", scene.get());
    struct Case {
        const char* expression;
        Scriptable* expected;
    };
    lua_pushlightuserdata(state, scene.get());
    lua_setglobal(state, "hall");
    const Case cases[] = {
        {"hall", scene.get()},
        {"Game", &game},
        {"'/Hall/'", scene.get()},
        {"nil", nullptr},
    };
    for (const Case& c : cases) {
        lua_settop(state, 0);
        Push(c.expression);
        Scriptable* out = &game;
        EXPECT_TRUE(ReadFirst(out)) << c.expression;
        EXPECT_EQ(out, c.expected) << c.expression;
    }
    lua_settop(state, 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ObjectArgs, StaleForeignAndWrongValuesTakeTheFatalPath)
{
    auto* gone = new Object();
    lua_pushlightuserdata(state, gone);
    lua_setglobal(state, "gone");
    delete gone;
    static int notAnObject = 0;
    lua_pushlightuserdata(state, &notAnObject);
    lua_setglobal(state, "foreign");
    struct Case {
        const char* expression;
        const char* box; // part of the fatal box's text
    };
    const Case cases[] = {
        {"gone", "Error: \n"},
        {"foreign", "Error: \n"},
        {"{1, 2, 3}", "Error: \n"},
        {"42", "Error: \n"},
        {"'/Nowhere/thing'", "Could not find object `/Nowhere/thing`"},
    };
    for (const Case& c : cases) {
        boxes.clear();
        lua_settop(state, 0);
        Push(c.expression);
        Scriptable* out = &game;
        EXPECT_FALSE(ReadFirst(out)) << c.expression;
        EXPECT_EQ(out, nullptr) << c.expression;
        EXPECT_TRUE(SawBox(c.box)) << c.expression;
    }
    lua_settop(state, 0);
}

TEST_F(ObjectArgs, ObjectOfTheWrongClassIsRefused)
{
    Object object;
    lua_pushlightuserdata(state, &object);
    Scene* scene = nullptr;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Lua::ReadObject<Scene>(state, 1, scene, Lua::FindScriptableByPath));
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(scene, nullptr);
    EXPECT_NE(printed.find("(wanted type `userdata or Game table`)"), std::string::npos) << printed;
    lua_settop(state, 0);
}

TEST_F(ObjectArgs, SelfArgumentCountAndNull)
{
    Object object;
    lua_pushlightuserdata(state, &object);
    lua_pushnumber(state, 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Lua::ReadSelf(state, 1, Lua::FindScriptableByPath), nullptr);
    EXPECT_EQ(Lua::ReadSelf(state, 3, Lua::FindScriptableByPath), nullptr);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Too much arguments (wanted 1, got 2)!"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Not enough arguments (wanted 3, got 2)!"), std::string::npos) << printed;
    EXPECT_EQ(Lua::ReadSelf(state, 2, Lua::FindScriptableByPath), &object);
    lua_settop(state, 0);

    lua_pushnil(state);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Lua::ReadSelf(state, 1, Lua::FindScriptableByPath), nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(SawBox("`this` is null!"));
    lua_settop(state, 0);
}

TEST_F(ObjectArgs, TypeableArgumentMustBeALiveObject)
{
    auto* gone = new Object();
    lua_pushlightuserdata(state, gone);
    delete gone;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Lua::ReadTypeable(state, 1), nullptr);
    lua_settop(state, 0);
    lua_pushstring(state, "/");
    EXPECT_EQ(Lua::ReadTypeable(state, 1), nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(SawBox("is not a live engine object"));
    EXPECT_TRUE(SawBox("has type string"));
    lua_settop(state, 0);
}

} // namespace
} // namespace QOR
