/*
 * Tests of the profile list a ResourceManager keeps in a per-user saves folder, and of the save
 * and definition files it picks for scenes. The list file holds one profile name per line, and its
 * last line names the current profile, empty when none is current. A manager reads the list when
 * it is built, so tests build a second manager to see what the first one wrote. The Profiles
 * fixture points the per-user folder at a fresh test folder. ScenePaths adds a data root and a
 * selected profile on top of it.
 */
#include "Foundation/Config/PreviewMode.h"
#include "Foundation/Files/AtomicWriter.h"
#include "Foundation/Files/FileSystemTestSupport.h"
#include "Game/Game.h"
#include "ResourceTestSupport.h"
#include "Resources/ProfileList.h"
#include "Resources/ResourceManager.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

namespace QOR {
namespace {

namespace fs = std::filesystem;
using FileTests::CaptureReports;
using FileTests::ReadBytes;
using FileTests::WriteBytes;

// Each test has a per-user folder of its own; `saves` is the saves folder a manager finds in it.
class Profiles : public ::testing::Test {
protected:
    // userFolder is built from home.c_str(), which is valid only because home is declared before
    // userFolder and is therefore constructed first; reordering the two members would hand the
    // scope an unbuilt string.
    Profiles() : home(FileTests::MakeTestFolder()), userFolder(home.c_str()) {}

    // The saves folder the engine derives from the configured names, made when missing.
    std::string Saves()
    {
        // An empty profile name yields the saves folder itself, with its trailing slash, so
        // callers append file names directly.
        const std::string folder = ResourceManager::GetUserDirectory("");
        // rfind with position 0 is a prefix test: it returns 0 only when the folder starts with
        // home.
        EXPECT_EQ(folder.rfind(home, 0), 0u) << folder; // inside the test's own folder
        return folder;
    }
    std::string ListFile() { return Saves() + "profile_list.txt"; }
    // The entries of the saves folder, sorted.
    std::vector<std::string> SavesEntries()
    {
        std::vector<std::string> names;
        // directory_iterator gives no defined order, so the names are sorted to make comparisons
        // with a fixed vector stable.
        for (const fs::directory_entry& entry : fs::directory_iterator(Saves()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Each call reads the list file anew, which is how tests check what an earlier manager left on
    // disk.
    std::unique_ptr<ResourceManager> NewManager() { return std::make_unique<ResourceManager>(); }

    std::string home;
    ResourceTest::UserFolderScope userFolder;
};

// A first start with no list writes one empty line, an empty profile list followed by an empty
// current line. With no profile current, both the profile folder and the saves folder are the
// saves folder.
TEST_F(Profiles, FirstStartWritesAListOfOneEmptyLine)
{
    auto manager = NewManager();
    EXPECT_EQ(ReadBytes(ListFile()), "\n");
    EXPECT_TRUE(manager->GetProfiles().empty());
    EXPECT_EQ(manager->GetCurrentProfile(), "");
    EXPECT_EQ(manager->GetProfileFolder(), Saves());
    EXPECT_EQ(manager->GetSavesFolder(), Saves());
}

// The last line is the current profile and every earlier line a profile. For example,
// "Anna\r\nBert\r\nCara\r" loses its carriage returns at the line ends and gives profiles Anna and
// Bert with Cara current. A refused line is dropped with one warning, while the lines around it
// still count.
TEST_F(Profiles, ListFileFormsAndDamage)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> profiles;
        std::string current;
        bool warned;
    } cases[] = {
        {"lines ended by line feeds", "Anna\nBert\n", {"Anna"}, "Bert", false},
        {"no final line feed", "Anna\nBert", {"Anna"}, "Bert", false},
        {"no current profile", "Anna\nBert\n\n", {"Anna", "Bert"}, "", false},
        {"an empty file", "", {}, "", false},
        {"UTF-8 names", "J\xC3\xBCrgen\n\xE5\xBC\xA0\n", {"J\xC3\xBCrgen"}, "\xE5\xBC\xA0", false},
        {"lines ended by a Windows editor", "Anna\r\nBert\r\n", {"Anna"}, "Bert", false},
        {"a Windows list without the last line end", "Anna\r\nBert\r\nCara\r", {"Anna", "Bert"}, "Cara", false},
        {"a carriage return inside a name", "An\rna\nBert\n", {}, "Bert", true},
        {"an empty name among the profiles", "Anna\n\nBert\n", {"Anna"}, "Bert", true},
        {"a name leading out of the saves folder", "../../victim\nAnna\n", {}, "Anna", true},
        {"a current profile leading out", "Anna\n..\n", {"Anna"}, "", true},
        {"a NUL inside a name", std::string("Anna\nBe\0rt\nCara\n", 16), {"Anna"}, "Cara", true},
        {"binary garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), {"\x89PNG"}, "", true},
    };
    // Each case writes the raw bytes and then builds a fresh manager, so the parse runs on
    // construction against exactly those bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(Saves());
        WriteBytes(ListFile(), c.text);
        std::unique_ptr<ResourceManager> manager;
        // CaptureReports collects the warnings the constructor prints, so the warned column can be
        // checked against them.
        const std::string reports = CaptureReports([&] { manager = NewManager(); });
        EXPECT_EQ(manager->GetProfiles(), c.profiles);
        EXPECT_EQ(manager->GetCurrentProfile(), c.current);
        EXPECT_EQ(manager->GetProfileFolder(), Saves()); // not changed until a profile is selected
        EXPECT_EQ(reports.find("cannot be profile folders") != std::string::npos, c.warned) << reports;
        // Reading never rewrites the list nor touches a folder.
        EXPECT_EQ(ReadBytes(ListFile()), c.text);
        // Refused names must not leave folders behind: only the list file may be in the saves
        // folder.
        EXPECT_EQ(SavesEntries(), std::vector<std::string>{"profile_list.txt"});
    }
}

TEST_F(Profiles, UnreadableListGivesAWarningAndNoProfile)
{
    // A directory at the list's path makes opening it fail, which takes the unreadable-list path
    // rather than the empty-file one.
    fs::create_directories(ListFile()); // a folder where the list should be
    std::unique_ptr<ResourceManager> manager;
    const std::string reports = CaptureReports([&] { manager = NewManager(); });
    EXPECT_NE(reports.find("Could not open file {" + ListFile() + "}"), std::string::npos) << reports;
    EXPECT_TRUE(manager->GetProfiles().empty());
    EXPECT_EQ(manager->GetCurrentProfile(), "");
}

// The inner block destroys the first manager before the file is read, so the bytes checked are the
// ones already on disk.
TEST_F(Profiles, ProfilesRoundTripThroughTheListFile)
{
    {
        auto manager = NewManager();
        EXPECT_TRUE(manager->CreateProfile("Anna"));
        EXPECT_TRUE(manager->CreateProfile("Bert"));
        EXPECT_EQ(manager->GetCurrentProfile(), ""); // creating does not select
        EXPECT_TRUE(manager->SetCurrentProfile("Bert"));
        // Selecting a profile moves the profile folder to the saves folder plus the name and a
        // slash, the same path GetUserDirectory gives for that name.
        EXPECT_EQ(manager->GetProfileFolder(), Saves() + "Bert/");
        EXPECT_EQ(manager->GetProfileFolder(), ResourceManager::GetUserDirectory("Bert"));
        EXPECT_TRUE(fs::is_directory(Saves() + "Anna"));
        EXPECT_TRUE(fs::is_directory(Saves() + "Bert"));
    }
    // Written as the profiles, Anna and Bert, then the current one, Bert, each ended by a line
    // feed.
    EXPECT_EQ(ReadBytes(ListFile()), "Anna\nBert\nBert\n");
    auto manager = NewManager();
    EXPECT_EQ(manager->GetProfiles(), (std::vector<std::string>{"Anna", "Bert"}));
    EXPECT_EQ(manager->GetCurrentProfile(), "Bert");
    EXPECT_EQ(manager->FindProfile("Bert"), 1);
    EXPECT_EQ(manager->FindProfile("bert"), -1); // case counts
    // A new manager knows Bert is current but keeps the saves folder as the profile folder until a
    // profile is selected again.
    EXPECT_EQ(manager->GetProfileFolder(), Saves());
}

TEST_F(Profiles, DuplicateAndUnknownNamesWarnAndChangeNothing)
{
    auto manager = NewManager();
    ASSERT_TRUE(manager->CreateProfile("Anna"));
    const std::string before = ReadBytes(ListFile());
    struct Case {
        const char* name;
        // Each entry holds a pointer to a manager member taking a string_view and returning bool,
        // so one loop can drive create, select and delete.
        bool (ResourceManager::*operation)(std::string_view);
        const char* argument;
        const char* warning;
    } cases[] = {
        {"create an existing profile", &ResourceManager::CreateProfile, "Anna", "Profile `Anna` already exists."},
        {"select an unknown profile", &ResourceManager::SetCurrentProfile, "Zed", "Profile `Zed` does not exist."},
        {"delete an unknown profile", &ResourceManager::DeleteProfile, "anna", "Profile `anna` does not exist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool result = true;
        // ->* calls the chosen member on the manager; result starts true so that a call that never
        // runs also fails the check.
        const std::string reports = CaptureReports([&] { result = (manager.get()->*c.operation)(c.argument); });
        EXPECT_FALSE(result);
        EXPECT_NE(reports.find(c.warning), std::string::npos) << reports;
        EXPECT_EQ(manager->GetProfiles(), std::vector<std::string>{"Anna"});
        EXPECT_EQ(manager->GetCurrentProfile(), "");
        // Comparing with the bytes taken before the loop shows that a refused operation leaves the
        // file alone.
        EXPECT_EQ(ReadBytes(ListFile()), before);
    }
}

TEST_F(Profiles, HostileNamesAreRefused)
{
    auto manager = NewManager();
    // A name of exactly kLongestName characters is accepted at the end, and the same name with one
    // more character is refused, which pins the limit at that length.
    const std::string longest(ProfileList::kLongestName, 'x');
    struct Case {
        const char* name;
        std::string profile;
    } cases[] = {
        {"empty", ""},
        {"this folder", "."},
        {"the parent folder", ".."},
        {"a path", "a/b"},
        {"a path out of the saves folder", "../../escape"},
        {"an absolute path", "/tmp/escape"},
        {"a Windows path", "a\\b"},
        {"a carriage return", "Anna\r"},
        {"a line feed, which would split the list", "Anna\nBert"},
        {"a NUL", std::string("An\0na", 5)},
        {"a delete character", "Anna\x7f"},
        {"longer than a folder name may be", longest + "x"},
        // Names the saves folder uses itself: a folder of that name would block every later save.
        {"the profile list's name", "profile_list.txt"},
        {"the profile list's name in other capitals", "Profile_List.TXT"},
        {"the save journal's name", "save_journal.txt"},
        {"a temporary file's name", "profile_list.txt.tmp12-3"},
    };
    // Every hostile name must be refused by create, select and delete alike, and must make no
    // folder.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool created = true;
        const std::string reports = CaptureReports([&] { created = manager->CreateProfile(c.profile); });
        EXPECT_FALSE(created);
        EXPECT_NE(reports.find("is not allowed"), std::string::npos) << reports;
        // A carriage return is the only control character searched for, so a report that printed
        // the name raw would fail here.
        EXPECT_EQ(reports.find('\r'), std::string::npos); // control characters are not printed as they are
        EXPECT_TRUE(manager->GetProfiles().empty());
        EXPECT_FALSE(manager->SetCurrentProfile(c.profile));
        EXPECT_FALSE(manager->DeleteProfile(c.profile));
        // An empty name asks GetUserDirectory for the saves folder itself, so ".." stands in for
        // it. A refused name gives an empty path.
        EXPECT_EQ(ResourceManager::GetUserDirectory(c.profile.empty() ? std::string("..") : c.profile), "");
        EXPECT_EQ(SavesEntries(), std::vector<std::string>{"profile_list.txt"});
    }
    // The escaping names point two levels above the saves folder, and nothing may appear there.
    EXPECT_FALSE(fs::exists(home + "/escape"));
    EXPECT_TRUE(manager->CreateProfile(longest));
    EXPECT_TRUE(fs::is_directory(Saves() + longest));
}

// Anna2 and Anna.txt share Anna's prefix, so a deletion that matched names by prefix would take
// them too.
TEST_F(Profiles, DeletingAProfileDeletesOnlyItsOwnFolder)
{
    auto manager = NewManager();
    ASSERT_TRUE(manager->CreateProfile("Anna"));
    ASSERT_TRUE(manager->CreateProfile("Anna2"));
    WriteBytes(Saves() + "Anna/profile.xml", "<profile/>");
    WriteBytes(Saves() + "Anna/scene-save.xml", "<game/>");
    WriteBytes(Saves() + "Anna/.hidden", "x");
    WriteBytes(Saves() + "Anna2/profile.xml", "<profile/>");
    WriteBytes(Saves() + "Anna.txt", "a neighbour");
    EXPECT_TRUE(manager->DeleteProfile("Anna"));
    EXPECT_FALSE(fs::exists(Saves() + "Anna"));
    EXPECT_TRUE(fs::exists(Saves() + "Anna2/profile.xml"));
    EXPECT_TRUE(fs::exists(Saves() + "Anna.txt"));
    EXPECT_EQ(manager->GetProfiles(), std::vector<std::string>{"Anna2"});
    // The remaining profile, then an empty line because no profile is current.
    EXPECT_EQ(ReadBytes(ListFile()), "Anna2\n\n");
}

// A subfolder makes removing the folder fail with a warning. The files beside it are still gone,
// the subfolder stays, and DeleteProfile still reports success and drops the name.
TEST_F(Profiles, AProfileFolderHoldingASubfolderLosesItsFilesAndItsName)
{
    auto manager = NewManager();
    ASSERT_TRUE(manager->CreateProfile("Anna"));
    fs::create_directories(Saves() + "Anna/screenshots");
    WriteBytes(Saves() + "Anna/profile.xml", "<profile/>");
    const std::string reports = CaptureReports([&] { EXPECT_TRUE(manager->DeleteProfile("Anna")); });
    EXPECT_NE(reports.find("Could not delete directory"), std::string::npos) << reports;
    EXPECT_FALSE(fs::exists(Saves() + "Anna/profile.xml"));
    EXPECT_TRUE(fs::is_directory(Saves() + "Anna/screenshots"));
    EXPECT_TRUE(manager->GetProfiles().empty());
}

// Deleting the current profile clears the selection, so the profile folder falls back to the saves
// folder.
TEST_F(Profiles, DeletingTheCurrentProfileLeavesNoneCurrent)
{
    auto manager = NewManager();
    ASSERT_TRUE(manager->CreateProfile("Anna"));
    ASSERT_TRUE(manager->CreateProfile("Bert"));
    ASSERT_TRUE(manager->SetCurrentProfile("Anna"));
    ASSERT_TRUE(manager->DeleteProfile("Anna"));
    EXPECT_EQ(manager->GetCurrentProfile(), "");
    EXPECT_EQ(manager->GetProfileFolder(), Saves());
    EXPECT_EQ(ReadBytes(ListFile()), "Bert\n\n");
    // A later save goes nowhere near the removed folder.
    EXPECT_EQ(manager->GetSceneFilePath(FS::kOpenWrite, nullptr, "/"), Saves() + "scene-save.xml");
    // Selecting the deleted name fails because it is no longer listed, and the folder is not made
    // again.
    EXPECT_FALSE(manager->SetCurrentProfile("Anna"));
    EXPECT_FALSE(fs::exists(Saves() + "Anna"));
}

// Choosing the current profile again leaves a list that already holds the right bytes untouched (a
// game's every load does it), and writes the list whenever the file differs in any way from what the
// choice makes.
TEST_F(Profiles, ChoosingTheProfileWritesTheListOnlyWhenItsBytesDiffer)
{
    auto manager = NewManager();
    ASSERT_TRUE(manager->CreateProfile("Anna"));
    ASSERT_TRUE(manager->CreateProfile("Bert"));
    ASSERT_TRUE(manager->SetCurrentProfile("Anna"));
    // Two profiles followed by the current one.
    const std::string expected = "Anna\nBert\nAnna\n";
    ASSERT_EQ(ReadBytes(ListFile()), expected);
    struct Case {
        const char* name;
        std::function<void()> change; // done to the saves folder before the choice
        const char* choice;
        const char* listAfter;
        // replaced is read from the inode: an atomic replacement makes a new file with a new
        // inode, while an untouched file keeps its old one.
        bool replaced; // the file is a new one (atomic replacement), not the old one kept
    };
    // On a file system that ignores case this name finds the same file, so whether the renamed
    // list still exists depends on the file system. The choice must write a fresh list in either
    // case.
    const std::string otherCapitals = Saves() + "Profile_List.txt";
    // The BerT case has the same size as the expected list but different bytes, so comparing only
    // sizes would wrongly keep it. Only the first and last cases, where the bytes already match,
    // keep the old file.
    const std::vector<Case> cases = {
        {"the list as the choice makes it", [] {}, "Anna", "Anna\nBert\nAnna\n", false},
        {"another profile chosen", [] {}, "Bert", "Anna\nBert\nBert\n", true},
        {"the list hand-edited to the same lines without the last line feed",
            [&] { WriteBytes(ListFile(), "Anna\nBert\nBert"); }, "Bert", "Anna\nBert\nBert\n", true},
        {"the list holding more after the same lines", [&] { WriteBytes(ListFile(), "Anna\nBert\nBert\n\n"); },
            "Bert", "Anna\nBert\nBert\n", true},
        {"the list of the same size naming another current profile",
            [&] { WriteBytes(ListFile(), "Anna\nBert\nBerT\n"); }, "Bert", "Anna\nBert\nBert\n", true},
        {"the list with other line ends", [&] { WriteBytes(ListFile(), "Anna\r\nBert\r\nBert\r\n"); }, "Bert",
            "Anna\nBert\nBert\n", true},
        {"the list removed", [&] { fs::remove(ListFile()); }, "Bert", "Anna\nBert\nBert\n", true},
        {"the list removed, the same bytes under other capitals",
            [&] { fs::rename(ListFile(), otherCapitals); }, "Bert", "Anna\nBert\nBert\n", true},
        {"the same bytes again", [] {}, "Bert", "Anna\nBert\nBert\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        struct stat old {};
        // When the list was removed there is no old inode, so the replacement check is made only
        // for a file that existed.
        const bool existed = ::stat(ListFile().c_str(), &old) == 0;
        const std::string reports = CaptureReports([&] { EXPECT_TRUE(manager->SetCurrentProfile(c.choice)); });
        // Not even a missing list may produce a report.
        EXPECT_EQ(reports, "");
        EXPECT_EQ(ReadBytes(ListFile()), c.listAfter);
        EXPECT_EQ(manager->GetCurrentProfile(), c.choice);
        struct stat now {};
        ASSERT_EQ(::stat(ListFile().c_str(), &now), 0);
        if (existed) {
            EXPECT_EQ(now.st_ino != old.st_ino, c.replaced);
        }
    }
    // A new manager reads what the last choice left.
    EXPECT_EQ(NewManager()->GetCurrentProfile(), "Bert");
}

TEST_F(Profiles, WithoutAPerUserFolderProfilesStayInMemory)
{
    // The working directory moves to home, so any write that fell back to a relative path would
    // land in the test folder and be caught. It is restored at the end.
    const fs::path workingDirectory = fs::current_path();
    fs::current_path(home);
    {
        // A null per-user folder leaves the manager without a saves folder. Creating, selecting
        // and deleting then work in memory only, and SaveProfileList reports failure.
        ResourceTest::UserFolderScope noUserFolder(nullptr);
        std::unique_ptr<ResourceManager> manager;
        const std::string reports = CaptureReports([&] { manager = NewManager(); });
        EXPECT_NE(reports.find("Could not find the save folder"), std::string::npos) << reports;
        EXPECT_EQ(manager->GetSavesFolder(), "");
        EXPECT_TRUE(manager->CreateProfile("Anna"));
        EXPECT_TRUE(manager->SetCurrentProfile("Anna"));
        EXPECT_FALSE(manager->SaveProfileList());
        EXPECT_TRUE(manager->DeleteProfile("Anna"));
    }
    // Nothing landed in the working directory.
    EXPECT_FALSE(fs::exists(home + "/Anna"));
    EXPECT_FALSE(fs::exists(home + "/profile_list.txt"));
    fs::current_path(workingDirectory);
}

// A profile folder that is gone (deleted by the player or a clean-up tool, or lost to a power cut)
// is made again by the next save, with one warning, and the game goes on saving.
TEST_F(Profiles, ASaveMakesAMissingProfileFolderAgainWithOneWarning)
{
    // The case either removes only the profile's folder or the whole saves folder above it, and
    // both must be made again by the next save.
    struct Case {
        const char* name;
        bool wholeSaveFolder;
    } cases[] = {{"the profile's folder", false}, {"the whole save folder", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty saves folder, so the manager takes the first-start path.
        fs::remove_all(Saves());
        auto manager = NewManager();
        ASSERT_TRUE(manager->CreateProfile("Player 1"));
        ASSERT_TRUE(manager->SetCurrentProfile("Player 1"));
        // Both paths are taken before the removal, because the saves go to the paths the manager
        // gave while the folders existed.
        const std::string saves = manager->GetSavesFolder();
        const std::string folder = manager->GetProfileFolder();
        fs::remove_all(c.wholeSaveFolder ? saves : folder);
        const std::string reports = CaptureReports([&] {
            // Three rounds of both files: only the first write finds the folder missing. The
            // search from warning + 1 shows that the later writes add no second warning.
            for (int save = 0; save < 3; ++save) {
                EXPECT_TRUE(FS::ReplaceFileAtomically(folder + "profile.xml", "save " + std::to_string(save)));
                EXPECT_TRUE(FS::ReplaceFileAtomically(folder + "scene-save.xml", "game " + std::to_string(save)));
            }
            EXPECT_TRUE(manager->SaveProfileList());
        });
        const size_t warning = reports.find("The save folder {");
        EXPECT_NE(warning, std::string::npos) << reports;
        EXPECT_EQ(reports.find("The save folder {", warning + 1), std::string::npos) << reports;
        EXPECT_EQ(reports.find("Could not"), std::string::npos) << reports;
        EXPECT_EQ(ReadBytes(folder + "profile.xml"), "save 2");
        EXPECT_EQ(ReadBytes(folder + "scene-save.xml"), "game 2");
        // One profile that is also the current one.
        EXPECT_EQ(ReadBytes(ListFile()), "Player 1\nPlayer 1\n");
    }
    // Only folders below the save folder are made again: a path leading out of it fails as before.
    const std::string outside = Saves() + "../elsewhere";
    CaptureReports([&] { EXPECT_FALSE(FS::ReplaceFileAtomically(outside + "/file.txt", "x")); });
    EXPECT_FALSE(fs::exists(outside));
}

// Where the Game and the scenes are read from and written to.
class ScenePaths : public Profiles {
protected:
    void SetUp() override
    {
        // Definitions are read below home/Data/, and saves go to Anna's profile folder.
        manager = NewManager();
        manager->SetDataRoot(home + "/Data/");
        ASSERT_TRUE(manager->CreateProfile("Anna"));
        ASSERT_TRUE(manager->SetCurrentProfile("Anna"));
        profile = Saves() + "Anna/";
    }
    // PreviewMode is a global, so it is reset to keep a preview case from leaking into later
    // tests.
    void TearDown() override { PreviewMode = false; }

    std::unique_ptr<ResourceManager> manager;
    std::string profile;
};

// A save's name is "scene-", then the path with slashes turned to dashes and capitals kept, then
// "-save.xml", inside the profile folder. A definition is the path lower-cased below scenes/. For
// example, "/Locations/Hall/" read with saved state gives scene-Locations-Hall-save.xml, because
// that file exists. Read without saved state, the same path gives scenes/locations/hall/scene.xml.
TEST_F(ScenePaths, SavedFilesWhenPresentElseTheDefinitions)
{
    Game game;
    const std::string root = home + "/Data/";
    WriteBytes(profile + "scene-Locations-Hall-save.xml", "<scene/>");
    struct Case {
        const char* name;
        uint32_t flags;
        bool useSavedState;
        bool preview;
        const Scriptable* scriptable;
        const char* path;
        std::string expected;
    } cases[] = {
        {"writing the Game", FS::kOpenWrite, true, false, &game, "", profile + "scene-save.xml"},
        {"writing keeps capitals and ignores the saved-state flag", FS::kOpenWrite, false, false, nullptr,
            "/Locations/Logos/", profile + "scene-Locations-Logos-save.xml"},
        {"reading the Game without a save takes its definition", FS::kOpenRead, true, false, &game, "",
            root + "game.xml"},
        {"reading a saved scene", FS::kOpenRead, true, false, nullptr, "/Locations/Hall/",
            profile + "scene-Locations-Hall-save.xml"},
        {"saved state not in use", FS::kOpenRead, false, false, nullptr, "/Locations/Hall/",
            root + "scenes/locations/hall/scene.xml"},
        {"a scene without a save, lower-cased below the root", FS::kOpenRead, true, false, nullptr,
            "/Locations/Logos/", root + "scenes/locations/logos/scene.xml"},
        {"the path without a scriptable names the Game", FS::kOpenRead, false, false, nullptr, "/",
            root + "game.xml"},
        {"preview mode reads the Game's preview", FS::kOpenRead, false, true, &game, "", root + "game.preview"},
        {"preview mode reads a scene's preview", FS::kOpenRead, false, true, nullptr, "/Locations/Logos/",
            root + "scenes/locations/logos/scene.preview"},
        {"preview mode still writes the save", FS::kOpenWrite, false, true, nullptr, "/Locations/Logos/",
            profile + "scene-Locations-Logos-save.xml"},
        {"a hostile scene path stays inside the profile folder", FS::kOpenWrite, true, false, nullptr,
            "/../../x/", profile + "scene-..-..-x-save.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both settings carry over between calls, so each case sets them before asking.
        manager->SetUseSavedState(c.useSavedState);
        PreviewMode = c.preview;
        EXPECT_EQ(manager->GetSceneFilePath(c.flags, c.scriptable, c.path), c.expected);
    }
}

TEST_F(ScenePaths, SceneFilesOpenForReadingOnly)
{
    fs::create_directories(home + "/Data/scenes/hall");
    WriteBytes(home + "/Data/scenes/hall/scene.xml", "<scene/>");
    // Reading with no save present opens the lower-cased definition below the data root.
    FS::FileRef read = manager->OpenSceneFile(FS::kOpenRead, nullptr, "/Hall/");
    ASSERT_TRUE(read->IsOpen());
    std::string text;
    read->ReadAll(text, false);
    EXPECT_EQ(text, "<scene/>");
    WriteBytes(profile + "scene-Hall-save.xml", "an old save");
    FS::FileRef write;
    // Opening a scene file for writing is refused with a report, and the old save is left as it
    // was.
    const std::string reports = CaptureReports([&] { write = manager->OpenSceneFile(FS::kOpenWrite, nullptr, "/Hall/"); });
    EXPECT_FALSE(write->IsOpen());
    EXPECT_NE(reports.find("is written whole"), std::string::npos) << reports;
    EXPECT_EQ(ReadBytes(profile + "scene-Hall-save.xml"), "an old save");
}

} // namespace
} // namespace QOR
