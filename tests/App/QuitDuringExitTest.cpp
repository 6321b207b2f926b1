// A quit asked for while the game is busy, played through the game executable: the guide's smallest
// game, whose every start continues the saved game and says what its bell's label shows, is quit
// with SIGTERM. The exit's save is let finish however slow the disk is, and is the one the next start
// continues; a script stuck in the exit's own "ExitGame" handler is stopped, or the game ends within
// a second when it does not give way.
#include "Foundation/Files/FileSystemTestSupport.h"
#include "Platform/QuitWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>

// Last: it includes Xlib, whose macros would rename what the headers above declare.
#include "ContinuingFirstGame.h"

namespace QOR {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class QuitDuringExit : public TestPlay::ContinuingFirstGame {
protected:
    // The bell's "ExitGame" handler runs `source` when the game exits.
    void GiveTheBellAnExitHandler(const std::string& source)
    {
        const fs::path scene = game / "firstgame" / "scenes" / "belfry" / "scene.xml";
        std::string text = FileTests::ReadBytes(scene.string());
        const std::string click = "<e><EventHandler><EventName><![CDATA[Click]]>";
        const size_t at = text.find(click);
        ASSERT_NE(at, std::string::npos);
        text.insert(at, "<e><EventHandler><EventName><![CDATA[ExitGame]]></><Code><SourceCode><![CDATA[return function(self, arg) " +
                            source + " end]]></></></></>");
        const std::string count = "<EventHandlers><elements count=\"1\">";
        ASSERT_NE(text.find(count), std::string::npos);
        text.replace(text.find(count), count.size(), "<EventHandlers><elements count=\"2\">");
        FileTests::WriteBytes(scene.string(), text);
    }

    // Starts the game and rings the bell twice.
    void StartAndRingTwice()
    {
        Start();
        ASSERT_TRUE(display.FindGameWindow()) << Output();
        ASSERT_TRUE(Expect("Continued: ")) << Output();
        ASSERT_NO_FATAL_FAILURE(Play({
            {"the bell", 400, 250, {"Rings so far: 1"}},
            {"the bell again", 400, 250, {"Rings so far: 2"}},
        }));
    }

    // What the next start continues.
    std::string ContinuedLabel()
    {
        Start();
        if (!Expect("Continued: "))
            return "(no start)\n" + Output();
        const std::string text = Output();
        const std::string label = text.substr(searched, text.find('\n', searched) - searched);
        kill(child, SIGTERM);
        EXPECT_EQ(WaitForEnd(), 0) << Output();
        return label;
    }

    // The per-user folder the game is given: the fixture's, unless a test moved it to memory.
    fs::path UserFolder() const { return userInMemory.empty() ? fs::path(folder) / "user" : userInMemory; }

    // Gives the game a per-user folder in memory (/dev/shm), where a save's syncs wait for no disk;
    // the fixture's when the machine has none. Removed at the end of the test.
    void KeepTheUserFolderInMemory()
    {
        const fs::path shm = "/dev/shm";
        std::error_code error;
        if (!fs::is_directory(shm, error))
            return;
        const fs::path made = shm / ("qor-" + fs::path(folder).filename().string());
        fs::remove_all(made, error);
        if (!fs::create_directories(made, error))
            return;
        userInMemory = made;
        environment.emplace_back("XDG_DATA_HOME", made.string());
    }
    void TearDown() override
    {
        PlayedGame::TearDown();
        if (!userInMemory.empty()) {
            std::error_code error;
            fs::remove_all(userInMemory, error);
        }
    }

    bool SaveLeftUnfinished() const
    {
        for (const auto& entry : fs::recursive_directory_iterator(UserFolder())) {
            const std::string name = entry.path().filename().string();
            if (name == "save_journal.txt" || name.find(".tmp") != std::string::npos)
                return true;
        }
        return false;
    }

    fs::path userInMemory;
};

// Every step of the save takes a quarter second, as on a slow disk: the exit's save takes seconds,
// and the game ends in order once it is made.
TEST_F(QuitDuringExit, AQuitLetsTheExitsSaveFinishOnASlowDisk)
{
    environment = {{"QOR_TEST_SAVE_STEP_DELAY_MS", "250"}};
    ASSERT_NO_FATAL_FAILURE(StartAndRingTwice());
    const int64_t tookMs = QuitAndTimeTheLogsEnd();
    EXPECT_EQ(WaitForEnd(), 0) << Output();
    EXPECT_GT(tookMs, 1000) << "the save's steps alone take longer\n" << Output();
    EXPECT_NE(Output().find("[[EXIT]]"), std::string::npos) << "not the orderly end\n" << Output();
    EXPECT_FALSE(SaveLeftUnfinished());

    environment.clear();
    EXPECT_EQ(ContinuedLabel(), "Ding! Rings so far: 2");
    EXPECT_EQ(Output().find("Save folder {"), std::string::npos) << "the start had a save to finish\n" << Output();
}

// The exit's own handler loops: it is stopped, and the exit goes on to its save and its orderly end,
// within a second. What the end takes besides the wait before scripts are stopped is the save and
// the shutdown, which the quit lets finish at the machine's pace. Two things stretch that pace
// which are not the engine's: a disk still writing out a build makes every sync of the save wait
// (the saves here go to memory; the slow-disk test covers disks), and a loaded machine runs a
// sanitizer build slowly (an orderly end of the same game is timed first, and the limit is
// stretched to twice that, plus the wait, when the machine is that slow).
TEST_F(QuitDuringExit, AnExitHandlerThatLoopsIsStoppedAndTheSaveIsMade)
{
    KeepTheUserFolderInMemory();
    const int64_t orderlyMs = TimeAnOrderlyEnd("Continued: ");
    ASSERT_GE(orderlyMs, 0) << Output();
    // Its save would keep the bell's handlers as they were: the game starts afresh below.
    fs::remove_all(UserFolder());
    fs::create_directories(UserFolder());
    const int64_t limitMs = QuitLimitMs(orderlyMs, int64_t(Platform::kStopScriptsAfterMs));

    ASSERT_NO_FATAL_FAILURE(GiveTheBellAnExitHandler("while true do pcall(function() while true do end end) end"));
    ASSERT_NO_FATAL_FAILURE(StartAndRingTwice());
    ExpectAnOrderlyQuitWithin(limitMs, orderlyMs);
    EXPECT_FALSE(SaveLeftUnfinished());
    EXPECT_EQ(ContinuedLabel(), "Ding! Rings so far: 2");
}

// The exit's own handler loops in a C function, which no hook can stop: the game ends within a
// second anyway, with its log closed. The engine's own part is the wait before scripts are stopped
// and the wait for the script to give way; what the end takes besides is timed against an orderly
// end of the same game, as above.
TEST_F(QuitDuringExit, AnExitHandlerStuckInCEndsTheGameWithinASecond)
{
    const int64_t orderlyMs = TimeAnOrderlyEnd("Continued: ");
    ASSERT_GE(orderlyMs, 0) << Output();
    fs::remove_all(UserFolder());
    fs::create_directories(UserFolder());
    const int64_t limitMs =
        QuitLimitMs(orderlyMs, int64_t(Platform::kStopScriptsAfterMs + Platform::kEndStoppedAfterMs));

    ASSERT_NO_FATAL_FAILURE(GiveTheBellAnExitHandler("string.find(string.rep('a', 60), string.rep('a*', 60) .. 'b')"));
    ASSERT_NO_FATAL_FAILURE(StartAndRingTwice());
    const Clock::time_point quitAt = Clock::now();
    const int64_t logMs = QuitAndTimeTheLogsEnd();
    EXPECT_EQ(WaitForEnd(), 0) << Output();
    const int64_t endedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - quitAt).count();
    EXPECT_GE(logMs, 0);
    EXPECT_LT(endedMs, limitMs) << "an orderly end took " << orderlyMs << " ms\n" << Output();
    EXPECT_EQ(Output().find("[[EXIT]]"), std::string::npos) << "the handler cannot have come back\n" << Output();
}

} // namespace
} // namespace QOR
