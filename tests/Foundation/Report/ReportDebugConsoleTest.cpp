/*
 * Checks the debug console, which takes commands from a shared-memory block. The block's first
 * four bytes hold a little-endian sequence number and the rest hold the command text. The fixture
 * plays the tool on the other side: it opens its own writer on the block under a name unique to
 * each test and process, and writes the text before the number. The tests check that only a
 * changed number yields a command, and that a number found at open is taken as already seen. They
 * also check that Poll hands real commands to the runner, and that a closed or unopenable console
 * yields nothing.
 */
#include "Foundation/Report/DebugConsole.h"
#include "Platform/SharedMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace QOR {
namespace {

// The runner is a lambda without captures, so every command it is handed is kept in this global
// list.
std::vector<std::string> commandsRun;

// Plays the external tool: writes a command, then changes the sequence number.
class DebugConsoleTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Adding the test name and process id keeps parallel tests and runs on separate blocks.
        // Unlinking first drops any block left by a crashed run, so the console starts from a new,
        // zero-filled block.
        name_ = "/qor-test-console-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) +
            "-" + std::to_string(getpid());
        Platform::SharedMemory::Unlink(name_);
        SetDebugConsoleBlockName(name_);
        commandsRun.clear();
        SetDebugConsoleCommandRunner([](const char* source) { commandsRun.emplace_back(source); });
    }

    void TearDown() override
    {
        CloseDebugConsole();
        // Clearing the runner and setting an empty name restores the defaults for the next test.
        // The test that checks the default name relies on the empty name.
        SetDebugConsoleCommandRunner(nullptr);
        SetDebugConsoleBlockName("");
        writer_.Close();
        Platform::SharedMemory::Unlink(name_);
    }

    void Send(uint32_t sequence, const std::string& command)
    {
        if (!writer_.IsOpen()) {
            // The writer creates the block on the first Send. That is how the test that sends
            // before opening leaves a command in place before OpenDebugConsole.
            ASSERT_TRUE(writer_.Open(name_, kDebugConsoleBlockSize));
        }
        uint8_t* block = writer_.Data();
        // Clearing the whole text area keeps a short command from ending in the tail of a longer
        // earlier one. The copy is cut at the block size minus the four number bytes, so a long
        // text ends with no zero byte.
        std::memset(block + 4, 0, kDebugConsoleBlockSize - 4);
        std::memcpy(block + 4, command.data(), std::min(command.size(), kDebugConsoleBlockSize - 4));
        // The number is split lowest byte first: 0x01020304 is stored as 04 03 02 01.
        const uint8_t bytes[4] = {static_cast<uint8_t>(sequence), static_cast<uint8_t>(sequence >> 8),
            static_cast<uint8_t>(sequence >> 16), static_cast<uint8_t>(sequence >> 24)};
        // The number is written last, after the text it announces.
        std::memcpy(block, bytes, 4);
    }

    std::string name_;
    Platform::SharedMemory writer_;
};

TEST_F(DebugConsoleTest, ChangedSequenceNumberReadsTheCommandOnce)
{
    OpenDebugConsole();
    EXPECT_EQ(ReadDebugConsoleCommand(), "") << "a new block is zero-filled";
    Send(1, "Game.Save()");
    EXPECT_EQ(ReadDebugConsoleCommand(), "Game.Save()");
    EXPECT_EQ(ReadDebugConsoleCommand(), "");
    Send(1, "print('same number')");
    // The number is still 1, so the new text is not read.
    EXPECT_EQ(ReadDebugConsoleCommand(), "") << "the number, not the text, says a command is new";
    Send(0x01020304, "second");
    EXPECT_EQ(ReadDebugConsoleCommand(), "second");
    // 0 differs from the previous 0x01020304, so it counts as new. A change is what matters, not
    // an increase.
    Send(0, "back to zero");
    EXPECT_EQ(ReadDebugConsoleCommand(), "back to zero");
}

TEST_F(DebugConsoleTest, PollRunsOnlyRealCommands)
{
    OpenDebugConsole();
    struct Step {
        uint32_t sequence;
        const char* command;
    };
    // The sequence covers several cases. An empty command is not run, and neither is one whose
    // first character is '@', including a lone "@". A repeated number 3 runs once. " @kept()" runs
    // because '@' is not its first character. Each step polls twice to show that the second poll
    // runs nothing.
    const Step steps[] = {{1, ""}, {2, "@ignored()"}, {3, "x = 1"}, {3, "x = 1"}, {4, " @kept()"}, {5, "@"}};
    for (const Step& step : steps) {
        Send(step.sequence, step.command);
        PollDebugConsole();
        PollDebugConsole();
    }
    EXPECT_EQ(commandsRun, (std::vector<std::string>{"x = 1", " @kept()"}));
}

TEST_F(DebugConsoleTest, CommandLeftByAnEarlierRunDoesNotRunAgain)
{
    // Number 41 is in the block before the console opens. Opening takes it as seen, and only 42
    // runs.
    Send(41, "Game.Quit()");
    OpenDebugConsole();
    PollDebugConsole();
    EXPECT_TRUE(commandsRun.empty());
    Send(42, "Game.Quit()");
    PollDebugConsole();
    EXPECT_EQ(commandsRun, std::vector<std::string>{"Game.Quit()"});
}

TEST_F(DebugConsoleTest, CommandWithoutEndIsCutAtTheBlockEnd)
{
    OpenDebugConsole();
    // A text as long as the block fills all room after the number with no end byte, so the read is
    // cut to blockSize - 4 characters. The second text is one shorter than the room and ends at
    // the zero byte after it.
    Send(1, std::string(kDebugConsoleBlockSize, 'a'));
    EXPECT_EQ(ReadDebugConsoleCommand(), std::string(kDebugConsoleBlockSize - 4, 'a'));
    Send(2, std::string(kDebugConsoleBlockSize - 5, 'b'));
    EXPECT_EQ(ReadDebugConsoleCommand(), std::string(kDebugConsoleBlockSize - 5, 'b'));
}

TEST_F(DebugConsoleTest, ClosedOrUnopenableConsoleReadsNothing)
{
    OpenDebugConsole();
    CloseDebugConsole();
    Send(1, "after close");
    EXPECT_EQ(ReadDebugConsoleCommand(), "");
    PollDebugConsole();

    // The console cannot be opened under this name, so reads are empty and Poll runs nothing.
    SetDebugConsoleBlockName("/no/such/folder");
    OpenDebugConsole();
    EXPECT_EQ(ReadDebugConsoleCommand(), "");
    PollDebugConsole();
    EXPECT_TRUE(commandsRun.empty());
}

TEST_F(DebugConsoleTest, WithoutARunnerCommandsAreReadAndDropped)
{
    // With no runner, Poll still takes the command, so a later read finds nothing new.
    SetDebugConsoleCommandRunner(nullptr);
    OpenDebugConsole();
    Send(1, "x = 1");
    PollDebugConsole();
    EXPECT_EQ(ReadDebugConsoleCommand(), "") << "the command was taken";
}

TEST(DebugConsoleName, IsPerUserByDefault)
{
    SetDebugConsoleBlockName("");
    // The default name ends in the user id, so two users on one machine use separate blocks.
    EXPECT_EQ(DebugConsoleBlockName(), "/QORDebugConsoleSendFile-" + std::to_string(getuid()));
}

} // namespace
} // namespace QOR
