/*
 * Tests for the social back-end base class and its factory registry. The tests cover the default
 * Connect report, how modules are created once and cached, how back-end and module options are
 * read by Lua truth, and how a factory is replaced under a name. They also cover which modules
 * DestroyModule removes, the do-nothing answers of the fallback and base modules, and the round
 * trip between module types and their names. Each test builds its own back end or Lua state, and
 * only the factory registry is shared between tests.
 */
#include "Social/SocialAPI.h"
#include "Social/SocialAPIRegistry.h"
#include "Social/Test/TestSocialAPI.h"

#include "Foundation/Text/Languages.h"

#include "SocialTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace QOR::Social {
namespace {

using SocialTest::ConfigState;
using SocialTest::OutcomeLog;
using SocialTest::ReportRecorder;

// An analytics module that counts how often it read its own options.
class CountingAnalytics final : public IAnalyticsModule {
public:
    void ReadConfig(LuaHost&) override { ++configReads; }
    int configReads = 0;
};

class CountingAPI final : public ISocialAPI {
public:
    const char* GetName() const override { return "Counting"; }
    // Counts every creation attempt, refused types included, so created shows whether a lookup
    // went back to the factory; only "Analytics" gives a module, and every other type name gets
    // nullptr.
    std::unique_ptr<ISocialModule> CreateModule(LuaHost&, const char* typeName) override
    {
        ++created;
        if (std::strcmp(typeName, "Analytics") != 0)
            return nullptr;
        return std::make_unique<CountingAnalytics>();
    }
    int created = 0;
};

// Pushes the value of a Lua expression onto a bare state's stack.
void PushExpression(LuaHost& host, const std::string& expression)
{
    // Prefixing "return" makes the chunk leave the expression's value on the stack; for example
    // "42" runs as "return 42" and pushes the number 42 for ReadOptions and GetOrCreateModule to
    // read.
    const std::string chunk = "return " + expression;
    ASSERT_EQ(luaL_dostring(host.State(), chunk.c_str()), LUA_OK);
}

TEST(SocialAPI, DefaultConnectReportsSuccessWithTheBackEndsNameOnlyWhenSomeoneListens)
{
    TestSocialAPI api;
    // With no success callback there is no one to report to, so the default Connect returns false.
    api.resultCallback.success = nullptr;
    EXPECT_FALSE(api.Connect());

    OutcomeLog log;
    // Attach points both the success and the failure side at the log, so an outcome of either kind
    // would be recorded.
    log.Attach(api.resultCallback);
    EXPECT_TRUE(api.Connect());
    ASSERT_EQ(log.outcomes.size(), 1u);
    EXPECT_TRUE(log.outcomes[0].success);
    EXPECT_EQ(log.outcomes[0].code, 0);
    EXPECT_EQ(log.outcomes[0].message, "Succeeded");
    EXPECT_EQ(log.outcomes[0].detail, "Test");
    // A reported success does not mark the back end connected; IsConnected stays false, yet
    // Disconnect still answers true.
    EXPECT_FALSE(api.IsConnected());
    EXPECT_TRUE(api.Disconnect());
}

TEST(SocialAPI, GetOrCreateModuleCreatesAndConfiguresOnce)
{
    ConfigState config("SocialModules = {}");
    LuaHost& host = config.Host();
    // The module's options are read from the value on top of the stack, so an empty table stands
    // for a module config with no keys; it is popped once both lookups are done.
    lua_newtable(host.State());
    CountingAPI api;
    ISocialModule* first = api.GetOrCreateModule(host, "Analytics");
    // The second lookup returns the cached module, so created stays at 1 and ReadConfig has run
    // only once.
    ISocialModule* second = api.GetOrCreateModule(host, "Analytics");
    lua_pop(host.State(), 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(api.created, 1);
    EXPECT_EQ(static_cast<CountingAnalytics*>(first)->configReads, 1);
    EXPECT_EQ(api.FindModule("Analytics"), first);
    // A refused type stores nothing, so FindModule still finds nothing for it; a null type name
    // also gives nullptr.
    EXPECT_EQ(api.GetOrCreateModule(host, "Identity"), nullptr);
    EXPECT_EQ(api.FindModule("Identity"), nullptr);
    EXPECT_EQ(api.FindModule(nullptr), nullptr);
}

TEST(SocialAPI, DefaultAndBackEndOptionsTakeLuaTruth)
{
    struct Case {
        const char* table;
        bool isDefault;
        bool autoConnect;
        bool respondsToDrop;
    };
    // Only nil and false count as false in Lua, so 0 and 'no' are true. Missing keys give Default
    // false, AutoConnect true and RespondsToURLDrop false, and a string or number in place of a
    // table gives those same defaults.
    const Case cases[] = {
        {"{}", false, true, false},
        {"{Default = 0, AutoConnect = 0, RespondsToURLDrop = 0}", true, true, true},
        {"{Default = false, AutoConnect = false, RespondsToURLDrop = false}", false, false, false},
        {"{Default = '', AutoConnect = 'no'}", true, true, false},
        {"'not a table'", false, true, false},
        {"42", false, true, false},
    };
    for (const Case& each : cases) {
        ConfigState config("SocialModules = {}");
        LuaHost& host = config.Host();
        PushExpression(host, each.table);
        CountingAPI api;
        // ReadOptions takes the back end's flags and GetOrCreateModule takes the module's Default
        // flag from the same value on the stack.
        api.ReadOptions(host);
        ISocialModule* module = api.GetOrCreateModule(host, "Analytics");
        lua_pop(host.State(), 1);
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->IsDefault(), each.isDefault) << each.table;
        EXPECT_EQ(api.autoConnect, each.autoConnect) << each.table;
        EXPECT_EQ(api.respondsToURLDrop, each.respondsToDrop) << each.table;
    }
}

TEST(SocialAPI, RegisteringASecondFactoryUnderANameReplacesTheFirst)
{
    // Registering over the name "Test" swaps its factory; each call through the found factory
    // builds a fresh back end.
    RegisterSocialAPIFactory("Test", [] { return std::unique_ptr<ISocialAPI>(std::make_unique<CountingAPI>()); });
    const SocialAPIFactory* factory = FindSocialAPIFactory("Test");
    ASSERT_NE(factory, nullptr);
    EXPECT_STREQ((*factory)()->GetName(), "Counting");

    // Re-registering the built-ins puts the engine's own "Test" factory back over the counting one
    // and also provides "Steam"; unknown names still give nullptr.
    RegisterBuiltInSocialAPIs();
    factory = FindSocialAPIFactory("Test");
    ASSERT_NE(factory, nullptr);
    EXPECT_STREQ((*factory)()->GetName(), "Test");
    EXPECT_NE(FindSocialAPIFactory("Steam"), nullptr);
    EXPECT_EQ(FindSocialAPIFactory("Nonexistent"), nullptr);
}

TEST(SocialAPI, DestroyModuleDeletesOnlyAModuleTheBackEndOwns)
{
    ConfigState config("SocialModules = {}");
    LuaHost& host = config.Host();
    lua_newtable(host.State());
    CountingAPI api;
    ISocialModule* module = api.GetOrCreateModule(host, "Analytics");
    lua_pop(host.State(), 1);

    IAnalyticsModule stranger;
    // A module this back end never created and a null pointer are both ignored, so the owned
    // module is still found afterwards.
    api.DestroyModule(&stranger);
    api.DestroyModule(nullptr);
    EXPECT_EQ(api.FindModule("Analytics"), module);
    api.DestroyModule(module);
    EXPECT_EQ(api.FindModule("Analytics"), nullptr);
}

TEST(SocialAPI, FallbackModulesAnswerHarmlessly)
{
    ReportRecorder reports;
    for (ModuleType type : kModuleTypes) {
        // For every module type, the fallback carries that type's name and the module name
        // "Dummy", has no back end, is not default and implements its type.
        std::unique_ptr<ISocialModule> module = CreateFallbackModule(type);
        ASSERT_NE(module, nullptr);
        EXPECT_STREQ(module->GetTypeName(), ModuleTypeName(type));
        EXPECT_STREQ(module->GetModuleName(), "Dummy");
        EXPECT_EQ(module->GetAPI(), nullptr);
        EXPECT_FALSE(module->IsDefault());
        EXPECT_TRUE(ImplementsType(*module, type));
    }

    // Instances of the base interfaces answer queries with empty or zero values and return false
    // from every action.
    IIdentityModule identity;
    EXPECT_FALSE(identity.IsSingleProfileMode());
    EXPECT_EQ(identity.GetUserName(), "");
    EXPECT_EQ(identity.GetUserID(), 0u);
    EXPECT_FALSE(identity.IsLoggedIn());
    // Identity's preferred languages default to the engine-wide list.
    EXPECT_EQ(identity.GetPreferredLanguages(), GetPreferredLanguages());

    ISocialOverlaysModule overlays;
    EXPECT_FALSE(overlays.IsOverlayDialogSupported(0));
    EXPECT_FALSE(overlays.ShowOverlayDialog(1));
    EXPECT_FALSE(overlays.ShowWebPage("https://example.org"));
    EXPECT_FALSE(overlays.ShowStorePage(480, true));
    EXPECT_FALSE(overlays.ShowInterstitial("break"));

    IAchievementsModule achievements;
    std::u16string name = u"kept";
    std::u16string description = u"kept too";
    bool hidden = true;
    // A failed lookup leaves the out-parameters exactly as the caller set them.
    EXPECT_FALSE(achievements.GetDisplayInfo(1, name, description, hidden));
    EXPECT_EQ(name, u"kept");
    EXPECT_EQ(description, u"kept too");
    EXPECT_TRUE(hidden);
    EXPECT_EQ(achievements.GetAchievementHandle("WIN"), 0u);
    EXPECT_FALSE(achievements.Achieve(1));
    EXPECT_FALSE(achievements.SetProgress(1, 1, 2, true));
    EXPECT_FALSE(achievements.RequestStats());

    IAnalyticsModule analytics;
    EXPECT_FALSE(analytics.TrackEvent("Start", {}));
    EXPECT_FALSE(analytics.TrackError("Error", "text"));
    // None of these calls raised a warning box.
    EXPECT_TRUE(ReportRecorder::Warnings().empty());
}

TEST(SocialAPI, ModuleTypeNamesRoundTrip)
{
    for (ModuleType type : kModuleTypes) {
        ModuleType read = ModuleType::Identity;
        ASSERT_TRUE(ModuleTypeFromName(ModuleTypeName(type), read));
        EXPECT_EQ(read, type);
    }
    ModuleType unused = ModuleType::Identity;
    // Matching is exact: the config key "APIConfig" is not a module type, lower-case "analytics"
    // does not match, and a null name is refused.
    EXPECT_FALSE(ModuleTypeFromName("APIConfig", unused));
    EXPECT_FALSE(ModuleTypeFromName("analytics", unused));
    EXPECT_FALSE(ModuleTypeFromName(nullptr, unused));
    // Analytics sits at index 11 in the module type order.
    EXPECT_EQ(ModuleIndex(ModuleType::Analytics), 11u);
}

} // namespace
} // namespace QOR::Social
