/*
 * Checks the Steam back end through a SocialManager built from configuration text. It covers how
 * the Steam API config is read, why a connection fails, what connecting sends to the client, and
 * how identity, overlay pages and client warnings come through. The fixture's Start builds the
 * manager, sets TheSocialManager to it and connects every API. Tests then run frames with
 * manager->Update and read the fixture's client object steam, whose Calls list records what
 * reached it. Client events raised in a test reach result callbacks only on a later Update, and
 * ReportRecorder is cleared before each case whose reports are checked.
 */
#include "Social/GameSocialCalls.h"
#include "Social/Steam/SteamAPI.h"
#include "Social/Steam/SteamIdentityModule.h"
#include "Social/Steam/SteamSocialOverlaysModule.h"

#include "Foundation/Text/Languages.h"

#include "SocialTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace QOR::Social {
namespace {

using SocialTest::ConfigState;
using SocialTest::OutcomeLog;
using SocialTest::ReportRecorder;
using SocialTest::ScopedWorkFolder;
using Strings = std::vector<std::string>;

// Enables Steam for identity, overlays and achievements, with analytics on the Test back end.
// AppID 480 matches the id the fixture gives the client, and corner 1 is the value the connect
// test expects to see sent.
const char kFullConfig[] = "SocialModules = {Win32 = {"
                           "  Identity = {API = 'Steam'}, SocialOverlays = {API = 'Steam'},"
                           "  Achievements = {API = 'Steam'}, Analytics = {API = 'Test'},"
                           "  APIConfig = {Steam = {AppID = 480, SocialNotificationCorner = 1}}}}";

class SteamAPITest : public SocialTest::SocialFixture {
protected:
    void SetUp() override
    {
        SocialFixture::SetUp();
        // The client reports 480 as its own AppID, so a config naming another id fails to connect,
        // as the fatal-AppID test shows.
        steam.SetAppID(480);
    }
    void TearDown() override
    {
        // The manager is destroyed first, while the client object and state it was built against
        // are still set up.
        manager.reset();
        SocialFixture::TearDown();
    }

    // Builds and connects the manager from the configuration, as start-up does.
    void Start(const char* source = kFullConfig)
    {
        ConfigState config(source);
        manager = config.Build();
        TheSocialManager = manager.get();
        // Set before ConnectAll, so it is in place for any result raised while connecting.
        manager->resultCallback.success = &IgnoreResult;
        manager->ConnectAll();
    }
    // The static_cast assumes the API registered under "Steam" is a SteamAPI; every config used
    // here gives Steam an APIConfig entry.
    SteamAPI& Steam() { return *static_cast<SteamAPI*>(manager->FindAPI("Steam")); }

    // Working folder that the connect test writes steam_appid.txt into.
    ScopedWorkFolder folder;
    std::unique_ptr<SocialManager> manager;
};

TEST_F(SteamAPITest, ConfigurationReadsTheAppIDAndTheNotificationCorner)
{
    struct Case {
        const char* fields;
        uint64_t appId;
        int32_t corner;
        bool warns;
    };
    // Fractions truncate (12.9 to 12, 2.7 to 2), a quoted number is read, and a missing corner
    // reads as 3. A negative, too large (2^64), NaN (0/0) or boolean AppID becomes 0 with the
    // warning. An out-of-range corner saturates to the int32 limits, and a NaN or text corner
    // becomes 0.
    const Case cases[] = {
        {"AppID = 12345", 12345, 3, false},
        {"AppID = 12.9, SocialNotificationCorner = 2.7", 12, 2, false},
        {"AppID = '480', SocialNotificationCorner = 0", 480, 0, false},
        {"AppID = 2^40", 1099511627776ull, 3, false},
        {"SocialNotificationCorner = 'corner'", 0, 0, true},
        {"AppID = -1, SocialNotificationCorner = -1e20", 0, std::numeric_limits<int32_t>::min(), true},
        {"AppID = 2^64, SocialNotificationCorner = 1e20", 0, std::numeric_limits<int32_t>::max(), true},
        {"AppID = 0/0, SocialNotificationCorner = 0/0", 0, 0, true},
        {"AppID = true", 0, 3, true},
    };
    for (const Case& each : cases) {
        ReportRecorder::Clear();
        const std::string source =
            std::string("SocialModules = {Win32 = {APIConfig = {Steam = {AutoConnect = false, ") + each.fields + "}}}}";
        ConfigState config(source.c_str());
        manager = config.Build();
        EXPECT_EQ(Steam().AppID(), each.appId) << each.fields;
        EXPECT_EQ(Steam().NotificationCorner(), each.corner) << each.fields;
        EXPECT_EQ(ReportRecorder::Warnings(),
            each.warns ? Strings{"No AppID configured in Steam api config"} : Strings{})
            << each.fields;
    }
}

TEST_F(SteamAPITest, ConnectingWithoutTheClientSaysWhyAndFailsNothingElse)
{
    struct Case {
        const char* appIdFile; // null: no file
        const char* appId;
        std::string message;
    };
    // A trailing \r\n in the file is ignored, and text with no digits ('app') reads as 0. The
    // file's 1099511627776 equals 2^40 and matches. 2^40 + 480 = 1099511628256 does not match 480,
    // so the ids are compared at full 64-bit width.
    const Case cases[] = {
        {nullptr, "480",
            "Could not connect to Steam - the steam_appid.txt file is missing and the Steam client isn't running."},
        {"12345", "12345", "Could not connect to Steam - the Steam client isn't running."},
        {"12345\r\n", "999",
            "Could not connect to Steam - the Steam client isn't running AND you have provided an incorrect AppID "
            "(999 provided in code, 12345 provided in steam_appid.txt file)."},
        {"1099511627776", "2^40", "Could not connect to Steam - the Steam client isn't running."},
        {"480", "2^40 + 480",
            "Could not connect to Steam - the Steam client isn't running AND you have provided an incorrect AppID "
            "(1099511628256 provided in code, 480 provided in steam_appid.txt file)."},
        {"app", "480",
            "Could not connect to Steam - the Steam client isn't running AND you have provided an incorrect AppID "
            "(480 provided in code, 0 provided in steam_appid.txt file)."},
    };
    for (const Case& each : cases) {
        // Removing the file first stops one written by an earlier case from reaching a case that
        // expects none.
        std::filesystem::remove("steam_appid.txt");
        if (each.appIdFile != nullptr)
            folder.Write("steam_appid.txt", each.appIdFile);
        ReportRecorder::Clear();
        const std::string source =
            std::string("SocialModules = {Win32 = {Achievements = {API = 'Steam'}, APIConfig = {Steam = {AppID = ") +
            each.appId + "}}}}";
        Start(source.c_str());
        Strings warnings = ReportRecorder::Warnings();
        ASSERT_FALSE(warnings.empty());
        // Only the last warning carries the failure, inside the fixed prefix and suffix shown.
        EXPECT_EQ(warnings.back(), "Social API failure: " + each.message + " (code 0) (``, 0)");
        EXPECT_EQ(warnings.size(), each.appIdFile == nullptr ? 2u : 1u) << each.message; // the file layer's own
        EXPECT_TRUE(ReportRecorder::Errors().empty());
        EXPECT_FALSE(Steam().IsConnected());
        // Nothing reaches the client that is not there.
        manager->Update();
        EXPECT_TRUE(steam.Calls().empty());
    }
}

TEST_F(SteamAPITest, ConnectingHooksTheClientAndAsksForTheStatistics)
{
    // The client runs and reports 480, matching kFullConfig, so connecting succeeds with no
    // reports.
    steam.SetClientRunning(true);
    Start();
    EXPECT_TRUE(ReportRecorder::Warnings().empty());
    EXPECT_TRUE(ReportRecorder::Errors().empty());
    EXPECT_TRUE(Steam().IsConnected());
    EXPECT_TRUE(IsAPIConnected("Steam"));
    EXPECT_TRUE(steam.HasWarningHook());
    EXPECT_EQ(steam.OverlayNotificationPosition(), 1);
    // The first frame sends the configured corner (1) and then asks for the statistics. The second
    // frame delivers the answer.
    manager->Update();
    EXPECT_EQ(steam.Calls(), (Strings{"SetOverlayNotificationPosition 1", "RequestCurrentStats"}));
    manager->Update();
    EXPECT_TRUE(CurrentAchievements().AreStatsReceived());
}

TEST_F(SteamAPITest, ConnectingToAClientOfAnotherApplicationIsFatal)
{
    // 481 differs outright. 2^32 + 480 = 4294967776 shares its low 32 bits with 480 but is still
    // refused, so the id is not narrowed before the comparison.
    const std::pair<const char*, const char*> cases[] = {
        {"481", "Incorrect AppID! Provided: 481, discovered: 480"},
        {"2^32 + 480", "Incorrect AppID! Provided: 4294967776, discovered: 480"},
    };
    steam.SetClientRunning(true);
    for (const auto& [appId, error] : cases) {
        ReportRecorder::Clear();
        const std::string source = std::string("SocialModules = {Win32 = {APIConfig = {Steam = {AppID = ") + appId + "}}}}";
        Start(source.c_str());
        EXPECT_EQ(ReportRecorder::Errors(), Strings{error});
        // Resetting here makes the old manager go before the next is built, so two never exist at
        // once.
        manager.reset();
    }
}

TEST_F(SteamAPITest, NothingRunsBeforeConnectingOrAfterShutdown)
{
    steam.SetClientRunning(true);
    OutcomeLog opened;
    // AutoConnect = false leaves the API unconnected after Start, so the first overlay event is
    // raised while nothing is connected.
    Start("SocialModules = {Win32 = {SocialOverlays = {API = 'Steam'},"
          " APIConfig = {Steam = {AppID = 480, AutoConnect = false}}}}");
    // Index 0 of the overlays' result callbacks receives the overlay-opened outcome, as the
    // overlay tests below also use it.
    opened.Attach(CurrentOverlays().resultCallbacks[0]);
    EXPECT_FALSE(IsAPIConnected("Steam"));
    steam.RaiseOverlayActivated(true);
    manager->Update();
    EXPECT_TRUE(opened.outcomes.empty());

    EXPECT_TRUE(StartConnectingAPI("Steam"));
    EXPECT_TRUE(IsAPIConnected("Steam"));
    steam.RaiseOverlayActivated(true);
    manager->Update();
    EXPECT_EQ(opened.outcomes.size(), 1u);

    // Disconnecting shuts the client down and makes the module refuse dialogs. Events raised
    // afterwards reach no callback, even over several frames.
    EXPECT_TRUE(DisconnectAPI("Steam"));
    EXPECT_FALSE(steam.IsInitialised());
    EXPECT_FALSE(IsAPIConnected("Steam"));
    EXPECT_FALSE(CurrentOverlays().ShowOverlayDialog(1));
    steam.RaiseOverlayActivated(true);
    for (int frame = 0; frame < 3; ++frame)
        manager->Update();
    EXPECT_EQ(opened.outcomes.size(), 1u);

    // A client that started after the game is connected on request.
    EXPECT_TRUE(StartConnectingAPI("Steam"));
    EXPECT_TRUE(IsAPIConnected("Steam"));
}

TEST_F(SteamAPITest, IdentityComesFromTheClient)
{
    steam.SetClientRunning(true);
    steam.SetUser(76561198000000001ull, "Ada", true);
    Start();
    IIdentityModule& identity = CurrentIdentity();
    EXPECT_TRUE(identity.IsSingleProfileMode());
    EXPECT_EQ(identity.GetUserName(), "Ada");
    EXPECT_EQ(identity.GetUserID(), 76561198000000001ull);
    EXPECT_TRUE(identity.IsLoggedIn());

    // Known client language names map to codes. An unknown name, the same name with different
    // case, and the empty name each give an empty list.
    const std::pair<const char*, Strings> languages[] = {
        {"koreana", {"ko"}}, {"schinese", {"zh"}}, {"tchinese", {"zh"}}, {"brazilian", {"pt"}},
        {"english", {"en"}}, {"klingon", {}}, {"English", {}}, {"", {}},
    };
    for (const auto& [steamLanguage, codes] : languages) {
        steam.SetGameLanguage(steamLanguage);
        EXPECT_EQ(identity.GetPreferredLanguages(), codes) << steamLanguage;
    }

    // Without the client: still one profile per user, but no user, and the system's languages.
    DisconnectAPI("Steam");
    EXPECT_TRUE(identity.IsSingleProfileMode());
    EXPECT_EQ(identity.GetUserName(), "");
    EXPECT_EQ(identity.GetUserID(), 0u);
    EXPECT_FALSE(identity.IsLoggedIn());
    EXPECT_EQ(identity.GetPreferredLanguages(), GetPreferredLanguages());
}

TEST_F(SteamAPITest, OverlayPagesOpenTheClientsDialogs)
{
    steam.SetClientRunning(true);
    Start();
    steam.ClearCalls();
    ISocialOverlaysModule& overlays = CurrentOverlays();
    // Pages 0 to 7 open the matching dialog, page 0 with no dialog name. Pages 8, 9 and -1 are
    // unsupported, are refused and send nothing.
    const std::pair<int32_t, const char*> pages[] = {
        {0, "ActivateGameOverlay (null)"}, {1, "ActivateGameOverlay Friends"}, {2, "ActivateGameOverlay Community"},
        {3, "ActivateGameOverlay Players"}, {4, "ActivateGameOverlay Settings"},
        {5, "ActivateGameOverlay OfficialGameGroup"}, {6, "ActivateGameOverlay Stats"},
        {7, "ActivateGameOverlay Achievements"}, {8, nullptr}, {9, nullptr}, {-1, nullptr},
    };
    for (const auto& [page, call] : pages) {
        steam.ClearCalls();
        EXPECT_EQ(overlays.IsOverlayDialogSupported(page), call != nullptr) << page;
        EXPECT_EQ(ShowSocialOverlay(page), call != nullptr) << page;
        EXPECT_EQ(steam.Calls(), call != nullptr ? Strings{call} : Strings{}) << page;
    }

    steam.ClearCalls();
    EXPECT_TRUE(overlays.IsWebPageSupported());
    EXPECT_TRUE(overlays.ShowWebPage("https://example.org/news"));
    EXPECT_TRUE(overlays.IsStorePageSupported());
    // The flag becomes the last number of the store call: true gives 2, false gives 0.
    EXPECT_TRUE(overlays.ShowStorePage(480, true));
    EXPECT_TRUE(overlays.ShowStorePage(480, false));
    // No Steam application has an id wider than 32 bits: its low bits would name another one.
    EXPECT_FALSE(overlays.ShowStorePage((1ull << 32) + 480, false));
    // Interstitials are refused and send nothing, as the calls list below shows.
    EXPECT_FALSE(overlays.ShowInterstitial("break"));
    EXPECT_EQ(steam.Calls(), (Strings{"ActivateGameOverlayToWebPage https://example.org/news",
                                 "ActivateGameOverlayToStore 480 2", "ActivateGameOverlayToStore 480 0"}));
}

TEST_F(SteamAPITest, OnlyTheOverlayOpeningIsReported)
{
    steam.SetClientRunning(true);
    Start();
    OutcomeLog opened;
    opened.Attach(CurrentOverlays().resultCallbacks[0]);
    steam.RaiseOverlayActivated(true);
    // Only the opening (true) is reported; the closing event produces no outcome.
    steam.RaiseOverlayActivated(false);
    EXPECT_TRUE(opened.outcomes.empty()); // callbacks wait for the frame's run
    manager->Update();
    ASSERT_EQ(opened.outcomes.size(), 1u);
    EXPECT_TRUE(opened.outcomes[0].success);
    EXPECT_EQ(opened.outcomes[0].code, 331);
    EXPECT_EQ(opened.outcomes[0].detail, "");

    // Opening a page opens the overlay too.
    ShowSocialOverlay(7);
    manager->Update();
    EXPECT_EQ(opened.outcomes.size(), 2u);
}

TEST_F(SteamAPITest, ClientWarningsBecomeWarningsAndItsInformationDoesNot)
{
    steam.SetClientRunning(true);
    Start();
    ReportRecorder::Clear();
    // Severity 0 is dropped. Severity 1 becomes a warning with the prefix added and a newline
    // appended to the client's text.
    steam.RaiseWarning(0, "overlay ready");
    steam.RaiseWarning(1, "stats server slow");
    manager->Update();
    EXPECT_EQ(ReportRecorder::Warnings(), Strings{"[Steam Warning] stats server slow\n"});
}

TEST(SteamAPINumbers, LeadingDecimalsReadAsTheCLibraryReadsThem)
{
    // Leading whitespace and a sign are accepted and reading stops at the first non-digit. Text
    // with no digits gives 0, and overflow saturates at the int64 maximum.
    const std::pair<const char*, int64_t> cases[] = {
        {"480", 480}, {"  480\n", 480}, {"480abc", 480}, {"+7", 7}, {"-12", -12}, {"", 0}, {"abc", 0},
        {"99999999999999999999", std::numeric_limits<int64_t>::max()}, {"1099511627776", 1099511627776ll},
    };
    for (const auto& [text, number] : cases)
        EXPECT_EQ(ReadLeadingDecimal(text), number) << text;
    EXPECT_EQ(ReadLeadingDecimal(nullptr), 0);
}

} // namespace
} // namespace QOR::Social
