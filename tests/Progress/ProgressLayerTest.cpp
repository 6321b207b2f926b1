#include "Foundation/Files/FileSystemTestSupport.h"
#include "Foundation/Serialization/Serializer.h"
#include "Graphics/ResourceManager.h"
#include "Graphics/ResourceTestSupport.h"
#include "Objects/Game.h"
#include "Objects/ObjectRegistry.h"
#include "Progress/ProgressLayer.h"
#include "ProgressTestSupport.h"
#include "Social/SocialModules.h"

#include <gtest/gtest.h>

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
