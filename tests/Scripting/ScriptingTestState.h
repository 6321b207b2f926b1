#pragma once

#include "Foundation/Lua/LuaHost.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Report/ReportHooks.h"
#include "Objects/Object.h"
#include "Objects/ObjectRegistry.h"
#include "Objects/Scene.h"
#include "Objects/ScriptTestState.h"
#include "Platform/MessageBox.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace QOR::ScriptingTest {

// Every box the reporting channels open during a test, answered in place of a user: a fatal error
// is answered "debug", so that the report returns and the test sees what the caller did next.
inline std::vector<std::string> boxes;

inline int AnswerBox(const char* text, const char* caption, int, int)
{
    boxes.push_back(std::string(caption) + ": " + text);
    return std::string(caption) == "QOR Error" ? kAnswerYes : kAnswerNo;
}

// One row of a function table as a test calls it with good arguments.
struct RowCase {
    const char* name;
    int wanted;        // the argument count, the called object included
    const char* args;  // good arguments after the called object, as Lua source ("" for none)
    const char* check; // a Lua expression over the result r and the result count n
    bool dirties;      // whether the call marks the called object dirty
};

// ", " + the row's arguments, or nothing.
inline std::string MoreArguments(const RowCase& row)
{
    return *row.args != '\0' ? std::string(", ") + row.args : "";
}

// A main state with the Game table as start-up leaves it, the given function tables filled, and
// the reports of each call collected instead of shown.
class TableTest : public ObjectsTest::ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        boxes.clear();
        EnableWarningBoxes();
        Platform::SetMessageBoxAnswerHook(AnswerBox);
    }
    void TearDown() override
    {
        Platform::SetMessageBoxAnswerHook(nullptr);
        ScriptTest::TearDown();
    }

    // The scene "/Room/" under the Game with the object "/Room/Lamp", also the script globals s
    // and o.
    void MakeRoom()
    {
        scene = std::make_unique<Scene>();
        scene->SetName("Room");
        scene->SetParentScene(&game);
        ObjectRegistry::Register("/Room/", scene.get());
        object = MakeObject("Lamp");
        SetGlobalObject("s", scene.get());
        SetGlobalObject("o", object.get());
    }
    std::unique_ptr<Object> MakeObject(const char* name)
    {
        auto made = std::make_unique<Object>();
        made->SetName(name);
        made->SetParentScene(scene.get());
        ObjectRegistry::Register(made->GetPath(), made.get());
        return made;
    }

    void Register(const char* table, const luaL_Reg* functions)
    {
        lua_newtable(state);
        lua_setglobal(state, table);
        ASSERT_TRUE(MainLuaHost().RegisterFunctions(table, functions));
    }
    void SetGlobalObject(const char* name, void* object)
    {
        lua_pushlightuserdata(state, object);
        lua_setglobal(state, name);
    }

    // Runs Lua source with the reports' standard output swallowed; the boxes tell what was said.
    void Quiet(const std::string& source)
    {
        testing::internal::CaptureStdout();
        const int status = luaL_dostring(state, source.c_str());
        const std::string message = status != LUA_OK && lua_isstring(state, -1) ? lua_tostring(state, -1) : "";
        testing::internal::GetCapturedStdout();
        lua_settop(state, 0);
        ASSERT_EQ(status, LUA_OK) << message;
    }
    // Runs `call`, then `check` (a Lua expression over the result r and the result count n), and
    // says whether the check held.
    bool CallAndCheck(const std::string& call, const std::string& check)
    {
        Quiet("local function pack(...) return select('#', ...), ... end\nn, r = pack(" + call + ")\nok = " + check);
        lua_getglobal(state, "ok");
        const bool ok = lua_toboolean(state, -1) != 0;
        lua_pop(state, 1);
        return ok;
    }

    // Every box text joined, for failure messages and searches.
    static std::string Boxes()
    {
        std::string all;
        for (const std::string& box : boxes)
            all += "[" + box + "]\n";
        return all;
    }
    static bool Said(const std::string& part) { return Boxes().find(part) != std::string::npos; }
    static int ErrorCount()
    {
        int count = 0;
        for (const std::string& box : boxes)
            count += box.rfind("QOR Error", 0) == 0 ? 1 : 0;
        return count;
    }

    std::unique_ptr<Scene> scene;
    std::unique_ptr<Object> object;
};

} // namespace QOR::ScriptingTest
