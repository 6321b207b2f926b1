#include "Scripting/Scripting.h"

#include "Foundation/Config/CVars.h"
#include "Foundation/Lua/LuaHost.h"
#include "Objects/Object.h"
#include "Objects/ObjectRegistry.h"
#include "Foundation/Report/Report.h"
#include "Platform/MessageBox.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace QOR {
namespace {

// Runs in a folder of its own: the main state reads "data/global.lua" from the working folder.
class ScriptingStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* root = std::getenv("QOR_TEST_TMP");
        folder = std::filesystem::path(root != nullptr ? root : "/tmp") /
            ("scripting-start-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder / "data");
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        savedGameName = cvGameName.Get();
    }
    void TearDown() override
    {
        StopScripting();
        cvGameName.Set(savedGameName);
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }
    void Write(const char* name, const std::string& text) { std::ofstream(folder / name, std::ios::binary) << text; }

    std::filesystem::path folder;
    std::filesystem::path previous;
    std::string savedGameName;
};

// "attempt to call a nil value" alone does not say that the engine calls CreateMeta; the report does.
TEST_F(ScriptingStart, AMissingOrFailingCreateMetaIsNamedInItsReport)
{
    const struct {
        const char* what;
        const char* global;
        const char* report;
    } cases[] = {
        {"none", "Game = {} Object = {} Scene = {} Scriptable = {} TaskList = {} Achievement = {} Config = {}\n",
            "attempt to call a nil value\n\n\"data/global.lua\" defines no function CreateMeta; the engine calls it "
            "once at start"},
        {"one that fails",
            "Game = {} Object = {} Scene = {} Scriptable = {} TaskList = {} Achievement = {} Config = {}\n"
            "function CreateMeta(host) error('no metatables today', 0) end\n",
            "no metatables today\n\nwhile running CreateMeta, which the engine calls once at start"},
    };
    Platform::SetMessageBoxAnswerHook([](const char*, const char* caption, int, int) {
        return std::string(caption) == "QOR Error" ? int(kAnswerYes) : int(kAnswerNo);
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write("data/global.lua", c.global);
        testing::internal::CaptureStdout();
        StartScripting();
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find(std::string("Error executing code in thread:\n\n") + c.report), std::string::npos)
            << printed;
        StopScripting();
    }
    Platform::SetMessageBoxAnswerHook(nullptr);
}

TEST_F(ScriptingStart, GivesTheScriptsTheEngineTablesAndStopsCleanly)
{
    Write("data/global.lua",
        "Game = {} Object = {} Scene = {} Scriptable = {} TaskList = {} Achievement = {}\n"
        "Config = {cvGameName = 'Started'}\n"
        // The engine's own tables are not there yet when the meta tables are made.
        "function CreateMeta(host) metaHost = host; sawEnumerations = PauseType ~= nil end\n");
    ASSERT_TRUE(StartScripting());
    lua_State* state = MainLuaHost().State();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(lua_gettop(state), 0);
    lua_getglobal(state, "metaHost");
    EXPECT_EQ(lua_touserdata(state, -1), &MainLuaHost()) << "CreateMeta receives the main host";
    lua_pop(state, 1);
    ASSERT_EQ(luaL_dostring(state,
                  "assert(sawEnumerations == false)\n"
                  "assert(type(GetTypeableType) == 'function')\n"
                  "assert(type(Scriptable.GetName) == 'function' and type(Scene.GetActive) == 'function')\n"
                  "assert(type(Game.IsTablet) == 'function' and type(TaskList.GetID) == 'function')\n"
                  "assert(type(Achievement.GetName) == 'function')\n"
                  "assert(type(Object.IsInside) == 'function' and type(Object.SetLabel) == 'function')\n"
                  "assert(PauseType.PauseSelf == 1 and Key.AC_BACK == 270)"),
        LUA_OK)
        << lua_tostring(state, -1);
    EXPECT_EQ(cvGameName.Get(), "Started");

    Object object;
    ObjectRegistry::Register("/Room/Lamp", &object);
    StopScripting();
    EXPECT_EQ(MainLuaHost().State(), nullptr);
    EXPECT_EQ(ObjectRegistry::Count(), 0u);
    EXPECT_EQ(object.GetName(), "") << "the objects themselves stay";
}

// Scripts read the game's own files only: a saved game's code must not read the player's others.
// loadfile and dofile go through the same rule as LoadTextFile, from the first script on.
TEST_F(ScriptingStart, ScriptFilesAreReadOnlyBelowTheDataFolder)
{
    Write("data/global.lua",
        "Game = {} Object = {} Scene = {} Scriptable = {} TaskList = {} Achievement = {}\n"
        "function CreateMeta(host) end\n"
        "fromGlobal = dofile('data/extra.lua')\n");
    Write("data/extra.lua", "return 'extra'");
    Write("secret.lua", "return 'secret'");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(StartScripting());
    lua_State* state = MainLuaHost().State();
    ASSERT_EQ(luaL_dostring(state,
                  "results = fromGlobal .. '/' .. loadfile('data/./extra.lua')() .. '/' ..\n"
                  "  tostring(loadfile('secret.lua')) .. '/' .. tostring(loadfile('data/../secret.lua')) .. '/' ..\n"
                  "  tostring(pcall(dofile, '/etc/passwd'))"),
        LUA_OK)
        << lua_tostring(state, -1);
    const std::string printed = testing::internal::GetCapturedStdout();
    lua_getglobal(state, "results");
    EXPECT_STREQ(lua_tostring(state, -1), "extra/extra/nil/nil/false");
    lua_pop(state, 1);
    for (const char* path : {"secret.lua", "data/../secret.lua", "/etc/passwd"})
        EXPECT_NE(printed.find("reads only files below the data folder `data/`; `" + std::string(path) + "` is refused"),
            std::string::npos)
            << path << ": " << printed;
}

} // namespace
} // namespace QOR
