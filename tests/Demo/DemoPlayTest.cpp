// The demo game played through the real executable: `qor` on a copy of the demo's working folder, on
// an X server of the test's own, driven by real pointer events (xdotool through XTEST). The game's
// analytics lines in its output are the evidence of each step; nothing waits for a fixed time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

// Last: it includes Xlib, whose macros would rename what the headers above declare.
#include "PlayedGame.h"

namespace QOR {
namespace {

namespace fs = std::filesystem;
using FileTests::ReadBytes;

// The demo's window title and design size: the renderer letterboxes the design into the window.
constexpr TestPlay::GameLooks kLanternManor{"Lantern Manor", 1542.0, 1024.0};

// The analytics line the test back end writes for an event with one parameter.
std::string Tracked(const std::string& event, const std::string& name = "", const std::string& value = "")
{
    std::string line = "[TEST ANALYTICS] TrackEvent `" + event + "`, params: `";
    if (!name.empty())
        line += "'" + name + "'='" + value + "',";
    return line + "`";
}

// The line of a place whose pictures are all there: clicks before it could miss what is not loaded.
std::string Ready(const std::string& location)
{
    return Tracked("LocationReady", "location", location);
}

// A copy of the demo's working folder with per-user folders of its own, and the game running in it.
class DemoPlay : public TestPlay::PlayedGame {
protected:
    DemoPlay() : PlayedGame(kLanternManor, QOR_DEMO_GAME_DIR) {}

    // Starts the game and waits for its menu, after the logos, with every picture there.
    void StartToTheMenu()
    {
        Start();
        ASSERT_TRUE(display.FindGameWindow()) << Output();
        // The logos play their intro once, then the menu.
        ASSERT_TRUE(Expect(Tracked("GameLoaded", "location", "Logos"))) << Output();
        ASSERT_TRUE(Expect(Tracked("ChangeLocation", "location", "MainMenu"))) << Output();
        ASSERT_TRUE(Expect(Ready("MainMenu"))) << Output();
    }

    // Every saved-game file under the per-user folder whose name is `name`.
    std::vector<fs::path> SavedFiles(const std::string& name) const { return UserFiles(name); }

    // The folder of a profile's saves and settings in the per-user folder.
    fs::path ProfileFolder(const std::string& profile) const
    {
        return fs::path(folder) / "user" / "QOR" / "Lantern Manor Saves" / profile;
    }

    // Whether the key lies on the desk or in the inventory, as the files a load would read say: the
    // scene's save when there is one, else its definition.
    struct KeyPlaces {
        bool onTheDesk = false;
        bool inTheInventory = false;
    };
    KeyPlaces WhereTheKeyIs() const
    {
        auto shown = [&](const std::string& save, const std::string& definition, const std::string& object) {
            const fs::path saved = ProfileFolder("Player 1") / save;
            const std::string text = ReadBytes(fs::exists(saved) ? saved.string() : (game / definition).string());
            const size_t start = text.find("<object name=\"" + object + "\">");
            EXPECT_NE(start, std::string::npos) << object << " is in neither file";
            const size_t end = text.find("<object name=", start + 1);
            return text.substr(start, end == std::string::npos ? std::string::npos : end - start)
                       .find("<Shown>false</>") == std::string::npos;
        };
        KeyPlaces places;
        places.onTheDesk = shown("scene-Locations-Hall-Desk-save.xml", "qordemo/scenes/locations/hall/desk/scene.xml", "key");
        places.inTheInventory = shown("scene-Interface-save.xml", "qordemo/scenes/interface/scene.xml", "inv_key");
        return places;
    }
};

// A whole game: a new game through the garden and the hall to the library (with the glint on the
// desk's key and the hint for the key on the library door), one object found, back to the menu, a
// restart, Continue into the library with the task list as it was, the four others found: the task
// list finishes and the achievement is won.
TEST_F(DemoPlay, NewGameToTheLibraryThenContinuedAfterARestartToTheAchievement)
{
    ASSERT_NO_FATAL_FAILURE(StartToTheMenu());
    ASSERT_NO_FATAL_FAILURE(Play({
        {"new game", 771, 436, {"[TEST ANALYTICS] TrackEvent `NewGame`", Tracked("ChangeLocation", "location", "Garden"), Ready("Garden")}},
        {"the manor's door", 1160, 695, {Tracked("ChangeLocation", "location", "Hall"), Ready("Hall")}},
        // The desk's key is the close-up's only thing to look at: its glint comes soon after arriving.
        {"the desk", 1290, 670, {Tracked("ChangeLocation", "location", "Desk"), Ready("Desk")}, {Tracked("Glint", "object", "key")}},
        {"the key", 880, 642, {Tracked("PickItem", "item", "inv_key")}},
        {"the close-up's back button", 1480, 70, {Tracked("ChangeLocation", "location", "Hall"), Ready("Hall")}},
        // With the key in the bar, the hall's thing to do is the key on the locked door.
        {"the hint button", 1467, 959, {"[TEST ANALYTICS] TrackEvent `Hint`, params: `'item'='inv_key','object'='library_door',`"}},
        // Taking the key in hand says nothing; using it on the door does, and opens it.
        {"the key in the inventory", 375, 975, {}},
        {"the locked door with the key", 300, 540,
            {"[TEST ANALYTICS] TrackEvent `UseItem`, params: `'item'='inv_key','target'='library_door',`",
                Tracked("DoorOpened", "door", "library_door")}},
        // The first visit starts the library's task; its panel lists the five objects.
        {"the open door", 300, 540,
            {Tracked("EnterLibrary", "left", "5"), Tracked("TaskStarted", "task", "library"), Tracked("TaskPanel", "open", "5"),
                Tracked("ChangeLocation", "location", "Library"), Ready("Library")}},
        {"the book", 360, 605, {Tracked("FoundObject", "object", "book")}},
        {"the menu button", 80, 964, {Tracked("ExitToMenu"), Tracked("GameLoaded", "location", "MainMenu"), Ready("MainMenu")}},
    }));

    // The return to the menu saved the game where it was.
    const std::vector<fs::path> saves = SavedFiles("scene-save.xml");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_NE(ReadBytes(saves[0]).find("/Locations/Library/"), std::string::npos) << ReadBytes(saves[0]);

    ASSERT_TRUE(display.Click(771, 804, false)) << "quit";
    ASSERT_TRUE(Expect(Tracked("Quit")));
    EXPECT_EQ(WaitForEnd(), 0) << Output();
    EXPECT_EQ(Output().find("[[ERROR]]"), std::string::npos) << Output();

    // A new start of the game continues the saved one: the library, the book already found and
    // gone from the task panel.
    ASSERT_NO_FATAL_FAILURE(StartToTheMenu());
    ASSERT_NO_FATAL_FAILURE(Play({
        {"continue", 771, 528,
            {"[TEST ANALYTICS] TrackEvent `Continue`", Tracked("EnterLibrary", "left", "4"), Tracked("TaskPanel", "open", "4"),
                Tracked("GameLoaded", "location", "Library"), Ready("Library")}},
        {"the candle", 1250, 315, {Tracked("FoundObject", "object", "candle")}},
        {"the feather", 790, 695, {Tracked("FoundObject", "object", "feather")}},
        {"the hourglass", 1160, 572, {Tracked("FoundObject", "object", "hourglass")}},
        // The last one completes the task list and the achievement's five steps, across the restart.
        {"the teacup", 960, 675,
            {Tracked("FoundObject", "object", "teacup")},
            {Tracked("TaskFinished", "task", "library"), Tracked("AchievementAchieved", "name", "Librarian")}},
    }));
    EXPECT_EQ(Output().find("[[ERROR]]"), std::string::npos) << Output();

    kill(child, SIGTERM);
    EXPECT_EQ(WaitForEnd(), 0) << Output();
}

// The menu's profiles and options: a second player made (and made current), a switch back to the
// first and to the second again, the second kept when its deletion is not confirmed, then deleted
// (the first is current again); the music volume
// and the kind of cursor changed in the options box, which keeps them in the profile over a restart.
TEST_F(DemoPlay, ProfilesAndOptionsFromTheMenu)
{
    ASSERT_NO_FATAL_FAILURE(StartToTheMenu());
    // The first start makes the first player.
    size_t first = 0;
    ASSERT_TRUE(ExpectFrom(first, Tracked("CreateProfile", "profile", "Player 1"))) << Output();
    ASSERT_TRUE(ExpectFrom(first, Tracked("MenuProfile", "profile", "Player 1"))) << Output();
    const fs::path second = ProfileFolder("Player 2");
    ASSERT_NO_FATAL_FAILURE(Play({
        {"profiles", 771, 620, {Tracked("OpenProfiles", "profiles", "1")}},
        {"create", 771, 416, {Tracked("CreateProfile", "profile", "Player 2"), Tracked("MenuProfile", "profile", "Player 2")}},
        {"next", 771, 508, {Tracked("SwitchProfile", "profile", "Player 1"), Tracked("MenuProfile", "profile", "Player 1")}},
        {"next", 771, 508, {Tracked("SwitchProfile", "profile", "Player 2"), Tracked("MenuProfile", "profile", "Player 2")}},
    }));
    EXPECT_TRUE(fs::is_directory(second)) << second;
    // Deleting asks first. "Keep" stands where "delete" was, so a second click on the same place
    // keeps the profile; "delete" confirms it from another place.
    ASSERT_NO_FATAL_FAILURE(Play({
        {"delete", 771, 600, {Tracked("AskDeleteProfile", "profile", "Player 2")}},
        {"keep", 771, 600, {Tracked("KeepProfile", "profile", "Player 2")}},
    }));
    EXPECT_TRUE(fs::is_directory(second)) << second;
    EXPECT_EQ(Output().find("`DeleteProfile`"), std::string::npos) << Output();
    ASSERT_NO_FATAL_FAILURE(Play({
        {"delete", 771, 600, {Tracked("AskDeleteProfile", "profile", "Player 2")}},
        {"delete, confirmed", 771, 508,
            {Tracked("DeleteProfile", "profile", "Player 2"), Tracked("MenuProfile", "profile", "Player 1")}},
        {"back", 771, 712, {Tracked("CloseProfiles", "profiles", "1")}},
    }));
    EXPECT_FALSE(fs::exists(second)) << second;

    const std::string defaults = "[TEST ANALYTICS] TrackEvent `OpenOptions`, params: `'cursor'='hardware','music'='50','sounds'='50',`";
    const std::string changed = "`, params: `'cursor'='drawn','music'='75','sounds'='50',`";
    ASSERT_NO_FATAL_FAILURE(Play({
        {"options", 771, 712, {defaults}},
        {"music volume", 771, 366, {Tracked("MusicVolume", "volume", "75")}},
        {"cursor kind", 771, 550, {Tracked("CursorKind", "kind", "drawn")}},
        {"close", 771, 676, {"[TEST ANALYTICS] TrackEvent `CloseOptions" + changed}},
    }));
    ASSERT_TRUE(display.Click(771, 804, false)) << "quit";
    ASSERT_TRUE(Expect(Tracked("Quit")));
    EXPECT_EQ(WaitForEnd(), 0) << Output();
    EXPECT_EQ(Output().find("[[ERROR]]"), std::string::npos) << Output();

    // The next start is the same player with the same options.
    ASSERT_NO_FATAL_FAILURE(StartToTheMenu());
    first = 0;
    ASSERT_TRUE(ExpectFrom(first, Tracked("MenuProfile", "profile", "Player 1"))) << Output();
    EXPECT_EQ(Output().find("`CreateProfile`"), std::string::npos) << Output();
    ASSERT_NO_FATAL_FAILURE(Play({{"options", 771, 712, {"[TEST ANALYTICS] TrackEvent `OpenOptions" + changed}}}));
    EXPECT_EQ(Output().find("[[ERROR]]"), std::string::npos) << Output();
    kill(child, SIGTERM);
    EXPECT_EQ(WaitForEnd(), 0) << Output();
}

// A game killed while it saves (the save of a location change runs right after its analytics line)
// starts again from a whole save: the one before or the one being written, never a damaged one.
TEST_F(DemoPlay, KilledWhileSavingContinuesFromAWholeSave)
{
    ASSERT_NO_FATAL_FAILURE(StartToTheMenu());
    ASSERT_TRUE(display.Click(771, 436)) << "new game";
    ASSERT_TRUE(Expect(Ready("Garden"))) << Output();
    ASSERT_TRUE(display.Click(1160, 695, false)) << "the manor's door";
    ASSERT_TRUE(Expect(Tracked("ChangeLocation", "location", "Hall"))) << Output();
    kill(child, SIGKILL);
    EXPECT_EQ(WaitForEnd(), 128 + SIGKILL);

    ASSERT_NO_FATAL_FAILURE(StartToTheMenu());
    ASSERT_TRUE(display.Click(771, 528)) << "continue";
    ASSERT_TRUE(Expect("[TEST ANALYTICS] TrackEvent `Continue`")) << Output();
    ASSERT_TRUE(Expect("[TEST ANALYTICS] TrackEvent `GameLoaded`")) << Output();
    const std::string text = Output();
    const std::string loaded = text.substr(searched, text.find('\n', searched) - searched);
    EXPECT_TRUE(loaded == ", params: `'location'='Garden',`" || loaded == ", params: `'location'='Hall',`") << text;
    EXPECT_EQ(text.find("is damaged"), std::string::npos) << text;
    EXPECT_EQ(text.find("[[ERROR]]"), std::string::npos) << text;
}

// The save that follows picking up the key (going back from the desk to the hall) moves the key from
// the desk into the inventory: it is killed after a random step of its commit (before its commit
// point, at it, or among its renames). The next start finds the key exactly once, where the whole
// old save or the whole new one has it, and the Continue puts the player where that save says.
TEST_F(DemoPlay, KilledInsideTheCommitOfASaveTheKeyIsStillExactlyOnceInTheWorld)
{
    const std::string control = folder + "/kill-after-steps";
    environment = {{"QOR_TEST_SAVE_KILL_FILE", control}};
    ASSERT_NO_FATAL_FAILURE(StartToTheMenu());
    ASSERT_NO_FATAL_FAILURE(Play({
        {"new game", 771, 436, {"[TEST ANALYTICS] TrackEvent `NewGame`", Ready("Garden")}},
        {"the manor's door", 1160, 695, {Tracked("ChangeLocation", "location", "Hall"), Ready("Hall")}},
        {"the desk", 1290, 670, {Tracked("ChangeLocation", "location", "Desk"), Ready("Desk")}},
        {"the key", 880, 642, {Tracked("PickItem", "item", "inv_key")}},
    }));
    const KeyPlaces before = WhereTheKeyIs();
    EXPECT_TRUE(before.onTheDesk && !before.inTheInventory);

    // The commit's 12 steps: the journal written, the folder flushed (its commit point), a rename for
    // each of its seven files (the profile, the Game, the desk, the hall, the interface, its hint
    // button and the folder's save marks), the folder flushed, the journal removed and the folder
    // flushed again.
    const unsigned seed = unsigned(std::chrono::system_clock::now().time_since_epoch().count());
    const int step = 1 + int(seed % 12);
    SCOPED_TRACE("killed after step " + std::to_string(step) + " of the save's commit");
    FileTests::WriteBytes(control, std::to_string(step));
    ASSERT_TRUE(display.Click(1480, 70, false)) << "the close-up's back button";
    ASSERT_EQ(WaitForEnd(), 128 + SIGKILL) << "the save has fewer steps than that\n" << Output();
    EXPECT_FALSE(fs::exists(control));
    // Up to the flush after the last rename the journal is there to finish the save; after its
    // removal the save is whole already.
    bool journalLeft = false;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(folder) / "user"))
        journalLeft = journalLeft || entry.path().filename() == "save_journal.txt";
    EXPECT_EQ(journalLeft, step <= 10);

    // The next start finishes or undoes the save before it reads a thing, says so once, and leaves
    // nothing of the commit behind.
    ASSERT_NO_FATAL_FAILURE(StartToTheMenu());
    const std::string started = Output();
    size_t records = 0;
    for (size_t at = started.find("Save folder {"); at != std::string::npos; at = started.find("Save folder {", at + 1))
        ++records;
    EXPECT_EQ(records, journalLeft ? 1u : 0u) << started;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(folder) / "user")) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name != "save_journal.txt" && name.find(".tmp") == std::string::npos) << entry.path();
    }
    const KeyPlaces after = WhereTheKeyIs();
    EXPECT_NE(after.onTheDesk, after.inTheInventory) << "the key is " << (after.onTheDesk ? "twice" : "gone");

    ASSERT_TRUE(display.Click(771, 528)) << "continue";
    ASSERT_TRUE(Expect("[TEST ANALYTICS] TrackEvent `Continue`")) << Output();
    ASSERT_TRUE(Expect(Tracked("GameLoaded", "location", after.inTheInventory ? "Hall" : "Desk"))) << Output();
    EXPECT_EQ(Output().find("is damaged"), std::string::npos) << Output();
    EXPECT_EQ(Output().find("[[ERROR]]"), std::string::npos) << Output();
    kill(child, SIGTERM);
    EXPECT_EQ(WaitForEnd(), 0) << Output();
}

} // namespace
} // namespace QOR
