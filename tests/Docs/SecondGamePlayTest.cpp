// The guide's second game, docs/second-game, played by the game executable as a player would: two
// locations and a door between them, a key found under a rug, taken into the inventory and used on
// the door, the hint button, the task list, and the game continued after a quit in another language.
// If the guide's walk-through stops working with the engine, this fails.
#include <gtest/gtest.h>

#include <string>

// Last: it includes Xlib, whose macros would rename what the headers above declare.
#include "PlayedGame.h"

namespace QOR {
namespace {

namespace fs = std::filesystem;

constexpr TestPlay::GameLooks kSecondGame{"Second Game", 800.0, 600.0};

class SecondGame : public TestPlay::PlayedGame {
protected:
    SecondGame() : PlayedGame(kSecondGame, QOR_SOURCE_DIR "/docs/second-game") {}

    // The one saved file of that name in the player's profile folder, "" when there is none.
    std::string SavedFile(const std::string& name) const
    {
        const std::vector<fs::path> found = UserFiles(name);
        return found.size() == 1 ? FileTests::ReadBytes(found.front().string()) : std::string();
    }

    void ExpectOrderlyEndWithoutFaults()
    {
        kill(child, SIGTERM);
        EXPECT_EQ(WaitForEnd(), 0) << Output();
        const std::string output = Output();
        EXPECT_EQ(output.find("[[WARNING]]"), std::string::npos) << output;
        EXPECT_EQ(output.find("[[ERROR]]"), std::string::npos) << output;
    }
};

// Where things are in the 800 x 600 design.
constexpr double kDoorX = 640, kDoorY = 310;
constexpr double kRugX = 270, kRugY = 430;
constexpr double kHallKeyX = 280, kHallKeyY = 410;
constexpr double kInventoryKeyX = 50, kInventoryKeyY = 570;
constexpr double kHintX = 740, kHintY = 570;
constexpr double kStudyDoorX = 140, kStudyDoorY = 310;
constexpr double kWallX = 400, kWallY = 100;

TEST_F(SecondGame, IsPlayedThroughAndContinuedInAnotherLanguageAfterAQuit)
{
    Start();
    ASSERT_TRUE(display.FindGameWindow()) << Output();
    // The starting location gets its events from the game's own InitializeGame, not from the engine.
    ASSERT_TRUE(Expect("The note says: Dear guest, the study is yours. Well done!")) << Output();
    ASSERT_TRUE(Expect("FirstEnterLocation Hall")) << Output();
    ASSERT_TRUE(Expect("Game ready in Hall (en)")) << Output();
    ASSERT_NO_FATAL_FAILURE(Play({
        {"the hint button", kHintX, kHintY, {"Hint: rug"}},
        {"the locked door", kDoorX, kDoorY, {"The door is locked."}},
        {"the rug", kRugX, kRugY, {"Under the rug lies a key."}},
        {"the hint button again", kHintX, kHintY, {"Hint: key"}},
        {"the key under the rug", kHallKeyX, kHallKeyY, {"The key is in the inventory."}},
        {"the hint button with the key in the inventory", kHintX, kHintY, {"Hint: door with the key"}},
        {"the inventory's key", kInventoryKeyX, kInventoryKeyY, {"The key is in hand."}},
        // Nothing there takes clicks: the key stays in hand.
        {"the bare wall with the key in hand", kWallX, kWallY, {}},
        {"the hint button with the key in hand", kHintX, kHintY, {"Nothing happens. The key goes back."}},
        {"the inventory's key again", kInventoryKeyX, kInventoryKeyY, {"The key is in hand."}},
        {"the door with the key in hand", kDoorX, kDoorY,
            // The task list's event is queued: its handler runs after the door's.
            {"The key turns. The door is open.", "Task done: Get into the study"}},
        {"the hint button with nothing left to do", kHintX, kHintY, {"Hint: nothing"}},
    }));
    // No save is written before the first change of location.
    EXPECT_EQ(SavedFile("scene-save.xml"), "");
    ASSERT_NO_FATAL_FAILURE(Play({
        {"the open door", kDoorX, kDoorY,
            {"ExitLocation Hall", "FirstEnterLocation Study", "EnterLocation Study", "Now in Study."}},
    }));
    // The change of location saved the game: the Game's record names the new location.
    EXPECT_NE(SavedFile("scene-save.xml").find("/Locations/Study/"), std::string::npos);
    ExpectOrderlyEndWithoutFaults();
    // The key went back only once, from the hint button, and the hint button's click was not sent.
    const std::string played = Output();
    EXPECT_EQ(played.find("Nothing happens."), played.rfind("Nothing happens.")) << played;
    EXPECT_NE(played.find("The key is in hand.\nNothing happens. The key goes back.\n"), std::string::npos) << played;
    // The note's label was saved as its English text, not as its key.
    EXPECT_NE(SavedFile("scene-Locations-Study-save.xml").find("Dear guest"), std::string::npos);

    // Continued in German: the game loads the save, and sets the note's label again from its key.
    environment = {{"forcedlang", "de"}};
    Start();
    ASSERT_TRUE(display.FindGameWindow()) << Output();
    ASSERT_TRUE(Expect("Continuing the saved game.")) << Output();
    ASSERT_TRUE(Expect("The note says: Lieber Gast, das Arbeitszimmer gehört Ihnen. Gut gemacht!")) << Output();
    ASSERT_TRUE(Expect("EnterLocation Study")) << Output();
    ASSERT_TRUE(Expect("Game ready in Study (de)")) << Output();
    ASSERT_NO_FATAL_FAILURE(Play({
        {"the study's door", kStudyDoorX, kStudyDoorY, {"ExitLocation Study", "EnterLocation Hall", "Now in Hall."}},
        // The door stayed open and the key used: nothing is left to hint at.
        {"the hint button", kHintX, kHintY, {"Hint: nothing"}},
        {"the open door", kDoorX, kDoorY, {"ExitLocation Hall", "EnterLocation Study", "Now in Study."}},
    }));
    ExpectOrderlyEndWithoutFaults();
    // The hall, left before, was not entered for the first time again.
    EXPECT_EQ(Output().find("FirstEnterLocation Hall"), std::string::npos) << Output();
}

} // namespace
} // namespace QOR
