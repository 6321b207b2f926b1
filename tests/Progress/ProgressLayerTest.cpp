#include "Foundation/Files/FileSystemTestSupport.h"
#include "Foundation/Serialization/Serializer.h"
#include "Game/Game.h"
#include "Game/GameServices.h"
#include "Objects/ObjectRegistry.h"
#include "Progress/ProgressLayer.h"
#include "ProgressTestSupport.h"
#include "Resources/ResourceManager.h"
#include "Resources/ResourceTestSupport.h"
#include "Social/SocialModules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace QOR {
namespace {

using FileTests::ReadBytes;

// A Game with its progress layer, in a per-user folder of the test's own.
class ProgressLayerTest : public ::testing::Test {
protected:
    ProgressLayerTest() : home(FileTests::MakeTestFolder()), userFolder(home.c_str()) {}

    void SetUp() override
    {
        ObjectRegistry::Clear();
        game = std::make_unique<Game>();
        layer = &ProgressLayer::InstallInto(*game);
    }
    void TearDown() override
    {
        game.reset();
        ObjectRegistry::Clear();
        SetWindowPort(nullptr);
        GameServices::ForgetChosenWindowSize();
    }

    std::string SaveRecord(Game& from)
    {
        return ProgressTest::WrittenInside("game", [&](Serializer& out) { from.Serialize(out); });
    }
    // The events queued on the Game by its global-event table, as "name(argument)".
    std::vector<std::string> GameEvents()
    {
        std::vector<std::string> names;
        for (const EventCall& call : game->GetReceivedEvents())
            names.push_back(std::string(call.name.c_str()) + "(" + call.argument.ToString() + ")");
        game->MutableReceivedEvents().clear();
        return names;
    }

    std::string home;
    ResourceTest::UserFolderScope userFolder;
    std::unique_ptr<Game> game;
    ProgressLayer* layer = nullptr;
};

TEST_F(ProgressLayerTest, TheGameRecordCarriesTheTaskListAndTheDefinitions)
{
    auto definition = std::make_unique<Achievement>();
    definition->SetName("Explorer");
    definition->SetMaxProgress(4);
    layer->Achievements().AddBaseAchievement(std::move(definition));
    auto root = std::make_unique<TaskListNode>();
    root->SetID("chapter");
    root->AddChild(std::make_unique<TaskListNode>())->SetID("door");
    layer->Tasks().AddRoot(std::move(root));
    layer->Tasks().Start(*layer->FindTask("chapter"), true);
    const std::string text = SaveRecord(*game);

    Game loaded;
    ProgressLayer& other = ProgressLayer::InstallInto(loaded);
    Serializer in;
    ASSERT_TRUE(in.BeginReadText(text));
    loaded.Deserialize(in);
    in.End();
    ASSERT_NE(other.FindTask("chapter/door"), nullptr);
    EXPECT_EQ(other.FindTask("chapter/door")->GetState(), TaskListNodeState::Started);
    ASSERT_EQ(other.Achievements().GetBaseAchievements().size(), 1u);
    EXPECT_EQ(other.Achievements().GetBaseAchievements()[0]->GetMaxProgress(), 4u);
    EXPECT_EQ(SaveRecord(loaded), text);
    EXPECT_EQ(ProgressLayer::Of(loaded), &other);
    EXPECT_EQ(loaded.GetTaskCount(), 1);
}

TEST_F(ProgressLayerTest, ProfilesKeepTheGamesSettingsAndTellItsScripts)
{
    game->RegisterGlobalEvent("ProfileChanged", game.get());
    game->RegisterGlobalEvent("TaskListNodeFinished;chapter", game.get());
    game->SetDifficulty(2);
    game->SetMusicVolume(0.25f);
    layer->CreateProfile("Anna");
    EXPECT_EQ(game->GetCurrentProfileName(), "Anna");
    const std::string file = game->GetResourceManager()->GetProfileFolder() + "profile.xml";
    EXPECT_NE(ReadBytes(file).find("<Difficulty>2</><MusicVolume>0.25</>"), std::string::npos) << ReadBytes(file);
    EXPECT_EQ(GameEvents(), (std::vector<std::string>{"ProfileChanged(Anna)"}));

    // Reading the file sets the Game's own fields again.
    game->SetDifficulty(0);
    game->SetMusicVolume(0.75f);
    layer->SetCurrentProfile("Anna");
    EXPECT_EQ(game->GetDifficulty(), 2);
    EXPECT_EQ(game->GetSounds().GetMusicVolume(), 0.25f);
    EXPECT_TRUE(game->SaveProfileData());

    auto root = std::make_unique<TaskListNode>();
    root->SetID("chapter");
    layer->Tasks().Complete(*layer->Tasks().AddRoot(std::move(root)));
    EXPECT_EQ(GameEvents(), (std::vector<std::string>{"ProfileChanged(Anna)", "TaskListNodeFinished;chapter(nil)"}));
}

// The window as the profile's settings meet it: its fullscreen state, and the modes asked of it.
struct ProfileWindow {
    int32_t fullscreenState = -1;
    std::string modes;
};
ProfileWindow profileWindow;

const WindowPort kProfileWindowPort{
    [](int32_t width, int32_t height, bool fullscreen) {
        profileWindow.modes += std::to_string(width) + "x" + std::to_string(height) + (fullscreen ? " full" : "");
        profileWindow.fullscreenState = fullscreen ? 1 : 0;
    },
    [] { return Point{1920, 1080}; },
    [] { return profileWindow.fullscreenState; },
    [] { return Point{1200, 797}; },
    [] { return Point{1542, 1024}; },
    [] {},
};

// A profile's Fullscreen is weighed against the window, not against the Game's own field, which a
// game load has just set back to true: a windowed preview keeps its size under a windowed profile.
TEST_F(ProgressLayerTest, ProfileFullscreenChangesTheWindowOnlyWhenTheWindowDiffers)
{
    SetWindowPort(&kProfileWindowPort);
    GameServices::ForgetChosenWindowSize();
    game->RegisterGlobalEvent("ResolutionChanged", game.get());
    layer->CreateProfile("Anna");
    struct Case {
        const char* what;
        int32_t windowState; // -1 no video mode yet, 0 windowed, 1 fullscreen
        bool gameField;      // the Game's field when the profile is read
        bool profile;        // the profile file's Fullscreen
        const char* modes;
    };
    // A profile says fullscreen by leaving the field out, which keeps the Game's value: those rows
    // read it with the field true.
    const Case cases[] = {
        {"a windowed preview, a windowed profile, after a game load", 0, true, false, ""},
        {"windowed everywhere", 0, false, false, ""},
        {"fullscreen everywhere", 1, true, true, ""},
        {"no video mode counts as fullscreen", -1, true, true, ""},
        {"fullscreen window, windowed profile", 1, true, false, "1600x900"},
        {"fullscreen window, windowed profile and field", 1, false, false, "1600x900"},
        {"windowed window, fullscreen profile", 0, true, true, "1920x1080 full"},
        {"no video mode, windowed profile", -1, true, false, "1600x900"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game->SetFullscreenSetting(c.profile);
        ASSERT_TRUE(game->SaveProfileData());
        profileWindow = ProfileWindow{c.windowState, ""};
        game->SetFullscreenSetting(c.gameField);
        GameEvents();

        layer->SetCurrentProfile("Anna");
        EXPECT_EQ(profileWindow.modes, c.modes);
        const std::vector<std::string> events = GameEvents();
        const bool announced = std::find_if(events.begin(), events.end(), [](const std::string& event) {
            return event.rfind("ResolutionChanged", 0) == 0;
        }) != events.end();
        EXPECT_EQ(announced, *c.modes != '\0');
        EXPECT_EQ(game->GetFullscreen(), c.profile);
    }
}

TEST_F(ProgressLayerTest, ChoosingThePlatformProfileNeverResetsThePlatformsAchievements)
{
    class CountingAchievements : public Social::IAchievementsModule {
    public:
        int resets = 0;
        bool ResetAllAchievements() override { return ++resets > 0; }
        bool ResetAllStatsAndAchievements() override { return ++resets > 0; }
        bool StoreStats() override { return ++resets > 0; }
    } platform;
    layer->Achievements().SetPlatform(&platform);
    auto definition = std::make_unique<Achievement>();
    definition->SetName("Explorer");
    layer->Achievements().AddBaseAchievement(std::move(definition));

    game->GetProgress()->ResetAchievements(*game);
    ASSERT_NE(layer->GetAchievement("Explorer"), nullptr);
    EXPECT_NE(layer->GetAchievement("Explorer"), layer->Achievements().GetBaseAchievements()[0].get());
    EXPECT_EQ(platform.resets, 0);
    layer->Achievements().SetPlatform(nullptr);
}

TEST_F(ProgressLayerTest, ArrivingStatisticsBindTheGamesAchievements)
{
    class OneAchievement : public Social::IAchievementsModule {
    public:
        uint64_t GetAchievementHandle(const char* name) override { return std::string(name) == "Explorer" ? 3 : 0; }
        bool IsAchieved(uint64_t) override { return true; }
    } platform;
    layer->Achievements().SetPlatform(&platform);
    auto explorer = std::make_unique<Achievement>();
    explorer->SetName("Explorer");
    Achievement* achievement = layer->Achievements().AddAchievement(std::move(explorer));
    game->GetProgress()->OnAchievementStatsReceived(*game);
    EXPECT_TRUE(achievement->IsBound());
    EXPECT_TRUE(achievement->IsAchieved());
    layer->Achievements().SetPlatform(nullptr);
}

TEST_F(ProgressLayerTest, HintsAreNumberedByTheGamesCounts)
{
    EXPECT_EQ(layer->GetHint().object, nullptr);
    EXPECT_EQ(layer->GetGlint(), nullptr);
    EXPECT_EQ(layer->GetHint().object, nullptr);
    EXPECT_EQ(game->GetHintSearchCount(), 2);
    EXPECT_EQ(game->GetGlintSearchCount(), 1);
}

} // namespace
} // namespace QOR
