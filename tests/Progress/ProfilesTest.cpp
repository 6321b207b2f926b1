#include "Foundation/Files/FileSystemTestSupport.h"
#include "Foundation/Files/SaveCommit.h"
#include "Foundation/Files/SaveFaultInjection.h"
#include "Foundation/Files/SaveKillTestSupport.h"
#include "Progress/AchievementList.h"
#include "Progress/Profiles.h"
#include "ProgressTestSupport.h"
#include "Resources/ResourceManager.h"
#include "Resources/ResourceTestSupport.h"
#include "Social/SocialModules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace QOR {
namespace {

namespace fs = std::filesystem;
using Events = std::vector<std::string>;
using FileTests::CaptureReports;
using FileTests::ReadBytes;
using FileTests::WriteBytes;
using ProgressTest::EventLog;

class FakeIdentity : public Social::IIdentityModule {
public:
    bool single = false;
    bool IsSingleProfileMode() override { return single; }
    std::string GetUserName() override { return "Platform Player"; }
};

// A platform without achievements: resets only get logged.
class QuietAchievements : public Social::IAchievementsModule {};

// Each test has a per-user folder of its own, a resource manager keeping its profiles and the
// profile operations over an achievement list with one definition.
class ProfilesTest : public ::testing::Test {
protected:
    ProfilesTest() : home(FileTests::MakeTestFolder()), userFolder(home.c_str()) {}

    void SetUp() override
    {
        manager = std::make_unique<ResourceManager>();
        achievements.SetPlatform(&platform);
        achievements.SetEventSink(events.Sink());
        auto definition = std::make_unique<Achievement>();
        definition->SetName("Explorer");
        definition->SetMaxProgress(5);
        achievements.AddBaseAchievement(std::move(definition));
        profiles.SetResourceManager(manager.get());
        profiles.SetIdentity(&identity);
        profiles.SetEventSink(events.Sink());
        profiles.SetApplySettings(
            [](void* context, const ProfileSettings& s) {
                static_cast<ProfilesTest*>(context)->applied.push_back(s.musicVolume);
            },
            this);
    }

    std::string FileOf(const std::string& name) { return manager->GetSavesFolder() + name + "/profile.xml"; }
    Achievement& Explorer()
    {
        Achievement* a = achievements.Get("Explorer");
        EXPECT_NE(a, nullptr);
        return *a;
    }

    std::string home;
    ResourceTest::UserFolderScope userFolder;
    std::unique_ptr<ResourceManager> manager;
    FakeIdentity identity;
    QuietAchievements platform;
    AchievementList achievements;
    Profiles profiles{achievements};
    EventLog events;
    std::vector<float> applied;
};

TEST(ProfileFileTest, OnlySettingsAwayFromTheirDefaultsAreWritten)
{
    AchievementEntries none;
    ProfileSettings settings;
    EXPECT_EQ(ProfileFileText(settings, none), "<?xml version=\"1.0\" ?><profile><Achievements></></>");

    settings.musicVolume = 0.5000001f; // exact inequality with 0.5
    settings.fullscreen = false;
    settings.difficulty = 2;
    settings.globalSoundVolume = 0.0f;
    settings.useHardwareCursors = false;
    const std::string text = ProfileFileText(settings, none);
    EXPECT_EQ(text, "<?xml version=\"1.0\" ?><profile><Achievements></><Fullscreen>false</><Difficulty>2</>"
                    "<MusicVolume>0.5</><GlobalSoundVolume>0</><UseHardwareCursors>false</></>");

    ProfileSettings read;
    ASSERT_EQ(ReadProfileText(text, read, none), ProfileFileRead::Read);
    EXPECT_FALSE(read.fullscreen);
    EXPECT_EQ(read.difficulty, 2);
    EXPECT_FLOAT_EQ(read.musicVolume, 0.5f);
    EXPECT_EQ(read.globalSoundVolume, 0.0f);
    EXPECT_FALSE(read.useHardwareCursors);
}

TEST(ProfileFileTest, DamagedTextsAreToldApartFromProfiles)
{
    struct Case {
        const char* name;
        std::string text;
        ProfileFileRead result;
    };
    const Case cases[] = {
        {"empty", "", ProfileFileRead::Damaged},
        {"cut short", "<?xml version=\"1.0\" ?><profile><Achievements><elements count=\"1\"><e><Achievement>",
         ProfileFileRead::Damaged},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11), ProfileFileRead::Damaged},
        {"another record", "<scene></>", ProfileFileRead::Damaged},
        {"deeply nested", std::string(100000, '<'), ProfileFileRead::Damaged},
        {"odd values", "<profile><MusicVolume>1e99</><GlobalSoundVolume>nan</><Difficulty>99999999999</></>",
         ProfileFileRead::Read},
    };
    for (const Case& c : cases) {
        ProfileSettings settings;
        settings.globalSoundVolume = 0.25f;
        AchievementEntries list;
        std::string reason;
        EXPECT_EQ(ReadProfileText(c.text, settings, list, &reason), c.result) << c.name;
        EXPECT_EQ(reason.empty(), c.result == ProfileFileRead::Read) << c.name;
        if (c.result == ProfileFileRead::Read) {
            EXPECT_EQ(settings.musicVolume, 1.0f); // kept inside the float range, then inside the volume's
            EXPECT_EQ(settings.globalSoundVolume, 0.25f); // not a number: left as it was
        }
    }
}

// A shared or hand-edited profile may hold any number; each setting is brought into its range.
TEST(ProfileFileTest, SettingsOutOfRangeAreClampedWhenRead)
{
    struct Case {
        const char* fields;
        float music;
        float sounds;
        int difficulty;
    } cases[] = {
        {"<MusicVolume>3.5</><GlobalSoundVolume>-2</><Difficulty>7</>", 1.0f, 0.0f, 2},
        {"<MusicVolume>-0.25</><GlobalSoundVolume>1.0001</><Difficulty>-3</>", 0.0f, 1.0f, 0},
        {"<MusicVolume>0.75</><GlobalSoundVolume>0</><Difficulty>2</>", 0.75f, 0.0f, 2},
        {"<MusicVolume>-1e99</><GlobalSoundVolume>1e99</>", 0.0f, 1.0f, 1},
    };
    for (const Case& c : cases) {
        ProfileSettings settings;
        AchievementEntries list;
        ASSERT_EQ(ReadProfileText(std::string("<profile>") + c.fields + "</>", settings, list), ProfileFileRead::Read)
            << c.fields;
        EXPECT_EQ(settings.musicVolume, c.music) << c.fields;
        EXPECT_EQ(settings.globalSoundVolume, c.sounds) << c.fields;
        EXPECT_EQ(settings.difficulty, c.difficulty) << c.fields;
    }
}

TEST_F(ProfilesTest, CreatingAProfileStartsItFreshAndMakesItCurrent)
{
    profiles.CreateProfile("Anna");
    EXPECT_EQ(profiles.GetCurrentProfileName(), "Anna");
    EXPECT_EQ(manager->GetCurrentProfile(), "Anna");
    EXPECT_EQ(ReadBytes(FileOf("Anna")).rfind("<?xml version=\"1.0\" ?><profile><Achievements><elements count=\"1\">", 0),
        0u);
    EXPECT_EQ(events.Take(), (Events{"AchievementReset(Explorer)", "ProfileChanged(Anna)"}));

    // Progress is kept in the file; creating the same name again must not wipe it.
    achievements.AddProgress(Explorer(), 3);
    profiles.SaveProfileData();
    profiles.CreateProfile("Bert");
    EXPECT_EQ(Explorer().GetCurrentProgress(), 0u);
    profiles.CreateProfile("Anna");
    EXPECT_EQ(profiles.GetCurrentProfileName(), "Anna");
    EXPECT_EQ(Explorer().GetCurrentProgress(), 3u);
    EXPECT_EQ(profiles.GetProfileList(), (std::vector<std::string>{"Anna", "Bert"}));
}

TEST_F(ProfilesTest, NamesThatCannotBeFoldersAreRefused)
{
    profiles.CreateProfile("Anna");
    for (const char* name : {"", "..", "a/b", "..\\up", "tab\there"}) {
        const std::string reports = CaptureReports([&] {
            profiles.CreateProfile(name);
            profiles.SetCurrentProfile(name);
        });
        EXPECT_FALSE(reports.empty()) << name;
        EXPECT_EQ(profiles.GetCurrentProfileName(), "Anna") << name;
        EXPECT_FALSE(profiles.ProfileExists(name)) << name;
    }
    EXPECT_EQ(profiles.GetProfileList(), (std::vector<std::string>{"Anna"}));
}

TEST_F(ProfilesTest, SwitchingReadsEachProfilesFileAndKeepsSettingsItLacks)
{
    profiles.CreateProfile("Anna");
    profiles.CreateProfile("Bert");
    profiles.SetCurrentProfile("Anna");
    profiles.Settings().musicVolume = 0.2f;
    profiles.SaveProfileData();
    // Bert's file says nothing of the music volume.
    WriteBytes(FileOf("Bert"), "<?xml version=\"1.0\" ?><profile><Achievements></><Difficulty>2</></>");
    events.Take();
    applied.clear();

    profiles.SetCurrentProfile("Bert");
    EXPECT_EQ(profiles.Settings().musicVolume, 0.2f);
    EXPECT_EQ(profiles.Settings().difficulty, 2);
    EXPECT_EQ(applied, (std::vector<float>{0.2f}));
    EXPECT_TRUE(achievements.GetAchievements().empty());
    EXPECT_EQ(events.Take(), (Events{"ProfileChanged(Bert)"}));

    // The current name again reloads the file and tells the scripts again.
    profiles.SetCurrentProfile("Bert");
    EXPECT_EQ(events.Take(), (Events{"ProfileChanged(Bert)"}));

    const std::string reports = CaptureReports([&] { profiles.SetCurrentProfile("Nobody"); });
    EXPECT_NE(reports.find("Profile `Nobody` does not exist."), std::string::npos) << reports;
    EXPECT_EQ(profiles.GetCurrentProfileName(), "Bert");
    EXPECT_EQ(manager->GetCurrentProfile(), "Bert");
    EXPECT_TRUE(events.Take().empty());
    EXPECT_FALSE(fs::exists(manager->GetSavesFolder() + "Nobody"));
}

TEST_F(ProfilesTest, DeletingTheCurrentProfileSwitchesToTheFirstOneLeft)
{
    profiles.CreateProfile("Anna");
    std::string reports = CaptureReports([&] { profiles.DeleteProfile("Anna"); });
    EXPECT_NE(reports.find("Cannot delete only profile"), std::string::npos);
    EXPECT_TRUE(profiles.ProfileExists("Anna"));

    profiles.CreateProfile("Bert");
    profiles.CreateProfile("Cleo");
    fs::remove(FileOf("Anna")); // Anna's file is gone: switching there writes a new one
    events.Take();
    profiles.DeleteProfile("Cleo");
    EXPECT_EQ(profiles.GetCurrentProfileName(), "Anna");
    EXPECT_EQ(manager->GetCurrentProfile(), "Anna");
    EXPECT_TRUE(fs::exists(FileOf("Anna")));
    EXPECT_FALSE(fs::exists(manager->GetSavesFolder() + "Cleo"));
    EXPECT_TRUE(events.Take().empty()); // no file was there to read
    EXPECT_EQ(profiles.GetProfileList(), (std::vector<std::string>{"Anna", "Bert"}));
}

TEST_F(ProfilesTest, SingleProfileModeKeepsTheOneProfile)
{
    profiles.CreateProfile("Anna");
    identity.single = true;
    profiles.CreateProfile("Bert");
    profiles.DeleteProfile("Anna");
    EXPECT_EQ(profiles.GetProfileList(), (std::vector<std::string>{"Anna"}));
    EXPECT_TRUE(profiles.ProfileExists("Anna"));
    EXPECT_FALSE(profiles.ProfileExists("Bert"));
    EXPECT_EQ(profiles.GetReadableProfileName(), "Platform Player");
    identity.single = false;
    EXPECT_EQ(profiles.GetReadableProfileName(), "Anna");
    EXPECT_FALSE(profiles.ProfileExists("Bert"));
}

TEST_F(ProfilesTest, ADamagedFileIsKeptAsideAndTheProfileStartsFromDefaults)
{
    profiles.CreateProfile("Anna");
    achievements.AddProgress(Explorer(), 2);
    profiles.Settings().difficulty = 0;
    const std::string damaged = "<?xml version=\"1.0\" ?><profile><Achievements><elements count=\"1\"><e>";
    WriteBytes(FileOf("Anna"), damaged);
    events.Take();

    const std::string reports = CaptureReports([&] { EXPECT_FALSE(profiles.LoadProfileData()); });
    EXPECT_NE(reports.find("is damaged"), std::string::npos) << reports;
    EXPECT_EQ(ReadBytes(FileOf("Anna") + ".damaged"), damaged);
    EXPECT_EQ(profiles.Settings().difficulty, 1);
    EXPECT_EQ(Explorer().GetCurrentProgress(), 0u);
    EXPECT_TRUE(events.Take().empty());

    // The next save replaces the damaged file but not its copy, and a second damage gets a copy of
    // its own.
    profiles.SaveProfileData();
    EXPECT_EQ(ReadBytes(FileOf("Anna") + ".damaged"), damaged);
    WriteBytes(FileOf("Anna"), "garbage");
    CaptureReports([&] { profiles.LoadProfileData(); });
    EXPECT_EQ(ReadBytes(FileOf("Anna") + ".damaged-2"), "garbage");
    EXPECT_EQ(ReadBytes(FileOf("Anna") + ".damaged"), damaged);
}

// A damaged file is copied aside once, then replaced by the defaults: the next start, and the
// Continue after it, read a whole file instead of copying the damage again.
TEST_F(ProfilesTest, ADamagedFileIsCopiedAsideOnceAndReplacedByTheDefaults)
{
    profiles.CreateProfile("Anna");
    const std::string damaged = "<?xml version=\"1.0\" ?><profile><MusicVolume>0.3</><Achiev";
    WriteBytes(FileOf("Anna"), damaged);
    std::string reports = CaptureReports([&] { EXPECT_FALSE(profiles.LoadProfileData()); });
    EXPECT_NE(reports.find("is damaged"), std::string::npos) << reports;
    EXPECT_EQ(ReadBytes(FileOf("Anna") + ".damaged"), damaged);

    ProfileSettings written;
    AchievementEntries list;
    EXPECT_EQ(ReadProfileFile(FileOf("Anna"), written, list), ProfileFileRead::Read);

    // The next start and the Continue: a whole file, no second copy, no warning.
    for (int load = 0; load < 2; ++load) {
        reports = CaptureReports([&] { EXPECT_TRUE(profiles.LoadProfileData()); });
        EXPECT_EQ(reports.find("is damaged"), std::string::npos) << reports;
    }
    EXPECT_FALSE(fs::exists(FileOf("Anna") + ".damaged-2"));
    EXPECT_EQ(ReadBytes(FileOf("Anna") + ".damaged"), damaged);

    // Should the defaults not replace it (a full disk), the same damage found again is not copied again.
    WriteBytes(FileOf("Anna"), damaged);
    EXPECT_EQ(KeepDamagedFileAside(FileOf("Anna")), FileOf("Anna") + ".damaged");
    EXPECT_FALSE(fs::exists(FileOf("Anna") + ".damaged-2"));
}

// Creating and deleting a profile change its folder, its files and the list together: killed after
// any step, and recovered at the next start, the list and the folders agree, all old or all new.
TEST_F(ProfilesTest, ProfilesMadeOrDeletedWholeWhereverTheGameIsKilled)
{
    if (!FS::SaveFaults::Available())
        GTEST_SKIP() << "built without the crash points (QOR_SAVE_FAULT_INJECTION)";
    profiles.CreateProfile("Anna");
    profiles.CreateProfile("Bert");
    profiles.SaveProfileData();
    const std::string saves = manager->GetSavesFolder();
    const FileTests::Tree start = FileTests::TreeOf(saves);
    struct Case {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"a new profile", [&] { profiles.CreateProfile("Cleo"); }},
        {"the current profile deleted", [&] { profiles.DeleteProfile("Bert"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileTests::Restore(saves, start);
        ASSERT_FALSE(FileTests::KilledInChild(c.change));
        const FileTests::Tree changed = FileTests::TreeOf(saves);
        ASSERT_NE(changed, start);
        bool sawNew = false;
        for (long step = 1;; ++step) {
            FileTests::Restore(saves, start);
            const bool killed = FileTests::KilledInChild([&] {
                FS::SaveFaults::KillAfterSteps(step);
                c.change();
            });
            CaptureReports([&] { FS::RecoverSaveFolder(saves); });
            const FileTests::Tree now = FileTests::TreeOf(saves);
            EXPECT_TRUE(now == start || now == changed) << "killed after step " << step << ":\n"
                                                        << FileTests::Describe(now);
            sawNew = sawNew || (killed && now == changed);
            if (!killed)
                break;
        }
        EXPECT_TRUE(sawNew);
    }
}

TEST_F(ProfilesTest, WithoutACurrentProfileNothingIsWrittenOrRead)
{
    profiles.SaveProfileData();
    EXPECT_FALSE(profiles.LoadProfileData());
    EXPECT_FALSE(fs::exists(manager->GetSavesFolder() + "profile.xml"));
    EXPECT_EQ(applied.size(), 1u); // the settings in force are applied all the same
    EXPECT_TRUE(events.Take().empty());
}

} // namespace
} // namespace QOR
