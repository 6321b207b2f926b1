/*
 * End-to-end tests for the social manager. They cover building it from a Lua configuration, which
 * back ends and modules it creates and places, the warnings it raises for bad configurations, and
 * how connecting, per-frame updates, app events and URL drops reach back ends. They also cover the
 * free functions and renderer hooks that go through the global TheSocialManager. RecordingAPI back
 * ends append to the shared calls list so tests can check both order and reach. The fixture
 * registers Alpha, Beta and a Null factory that builds nothing, and SocialFixture puts the
 * built-in registry back after each test. Most tests build their configuration through
 * ConfigState, whose Build also checks that the Lua stack is left as it was found.
 */
#include "Foundation/Renderer/Renderer.h"
#include "Social/GameSocialCalls.h"
#include "Social/SocialManager.h"
#include "Social/SocialStartup.h"
#include "Social/Steam/SteamAchievementsModule.h"
#include "Social/Steam/SteamIdentityModule.h"
#include "Social/Test/TestAnalytics.h"

#include "Foundation/Lua/HostileMetatables.h"
#include "SocialTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace QOR::Social {
namespace {

using SocialTest::ConfigState;
using SocialTest::ReportRecorder;
using SocialTest::ScopedWorkFolder;
using Strings = std::vector<std::string>;

// Back ends that write what reaches them into one shared list, to show order and reach.
Strings calls;

class RecordingAPI final : public ISocialAPI {
public:
    explicit RecordingAPI(const char* name) : name_(name) {}
    const char* GetName() const override { return name_; }
    int Update() override
    {
        calls.push_back(std::string(name_) + " Update");
        // Each back end reports 2, so a manager holding Alpha and Beta returns 4 from Update; the
        // manager sums what its back ends return.
        return 2;
    }
    void OnAppEvent(int32_t code) override { calls.push_back(std::string(name_) + " AppEvent " + std::to_string(code)); }
    void HandleURLDrop(const char* text) override { calls.push_back(std::string(name_) + " Drop " + text); }
    bool Connect() override
    {
        calls.push_back(std::string(name_) + " Connect");
        return true;
    }
    std::unique_ptr<ISocialModule> CreateModule(LuaHost&, const char* typeName) override
    {
        // Deliberately wrong for "Identity", to show such a module is never placed.
        if (std::strcmp(typeName, "Identity") == 0)
            return std::make_unique<IAnalyticsModule>();
        if (std::strcmp(typeName, "Analytics") == 0)
            return std::make_unique<IAnalyticsModule>();
        // "Weather" is no module type; the module made for it stays reachable by name through
        // GetModule even though it is never placed.
        if (std::strcmp(typeName, "Weather") == 0)
            return std::make_unique<IAnalyticsModule>();
        return nullptr;
    }

private:
    // Not owned; the factories pass string literals, which outlive every instance.
    const char* name_;
};

class SocialManagerTest : public SocialTest::SocialFixture {
protected:
    void SetUp() override
    {
        SocialFixture::SetUp();
        // calls is a global shared by all tests, so it is emptied before each one.
        calls.clear();
        RegisterSocialAPIFactory("Alpha", [] { return std::unique_ptr<ISocialAPI>(std::make_unique<RecordingAPI>("Alpha")); });
        RegisterSocialAPIFactory("Beta", [] { return std::unique_ptr<ISocialAPI>(std::make_unique<RecordingAPI>("Beta")); });
        // The Null factory returns an empty pointer, to show a registered back end that cannot be
        // created.
        RegisterSocialAPIFactory("Null", [] { return std::unique_ptr<ISocialAPI>(); });
    }

    // Every module type has a current module, and only fallbacks have no back end.
    static void ExpectEveryTypeFilled(const SocialManager& manager)
    {
        for (ModuleType type : kModuleTypes) {
            // Get returns the module currently serving the type, whether it came from a back end
            // or is a fallback.
            ISocialModule* module = manager.Modules().Get(type);
            ASSERT_NE(module, nullptr) << ModuleTypeName(type);
            EXPECT_TRUE(ImplementsType(*module, type)) << ModuleTypeName(type);
        }
    }
    static bool IsFallback(const SocialManager& manager, ModuleType type)
    {
        // Only fallbacks report no back end; a module made by a back end returns that back end
        // from GetAPI.
        return manager.Modules().Get(type)->GetAPI() == nullptr;
    }
};

TEST_F(SocialManagerTest, ConfigurationsWithoutBackEndsGiveDoNothingModules)
{
    struct Case {
        const char* source;
        Strings warnings;
    };
    // No back end is loaded in any of these. An entry for another platform or an empty Win32 entry
    // warns nothing. A missing or non-table SocialModules, a non-table platform entry, or an
    // APIConfig that is not a table of back ends each raise exactly one warning.
    const Case cases[] = {
        {"SocialModules = {Android = {Analytics = {API = 'Test'}}}", {}},
        {"SocialModules = {Win32 = {}}", {}},
        {"", {"Social module config `SocialModules` is missing or not a table; no social API is used"}},
        {"SocialModules = 5", {"Social module config `SocialModules` is missing or not a table; no social API is used"}},
        {"SocialModules = {Win32 = 'Steam'}",
            {"Social module config `SocialModules.Win32` is not a table; no social API is used"}},
        {"SocialModules = {Win32 = {APIConfig = 3}}",
            {"Social API config must be a table of back ends (config for `APIConfig`)"}},
    };
    for (const Case& each : cases) {
        ReportRecorder::Clear();
        ConfigState config(each.source);
        auto manager = config.Build();
        // Setting the global lets the free functions below reach this manager; destroying the
        // manager at the end of each loop turn clears it, as the check after the loop shows.
        TheSocialManager = manager.get();
        EXPECT_EQ(ReportRecorder::Warnings(), each.warnings) << each.source;
        ExpectEveryTypeFilled(*manager);
        for (ModuleType type : kModuleTypes)
            EXPECT_TRUE(IsFallback(*manager, type)) << each.source;
        // Through the fallback, tracking fails, Analytics reports the name "Dummy", an unknown
        // type gives an empty name, and with no back ends Update sums to 0.
        EXPECT_FALSE(TrackEvent("Start", {}));
        EXPECT_EQ(GetSocialModuleName("Analytics"), "Dummy");
        EXPECT_EQ(GetSocialModuleName("Weather"), "");
        EXPECT_FALSE(IsAPILoaded("Test"));
        EXPECT_FALSE(StartConnectingAPI("Test"));
        EXPECT_EQ(manager->Update(), 0);
    }
    EXPECT_EQ(TheSocialManager, nullptr);
}

// The configuration's globals are the engine's to read and write, whatever metamethods the
// globals table has: the start-up runs none of them, and the configuration is read as it stands.
TEST_F(SocialManagerTest, TheConfigurationIsReadWithoutTheGlobalsMetamethods)
{
    const struct {
        const char* source;
        Strings warnings;
        bool configured;
    } cases[] = {
        {"", {"Social module config `SocialModules` is missing or not a table; no social API is used"}, false},
        {"SocialModules = {Win32 = {Analytics = {API = 'Test'}}}", {}, true},
    };
    // Every hostile metamethod kind is tried against both a missing and a working configuration,
    // so each kind has to be bypassed on both the warning path and the build path.
    for (const LuaTest::HostileMetamethod& kind : LuaTest::kHostileMetamethods) {
        for (const auto& each : cases) {
            SCOPED_TRACE(std::string(kind.name) + ": " + each.source);
            ReportRecorder::Clear();
            LuaHost host = LuaHost::CreateBareState();
            ASSERT_EQ(luaL_dostring(host.State(), each.source), LUA_OK);
            {
                LuaTest::HostileScope hostile(host.State());
                hostile.ArmGlobals(kind);
                EXPECT_NO_THROW({
                    SelectPlatformConfig(host);
                    auto manager = std::make_unique<SocialManager>(host);
                    EXPECT_EQ(IsFallback(*manager, ModuleType::Analytics), !each.configured);
                });
                // HostileScope counts how often an armed metamethod ran; zero shows the globals
                // were read raw.
                EXPECT_EQ(LuaTest::HostileScope::Ran(), 0);
                EXPECT_EQ(ReportRecorder::Warnings(), each.warnings);
            }
            // This host has no ConfigState to close it, so it is closed by hand.
            host.Close();
        }
    }
}

TEST_F(SocialManagerTest, TestAnalyticsAloneIsConnectedAndWritesTrackedEvents)
{
    ConfigState config("SocialModules = {Win32 = {Analytics = {API = 'Test'}}}");
    auto manager = config.Build();
    TheSocialManager = manager.get();
    int connected = 0;
    // The back end reports code 0 with its own name as the detail; the context pointer carries the
    // counter the callback bumps.
    manager->resultCallback.success = [](void* context, ResultCallback&, int32_t code, const char*,
                                          const std::string& detail, uint64_t) {
        EXPECT_EQ(code, 0);
        EXPECT_EQ(detail, "Test");
        ++*static_cast<int*>(context);
    };
    manager->resultCallback.successContext = &connected;
    // AutoConnect defaults to true, so ConnectAll connects Test once, and the callback counts 1.
    EXPECT_TRUE(manager->ConnectAll());
    EXPECT_EQ(connected, 1);
    EXPECT_TRUE(IsAPILoaded("Test"));
    // Test is loaded but never says it is connected.
    EXPECT_FALSE(IsAPIConnected("Test"));
    EXPECT_EQ(std::string(manager->Modules().Get(ModuleType::Analytics)->GetAPI()->GetName()), "Test");
    EXPECT_TRUE(IsFallback(*manager, ModuleType::Identity));

    // TestAnalytics prints each tracked event to standard output, which is captured to check its
    // text.
    testing::internal::CaptureStdout();
    const bool tracked = TrackEvent("Start", {{"mode", "easy"}, {"level", "1"}});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(tracked);
    // The parameters come out ordered by key, level before mode, though they were given the other
    // way round.
    EXPECT_EQ(out, "[TEST ANALYTICS] TrackEvent `Start`, params: `'level'='1','mode'='easy',`\n");
    EXPECT_TRUE(ReportRecorder::Warnings().empty());
}

TEST_F(SocialManagerTest, ConfigurationErrorsWarnAndLeaveTheModuleOut)
{
    struct Case {
        const char* source;
        Strings warnings;
    };
    // An unknown API name gives three warnings in a chain: not found, not created, and the module
    // left out. A missing or non-string API, or a module config that is not a table, asks for an
    // API. The Null factory fails at creation. A type the back end refuses warns once, and a
    // config for an unknown back end warns without touching any module.
    const Case cases[] = {
        {"SocialModules = {Win32 = {Analytics = {API = 'Nowhere'}}}",
            {"Could not find social API `Nowhere`", "Could not create social API `Nowhere`",
                "Could not create social module `Analytics` - the API for that module is not available (Nowhere)"}},
        {"SocialModules = {Win32 = {Analytics = {Default = true}}}",
            {"Social module config must specify API! (config for `Analytics`)"}},
        {"SocialModules = {Win32 = {Analytics = {API = true}}}",
            {"Social module config must specify API! (config for `Analytics`)"}},
        {"SocialModules = {Win32 = {Analytics = 'Test'}}",
            {"Social module config must specify API! (config for `Analytics`)"}},
        {"SocialModules = {Win32 = {Analytics = {API = 'Null'}}}",
            {"Could not create social API `Null`",
                "Could not create social module `Analytics` - the API for that module is not available (Null)"}},
        {"SocialModules = {Win32 = {Leaderboards = {API = 'Test'}}}", {"Could not create social module `Leaderboards`"}},
        {"SocialModules = {Win32 = {APIConfig = {Nowhere = {}}}}",
            {"Could not find social API `Nowhere`", "Could not create social API `Nowhere`"}},
    };
    for (const Case& each : cases) {
        ReportRecorder::Clear();
        ConfigState config(each.source);
        auto manager = config.Build();
        EXPECT_EQ(ReportRecorder::Warnings(), each.warnings) << each.source;
        ExpectEveryTypeFilled(*manager);
        // Analytics stays a fallback in every case, including those where it is not the module in
        // error.
        EXPECT_TRUE(IsFallback(*manager, ModuleType::Analytics)) << each.source;
    }
}

TEST_F(SocialManagerTest, ABackEndThatDoesNotConnectAtStartConnectsOnRequest)
{
    ConfigState config("SocialModules = {Win32 = {Analytics = {API = 'Test'},"
                       " APIConfig = {Test = {AutoConnect = false}}}}");
    auto manager = config.Build();
    TheSocialManager = manager.get();
    int connected = 0;
    manager->resultCallback.success = [](void* context, ResultCallback&, int32_t, const char*, const std::string&,
                                          uint64_t) { ++*static_cast<int*>(context); };
    manager->resultCallback.successContext = &connected;
    manager->ConnectAll();
    EXPECT_EQ(connected, 0);
    EXPECT_TRUE(IsAPILoaded("Test"));
    EXPECT_TRUE(StartConnectingAPI("Test"));
    EXPECT_EQ(connected, 1);
    // The test back end never says it is connected, so asking again connects again.
    EXPECT_FALSE(IsAPIConnected("Test"));
    EXPECT_TRUE(StartConnectingAPI("Test"));
    EXPECT_EQ(connected, 2);
    EXPECT_TRUE(DisconnectAPI("Test"));
    // Steam is not loaded by this configuration, so connecting or disconnecting it by name fails;
    // a null name is also refused.
    EXPECT_FALSE(StartConnectingAPI("Steam"));
    EXPECT_FALSE(DisconnectAPI("Steam"));
    EXPECT_FALSE(IsAPIConnected(nullptr));
}

TEST_F(SocialManagerTest, ModulesOfBothBackEndsServeTheirTypes)
{
    ConfigState config("SocialModules = {Win32 = {"
                       "  Analytics = {API = 'Test'},"
                       "  Identity = {API = 'Steam', Default = false},"
                       "  SocialOverlays = {API = 'Steam'},"
                       "  Achievements = {API = 'Steam', Default = 1},"
                       "  APIConfig = {Steam = {AppID = 480}}}}");
    auto manager = config.Build();
    EXPECT_TRUE(ReportRecorder::Warnings().empty());
    ExpectEveryTypeFilled(*manager);
    EXPECT_STREQ(manager->Modules().Get(ModuleType::Analytics)->GetAPI()->GetName(), "Test");
    for (ModuleType type : {ModuleType::Identity, ModuleType::SocialOverlays, ModuleType::Achievements})
        EXPECT_STREQ(manager->Modules().Get(type)->GetAPI()->GetName(), "Steam") << ModuleTypeName(type);
    for (ModuleType type : {ModuleType::FriendList, ModuleType::Presence, ModuleType::Leaderboards})
        EXPECT_TRUE(IsFallback(*manager, type)) << ModuleTypeName(type);
    // The Current accessors hand back the placed modules themselves, with their back ends'
    // concrete types.
    EXPECT_NE(dynamic_cast<SteamIdentityModule*>(&CurrentIdentity()), nullptr);
    EXPECT_NE(dynamic_cast<SteamAchievementsModule*>(&CurrentAchievements()), nullptr);
    EXPECT_NE(dynamic_cast<TestAnalytics*>(&CurrentAnalytics()), nullptr);
    EXPECT_EQ(static_cast<SteamAPI*>(manager->FindAPI("Steam"))->AppID(), 480u);

    // An empty name or "Dummy" both give the current Identity module, any other module name gives
    // nullptr, and an unplaced type such as Weather gives nullptr.
    EXPECT_EQ(manager->GetModule("Identity", ""), manager->Modules().Get(ModuleType::Identity));
    EXPECT_EQ(manager->GetModule("Identity", "Dummy"), manager->Modules().Get(ModuleType::Identity));
    EXPECT_EQ(manager->GetModule("Identity", "Other"), nullptr);
    EXPECT_EQ(manager->GetModule("Weather", ""), nullptr);
}

TEST_F(SocialManagerTest, ModulesThatCannotServeTheirTypeAreNotPlaced)
{
    // Alpha answers Identity with an analytics module, which cannot serve Identity, and Weather is
    // no module type; both warn and neither is placed.
    ConfigState config("SocialModules = {Win32 = {Identity = {API = 'Alpha', Default = true},"
                       " Weather = {API = 'Beta', Default = true}}}");
    auto manager = config.Build();
    // Modules are read in the order of the Lua table walk.
    Strings warnings = ReportRecorder::Warnings();
    std::sort(warnings.begin(), warnings.end());
    EXPECT_EQ(warnings,
        (Strings{"This social module (Identity) is not currently handled by the game (Reports API Alpha)",
            "This social module (Weather) is not currently handled by the game (Reports API Beta)"}));
    ExpectEveryTypeFilled(*manager);
    EXPECT_TRUE(IsFallback(*manager, ModuleType::Identity));
    // The Weather module still exists, is owned by Beta, and can be reached by name.
    EXPECT_EQ(manager->GetModule("Weather", "")->GetAPI(), manager->FindAPI("Beta"));
}

TEST_F(SocialManagerTest, FrameWorkReachesBackEndsInNameOrder)
{
    // Beta is loaded through a module and Alpha only through APIConfig; both are loaded, and only
    // Alpha responds to URL drops.
    ConfigState config("SocialModules = {Win32 = {Analytics = {API = 'Beta'},"
                       " APIConfig = {Alpha = {RespondsToURLDrop = true}}}}");
    auto manager = config.Build();
    manager->ConnectAll();
    EXPECT_EQ(manager->Update(), 4);
    manager->BroadcastAppEvent(2056);
    manager->HandleURLDrop("saves/shared.sav");
    // Each step reaches Alpha before Beta, in name order rather than configuration order, and the
    // drop reaches only Alpha.
    EXPECT_EQ(calls, (Strings{"Alpha Connect", "Beta Connect", "Alpha Update", "Beta Update", "Alpha AppEvent 2056",
                         "Beta AppEvent 2056", "Alpha Drop saves/shared.sav"}));
}

TEST_F(SocialManagerTest, ADestroyedModuleIsReplacedByAFallback)
{
    ConfigState config("SocialModules = {Win32 = {Analytics = {API = 'Test'}}}");
    auto manager = config.Build();
    ISocialAPI* test = manager->FindAPI("Test");
    ISocialModule* analytics = manager->Modules().Get(ModuleType::Analytics);
    ASSERT_EQ(analytics->GetAPI(), test);
    // Destroying the module through its back end makes the manager put a fallback in its place, so
    // CurrentAnalytics no longer tracks anything.
    test->DestroyModule(analytics);
    ExpectEveryTypeFilled(*manager);
    EXPECT_TRUE(IsFallback(*manager, ModuleType::Analytics));
    EXPECT_EQ(manager->GetModule("Analytics", "")->GetAPI(), nullptr);
    EXPECT_FALSE(CurrentAnalytics().TrackEvent("Start", {}));
}

TEST_F(SocialManagerTest, FatalErrorsReachTheAnalyticsModuleWhileTheManagerLives)
{
    {
        ConfigState config("SocialModules = {Win32 = {Analytics = {API = 'Test'}}}");
        auto manager = config.Build();
        testing::internal::CaptureStdout();
        // With the manager alive, a fatal report goes both to analytics, as TrackError with the
        // category "Error", and to the error box, which is answered Yes so the call returns.
        ReportError("Could not find object `%s`", "/Hall/Door");
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("[TEST ANALYTICS] TrackError `Error`:`Could not find object `/Hall/Door``\n"),
            std::string::npos)
            << out;
        EXPECT_EQ(ReportRecorder::Errors(), Strings{"Could not find object `/Hall/Door`"});
    }
    // Once the manager is gone the module table is cleared, so later reports no longer reach
    // analytics.
    EXPECT_EQ(CurrentModules(), nullptr);
    testing::internal::CaptureStdout();
    ReportError("After the manager");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("TEST ANALYTICS"), std::string::npos);
}

TEST_F(SocialManagerTest, StartSocialLayerReadsTheFileAndInstallsTheApplicationsCallbacks)
{
    // StartSocialLayer reads the configuration from the working directory, so the test runs inside
    // its own folder.
    ScopedWorkFolder folder;
    folder.Write("socials.lua", "SocialModules = { Win32 = { Analytics = { API = 'Test' } } }\n");
    int overlayOpened = 0;
    // The application's callback and context go to the overlays module's result callbacks, while
    // the manager's own success callback becomes IgnoreResult.
    std::unique_ptr<SocialManager> manager = StartSocialLayer(
        "socials.lua",
        [](void* context, ResultCallback&, int32_t, const char*, const std::string&, uint64_t) {
            ++*static_cast<int*>(context);
        },
        &overlayOpened);
    EXPECT_EQ(TheSocialManager, manager.get());
    EXPECT_TRUE(IsAPILoaded("Test"));
    EXPECT_EQ(manager->resultCallback.success, &IgnoreResult);
    // Reporting success on the first overlay callback runs the application's callback once,
    // through the context counter.
    EXPECT_TRUE(CurrentOverlays().resultCallbacks[0].ReportSuccess(331, ""));
    EXPECT_EQ(overlayOpened, 1);
    EXPECT_TRUE(ReportRecorder::Warnings().empty());
    // Resetting the manager clears the global again.
    manager.reset();
    EXPECT_EQ(TheSocialManager, nullptr);

    // A missing file runs as empty: the file layer's warning, then the configuration's.
    manager = CreateSocialManagerFromFile("missing.lua");
    const Strings warnings = ReportRecorder::Warnings();
    ASSERT_EQ(warnings.size(), 2u);
    // The first warning names the missing file.
    EXPECT_NE(warnings[0].find("missing.lua"), std::string::npos);
    EXPECT_EQ(warnings[1], "Social module config `SocialModules` is missing or not a table; no social API is used");
    ExpectEveryTypeFilled(*manager);
}

TEST_F(SocialManagerTest, TheRenderersHooksReachTheLiveManager)
{
    ScopedWorkFolder folder;
    folder.Write("socials.lua", "SocialModules = {Win32 = {APIConfig = {Alpha = {RespondsToURLDrop = true}}}}");
    Renderer renderer;
    // Constructing the Renderer makes it the global TheRenderer, which is where StartSocialLayer
    // installs its hooks.
    ASSERT_EQ(TheRenderer, &renderer);
    std::unique_ptr<SocialManager> manager = StartSocialLayer("socials.lua", nullptr, nullptr);
    RendererHooks& hooks = renderer.hooks;
    ASSERT_NE(hooks.socialUpdate, nullptr);
    ASSERT_NE(hooks.urlDropped, nullptr);
    ASSERT_NE(hooks.appEvent, nullptr);
    calls.clear();
    // Each hook, called with its own context, reaches Alpha: update, then drop, then app event.
    hooks.socialUpdate(hooks.socialContext);
    hooks.urlDropped(hooks.urlDroppedContext, "picture.png");
    hooks.appEvent(hooks.appEventContext, 4);
    EXPECT_EQ(calls, (Strings{"Alpha Update", "Alpha Drop picture.png", "Alpha AppEvent 4"}));

    // Hooks that outlive the manager do nothing.
    manager.reset();
    calls.clear();
    hooks.socialUpdate(hooks.socialContext);
    hooks.appEvent(hooks.appEventContext, 0);
    EXPECT_TRUE(calls.empty());
}

TEST_F(SocialManagerTest, CallsWithoutAManagerAnswerHarmlessly)
{
    // The fixture leaves no manager and no module table behind, so every call below runs with
    // nothing to reach.
    ASSERT_EQ(TheSocialManager, nullptr);
    ASSERT_EQ(CurrentModules(), nullptr);
    EXPECT_EQ(GetSocialModuleName("Analytics"), "");
    EXPECT_FALSE(TrackEvent("Start", {}));
    EXPECT_FALSE(StartTimedEvent("Level", {}));
    EXPECT_FALSE(EndTimedEvent("Level", {}));
    EXPECT_FALSE(IsAPILoaded("Test"));
    EXPECT_FALSE(ShowSocialOverlay(1));
    EXPECT_FALSE(ShowInterstitial("break"));
    // Null callbacks and contexts are accepted and the call just fails.
    EXPECT_FALSE(ShareAchievement("WIN", "a", "b", "c", "d", "e", nullptr, nullptr, nullptr));
    // CurrentIdentity still returns a module that can be queried without a manager.
    EXPECT_FALSE(CurrentIdentity().IsSingleProfileMode());
}

// Any thread may report a fatal error; each report reaches the analytics module once.
class RecordingAnalytics final : public IAnalyticsModule {
public:
    bool TrackError(const char* category, const char* text) override
    {
        // TrackError can be called from several reporting threads at once, so every append is made
        // under the module's lock.
        std::lock_guard<std::mutex> hold(lock);
        errors.push_back(std::string(category) + ":" + text);
        return true;
    }
    std::mutex lock;
    Strings errors;
};

class RecordingAnalyticsAPI final : public ISocialAPI {
public:
    const char* GetName() const override { return "Recorder"; }
    std::unique_ptr<ISocialModule> CreateModule(LuaHost&, const char* typeName) override
    {
        if (std::strcmp(typeName, "Analytics") != 0)
            return nullptr;
        return std::make_unique<RecordingAnalytics>();
    }
};

class SocialManagerThreads : public SocialManagerTest {};

TEST_F(SocialManagerThreads, FatalErrorsFromManyThreadsReachAnalyticsOnceEach)
{
    // Registered after the fixture's SetUp; TearDown puts the built-in registry back.
    RegisterSocialAPIFactory("Recorder", [] { return std::unique_ptr<ISocialAPI>(std::make_unique<RecordingAnalyticsAPI>()); });
    ConfigState config("SocialModules = {Win32 = {Analytics = {API = 'Recorder'}}}");
    auto manager = config.Build();
    // The cast holds because the Recorder back end makes only RecordingAnalytics modules, and one
    // is placed for Analytics.
    auto& analytics = static_cast<RecordingAnalytics&>(CurrentAnalytics());

    // Standard output is captured while the threads run and then discarded.
    testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    // Four threads each report five errors, 20 in all.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 5; ++i)
                ReportError("loader %d failed %d", t, i);
        });
    for (std::thread& thread : threads)
        thread.join();
    testing::internal::GetCapturedStdout();

    // The threads are joined, but the read still takes the same lock as the writes.
    std::lock_guard<std::mutex> hold(analytics.lock);
    // Exactly 20 entries, each "Error:loader t failed i" found once among them, shows that no
    // report was lost or delivered twice.
    ASSERT_EQ(analytics.errors.size(), 20u);
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 5; ++i)
            EXPECT_NE(std::find(analytics.errors.begin(), analytics.errors.end(),
                          "Error:loader " + std::to_string(t) + " failed " + std::to_string(i)),
                analytics.errors.end());
}

} // namespace
} // namespace QOR::Social
