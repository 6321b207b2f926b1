#include "Foundation/Config/CVars.h"

#include "Foundation/Files/FileSystemTestSupport.h"
#include "Foundation/Lua/HostileMetatables.h"
#include "Foundation/Lua/LuaTestState.h"
#include "Foundation/Renderer/Renderer.h"
#include "TestDisplay.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace QOR {
namespace {

using LuaTest::LuaStateTest;
using FileTests::CaptureReports;

CVar<bool> cvTestBool("cvTestBool", false);
CVar<unsigned char> cvTestByte("cvTestByte", 8);
CVar<int> cvTestInt("cvTestInt", 20);
CVar<float> cvTestFloat("cvTestFloat", 1.0f);
CVar<double> cvTestDouble("cvTestDouble", 2.0);
CVar<uint64_t> cvTestUInt64("cvTestUInt64", 786432);
CVar<std::string> cvTestString("cvTestString", "start");

// Puts every test variable back to its default.
void ResetTestVariables()
{
    cvTestBool.Set(cvTestBool.GetDefault());
    cvTestByte.Set(cvTestByte.GetDefault());
    cvTestInt.Set(cvTestInt.GetDefault());
    cvTestFloat.Set(cvTestFloat.GetDefault());
    cvTestDouble.Set(cvTestDouble.GetDefault());
    cvTestUInt64.Set(cvTestUInt64.GetDefault());
    cvTestString.Set(cvTestString.GetDefault());
}

using CVarTest = LuaStateTest;

TEST_F(CVarTest, EveryTypeReadsEveryKindOfLuaValue)
{
    struct Case {
        CVarBase* variable;
        const char* lua;      // expression of the value given
        const char* expected; // the variable's text afterwards
        const char* warning;  // part of the warning given, or empty
    };
    const Case cases[] = {
        {&cvTestBool, "true", "true", ""},
        {&cvTestBool, "false", "false", ""},
        {&cvTestBool, "1", "false", "(wanted type `bool`)"},
        {&cvTestBool, "'true'", "false", "(wanted type `bool`)"},
        {&cvTestByte, "7.6", "8", ""},
        {&cvTestByte, "7.5", "8", ""},
        {&cvTestByte, "8.5", "8", ""},
        {&cvTestByte, "300", "44", ""},
        {&cvTestByte, "-2.5", "254", ""},
        {&cvTestByte, "'12'", "12", ""},
        {&cvTestByte, "0/0", "0", ""},
        {&cvTestByte, "'abc'", "8", "(wanted type `integer number`)"},
        {&cvTestByte, "{}", "8", "(wanted type `integer number`)"},
        {&cvTestInt, "7.5", "8", ""},
        {&cvTestInt, "6.5", "6", ""},
        {&cvTestInt, "-2.5", "-2", ""},
        {&cvTestInt, "'12'", "12", ""},
        {&cvTestInt, "' 12.5 '", "12", ""},
        {&cvTestInt, "5368709120", "2147483647", ""},
        {&cvTestInt, "-1e300", "-2147483648", ""},
        {&cvTestInt, "1/0", "2147483647", ""},
        {&cvTestInt, "0/0", "0", ""},
        {&cvTestInt, "true", "20", "(wanted type `integer number`)"},
        {&cvTestFloat, "7.6", "7.6", ""},
        {&cvTestFloat, "'12'", "12", ""},
        {&cvTestFloat, "1e300", "inf", ""},
        {&cvTestFloat, "-1e300", "-inf", ""},
        {&cvTestFloat, "'x'", "1", "(wanted type `number`)"},
        {&cvTestDouble, "0.1", "0.1", ""},
        {&cvTestDouble, "'-3.25'", "-3.25", ""},
        {&cvTestDouble, "false", "2", "(wanted type `number`)"},
        {&cvTestUInt64, "7.5", "8", ""},
        {&cvTestUInt64, "'4294967295'", "4294967295", ""},
        {&cvTestUInt64, "5368709120", "1073741824", "takes 32-bit values"},
        {&cvTestUInt64, "-1", "4294967295", "takes 32-bit values"},
        {&cvTestUInt64, "0/0", "0", "takes 32-bit values"},
        {&cvTestUInt64, "'many'", "786432", "(wanted type `integer number`)"},
        {&cvTestString, "'abc'", "abc", ""},
        {&cvTestString, "5", "5", ""},
        {&cvTestString, "7.5", "7.5", ""},
        {&cvTestString, "true", "", "(wanted type `string`)"},
        {&cvTestString, "{}", "", "(wanted type `string`)"},
    };
    for (const Case& c : cases) {
        ResetTestVariables();
        Push(c.lua);
        const std::string reports = CaptureReports([&] { c.variable->SetFromScript(state, -1); });
        lua_pop(state, 1);
        EXPECT_EQ(c.variable->ToString(), c.expected) << c.variable->GetName() << " = " << c.lua;
        if (*c.warning)
            EXPECT_NE(reports.find(c.warning), std::string::npos) << c.variable->GetName() << " = " << c.lua << ": " << reports;
        else
            EXPECT_EQ(reports, "") << c.variable->GetName() << " = " << c.lua;
    }
    EXPECT_TRUE(std::isnan((Push("0/0"), cvTestDouble.SetFromScript(state, -1), cvTestDouble.Get())));
    lua_pop(state, 1);
}

TEST_F(CVarTest, ValuesReachScriptsInTheirLuaForm)
{
    ResetTestVariables();
    struct Case {
        CVarBase* variable;
        const char* check; // a Lua function of the pushed value that returns true
    };
    cvTestUInt64.Set(5);
    cvTestByte.Set(200);
    const Case cases[] = {
        {&cvTestBool, "function(v) return v == false end"},
        {&cvTestByte, "function(v) return v == 200 end"},
        {&cvTestInt, "function(v) return v == 20 end"},
        {&cvTestFloat, "function(v) return v == 1 end"},
        {&cvTestDouble, "function(v) return v == 2 end"},
        {&cvTestUInt64, "function(v) return v == '101' .. string.rep('0', 61) end"},
        {&cvTestString, "function(v) return v == 'start' end"},
    };
    for (const Case& c : cases) {
        Push(c.check);
        c.variable->PushToScript(state);
        ASSERT_EQ(lua_pcall(state, 1, 1, 0), LUA_OK);
        EXPECT_TRUE(lua_toboolean(state, -1)) << c.variable->GetName();
        lua_pop(state, 1);
    }
}

TEST(CVar, TruthAndText)
{
    CVar<std::string> text("cvTestTruthText", "");
    struct Case {
        const char* value;
        bool truth;
    };
    for (const Case& c : {Case{"true", true}, Case{"TRUE", true}, Case{"True", true}, Case{"true ", false},
                          Case{"yes", false}, Case{"1", false}, Case{"", false}}) {
        text.Set(c.value);
        EXPECT_EQ(text.AsBool(), c.truth) << "'" << c.value << "'";
    }
    CVar<float> number("cvTestTruthFloat", 0.0f);
    EXPECT_FALSE(number.AsBool());
    number.Set(NAN);
    EXPECT_TRUE(number.AsBool());
    number.Set(0.25f);
    EXPECT_EQ(number.ToString(), "0.25");
    CVar<uint64_t> big("cvTestTruthBig", 18446744073709551615ull);
    EXPECT_EQ(big.ToString(), "18446744073709551615");
    EXPECT_TRUE(big.AsBool());
}

TEST(CVar, ChangeCallbackSeesOldAndNewValue)
{
    static std::vector<std::pair<int, int>> seen;
    seen.clear();
    CVar<int> watched("cvTestWatched", 1, [](CVar<int>& variable, const int* newValue) {
        seen.emplace_back(variable.Get(), *newValue);
    });
    watched.Set(2);
    LuaHost bare = LuaHost::CreateBareState();
    lua_State* state = bare.State();
    lua_pushnumber(state, 3.4);
    watched.SetFromScript(state, -1);
    lua_close(state);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 2}, {2, 3}}));
    EXPECT_EQ(watched.Get(), 3);
}

TEST(CVar, EveryEngineVariableIsRegisteredWithItsDefault)
{
    struct Expected {
        const char* name;
        int type;
        const char* text;
    };
    const Expected expected[] = {
        {"cvInitialSerializationOutputStringBufferSize", kCVarTypeUInt64, "786432"},
        {"cvCheckDeserializationType", kCVarTypeBool, "false"},
        {"cvShowAllHintable", kCVarTypeBool, "false"},
        {"cvPublisherName", kCVarTypeString, "Corvista"},
        {"cvGameName", kCVarTypeString, "Tarnhollow"},
        {"cvShortGameName", kCVarTypeString, "Gloamwick"},
        {"cvDefaultLanguage", kCVarTypeString, "en"},
        {"cvShowFPS", kCVarTypeBool, "false"},
        {"cvForceIsTablet", kCVarTypeBool, "false"},
        {"cvForceIsNoQuit", kCVarTypeBool, "false"},
        {"cvVSync", kCVarTypeBool, "false"},
        {"cvMoveCursorWhenMouseUpOnTablets", kCVarTypeBool, "true"},
        {"cvMusicFadeSpeed", kCVarTypeFloat, "1"},
        {"cvShowClickedObjects", kCVarTypeBool, "false"},
        {"cvDebugClickedObjects", kCVarTypeBool, "false"},
        {"cvSceneMemoryLimit", kCVarTypeUInt64, "0"},
        {"cvMinimumMemoryRequirement", kCVarTypeUInt64, "268435456"},
        {"cvMaximumMemoryRequirement", kCVarTypeUInt64, "1073741824"},
        {"cvSaveOnChangeLocation", kCVarTypeBool, "true"},
        {"cvEmulatedResolutionX", kCVarTypeDouble, "1542"},
        {"cvEmulatedResolutionY", kCVarTypeDouble, "1024"},
        {"cvMinVisibleRectX", kCVarTypeFloat, "131"},
        {"cvMinVisibleRectY", kCVarTypeFloat, "34"},
        {"cvMinVisibleRectWidth", kCVarTypeFloat, "1280"},
        {"cvMinVisibleRectHeight", kCVarTypeFloat, "866"},
        {"cvShowHandledEvents", kCVarTypeBool, "false"},
        {"cvPixelPickingAlphaThreshold", kCVarTypeByte, "8"},
        {"cvScaledPPSArea", kCVarTypeDouble, "10000"},
        {"cvTestFlightID", kCVarTypeString, ""},
        {"cvMaximumTextureCommandProcessingTimeMS", kCVarTypeInt, "20"},
    };
    // The engine's variables are registered together, in this order.
    const std::vector<CVarBase*>& all = CVarBase::All();
    size_t first = 0;
    while (first < all.size() && std::string(all[first]->GetName()) != expected[0].name)
        ++first;
    ASSERT_LE(first + std::size(expected), all.size());
    for (size_t i = 0; i < std::size(expected); ++i) {
        const Expected& e = expected[i];
        CVarBase* variable = CVarBase::Find(e.name);
        ASSERT_NE(variable, nullptr) << e.name;
        EXPECT_EQ(all[first + i], variable) << e.name;
        EXPECT_EQ(variable->GetTypeId(), e.type) << e.name;
        EXPECT_EQ(variable->ToString(), e.text) << e.name;
    }
    EXPECT_EQ(CVarBase::Find("cvshowfps"), nullptr);
    EXPECT_EQ(CVarBase::Find("cvShowFPS "), nullptr);
    EXPECT_EQ(CVarBase::Find(""), nullptr);
}

TEST_F(CVarTest, ConfigTableSetsNamedVariablesAndIgnoresOthers)
{
    ResetTestVariables();
    Run("Config = { cvTestBool = true, cvTestNoSuchVariable = 5, cvTestByte = 7.6, cvTestInt = '12',"
        " cvTestString = 5, cvTestUInt64 = 5368709120 }");
    const std::string reports = CaptureReports([&] { CVarBase::LoadAllFromConfig(state); });
    EXPECT_EQ(lua_gettop(state), 0);
    EXPECT_TRUE(cvTestBool.Get());
    EXPECT_EQ(cvTestByte.Get(), 8);
    EXPECT_EQ(cvTestInt.Get(), 12);
    EXPECT_EQ(cvTestString.Get(), "5");
    EXPECT_EQ(cvTestUInt64.Get(), 1073741824u);
    EXPECT_EQ(cvTestFloat.Get(), 1.0f); // absent: unchanged
    EXPECT_NE(reports.find("CVar `cvTestUInt64` takes 32-bit values: 5368709120 is stored as 1073741824"),
              std::string::npos)
        << reports;
    ResetTestVariables();
}

TEST_F(CVarTest, MissingOrFaultyConfigTableIsWarnedNotFatal)
{
    ResetTestVariables();
    std::string reports = CaptureReports([&] { CVarBase::LoadAllFromConfig(state); });
    EXPECT_NE(reports.find("The table `Config` is missing"), std::string::npos) << reports;
    EXPECT_EQ(lua_gettop(state), 0);

    Run("Config = setmetatable({ cvTestInt = 3 }, { __index = function(t, k) error('no field ' .. k) end })");
    reports = CaptureReports([&] { CVarBase::LoadAllFromConfig(state); });
    EXPECT_NE(reports.find("Could not read the table `Config`"), std::string::npos) << reports;
    EXPECT_EQ(lua_gettop(state), 0);
    ResetTestVariables();
}

// The table `Config` is the engine's to find, whatever metamethods a script gave the globals: a
// missing one is warned about as such, without running them.
TEST_F(CVarTest, TheConfigTableIsFoundWithoutTheGlobalsMetamethods)
{
    for (const LuaTest::HostileMetamethod& kind : LuaTest::kHostileMetamethods) {
        SCOPED_TRACE(kind.name);
        for (const bool present : {true, false}) {
            ResetTestVariables();
            Run(present ? "Config = { cvTestInt = 3 }" : "Config = nil");
            LuaTest::HostileScope hostile(state);
            hostile.ArmGlobals(kind);
            const std::string reports = CaptureReports([&] { CVarBase::LoadAllFromConfig(state); });
            EXPECT_EQ(LuaTest::HostileScope::Ran(), 0) << reports;
            EXPECT_EQ(cvTestInt.Get(), present ? 3 : cvTestInt.GetDefault());
            EXPECT_EQ(reports.find("The table `Config` is missing") != std::string::npos, !present) << reports;
            EXPECT_EQ(lua_gettop(state), 0);
            lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
            lua_pushnil(state);
            lua_setmetatable(state, -2);
            lua_pop(state, 1);
        }
    }
    ResetTestVariables();
}

TEST_F(CVarTest, VSyncReachesTheSwapIntervalOnlyWhileAWindowExists)
{
    // Before the window: the value is kept, nothing applies it.
    Run("Config = { cvVSync = true }");
    CVarBase::LoadAllFromConfig(state);
    EXPECT_TRUE(cvVSync.Get());
    cvVSync.Set(false);

    if (const std::string noDisplay = TestSupport::NoDisplayReason(); !noDisplay.empty())
        GTEST_SKIP() << noDisplay;
    {
        Renderer renderer;
        renderer.settings.loadingImagePath.clear();
        RendererParams params;
        params.windowWidth = 64;
        params.windowHeight = 48;
        renderer.Init(params);
        const bool adjustable = SDL_GL_SetSwapInterval(0) == 0;
        if (adjustable) {
            Push("true");
            cvVSync.SetFromScript(state, -1);
            lua_pop(state, 1);
            EXPECT_EQ(SDL_GL_GetSwapInterval(), 1);
            cvVSync.Set(false);
            EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
        }
        renderer.Shutdown();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (!adjustable)
            GTEST_SKIP() << "the display's GL has no adjustable swap interval";
    }
}

} // namespace
} // namespace QOR
