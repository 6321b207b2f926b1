// The guide's smallest complete game, docs/first-game, played by the game executable as a player
// would: started in a copy of its folder, its bell clicked with real pointer events. If the guide's
// game stops working with the engine, this fails.
#include <gtest/gtest.h>

#include <string>

// Last: it includes Xlib, whose macros would rename what the headers above declare.
#include "PlayedGame.h"

namespace QOR {
namespace {

namespace fs = std::filesystem;

constexpr TestPlay::GameLooks kFirstGame{"First Game", 800.0, 600.0};

class FirstGame : public TestPlay::PlayedGame {
protected:
    FirstGame() : PlayedGame(kFirstGame, QOR_SOURCE_DIR "/docs/first-game") {}
};

TEST_F(FirstGame, StartsAndTheBellRingsAndCountsWhenClicked)
{
    Start();
    ASSERT_TRUE(display.FindGameWindow()) << Output();
    ASSERT_TRUE(Expect("The belfry is open.")) << Output();
    // The bell's picture fills the middle of its 300 x 260 area at (250, 150) of the 800 x 600 design.
    ASSERT_NO_FATAL_FAILURE(Play({
        {"the bell", 400, 250, {"The bell says: Ding! Rings so far: 1 (ringing)"}},
        {"the bell again", 400, 250, {"The bell says: Ding! Rings so far: 2 (ringing)"}},
        {"beside the bell", 100, 500, {}},
    }));
    kill(child, SIGTERM);
    EXPECT_EQ(WaitForEnd(), 0) << Output();
    const std::string output = Output();
    // Nothing of the game is missing or wrong: no warning, no error, and the click beside the bell
    // rang nothing.
    EXPECT_EQ(output.find("[[WARNING]]"), std::string::npos) << output;
    EXPECT_EQ(output.find("[[ERROR]]"), std::string::npos) << output;
    EXPECT_EQ(output.find("Rings so far: 3"), std::string::npos) << output;
    EXPECT_TRUE(fs::exists(game / "log.xml"));
}

} // namespace
} // namespace QOR
