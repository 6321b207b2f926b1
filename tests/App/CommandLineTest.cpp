// The game executable's command line: "--help" and "--version" answer, anything else is refused with
// the usage and exit code 2, and no argument starts the game. The answers come before anything of
// the game starts, so they need no display and leave no log.
#include "App/CommandLine.h"
#include "Foundation/Files/FileSystemTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace QOR {
namespace {

namespace fs = std::filesystem;

TEST(CommandLine, OnlyHelpAndVersionAreUnderstoodAndOnlyAlone)
{
    const struct {
        std::vector<const char*> arguments;
        CommandLineAction action;
    } cases[] = {
        {{"qor"}, CommandLineAction::Run},
        {{"qor", "--help"}, CommandLineAction::Help},
        {{"qor", "--version"}, CommandLineAction::Version},
        {{"qor", "-h"}, CommandLineAction::Refuse},
        {{"qor", "--HELP"}, CommandLineAction::Refuse},
        {{"qor", "help"}, CommandLineAction::Refuse},
        {{"qor", ""}, CommandLineAction::Refuse},
        // An environment option given as an argument is a mistake worth saying so.
        {{"qor", "qorroot=mygame/"}, CommandLineAction::Refuse},
        {{"qor", "--help", "--version"}, CommandLineAction::Refuse},
        {{"qor", "--version", "extra"}, CommandLineAction::Refuse},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv = c.arguments;
        argv.push_back(nullptr);
        EXPECT_EQ(ReadCommandLine(int(c.arguments.size()), argv.data()), c.action) << testing::PrintToString(c.arguments);
    }
    // A system that starts the program without even its name runs the game.
    EXPECT_EQ(ReadCommandLine(0, nullptr), CommandLineAction::Run);
}

// The executable run with arguments, in a folder of its own: exit code, standard output, standard
// error, and the names in the folder afterwards.
struct Answer {
    int code = -1;
    std::string out;
    std::string err;
    std::vector<std::string> leftBehind;
};

Answer RunQor(const std::vector<std::string>& arguments)
{
    const std::string folder = FileTests::MakeTestFolder();
    const std::string out = folder + "/../" + fs::path(folder).filename().string() + ".out";
    const std::string err = folder + "/../" + fs::path(folder).filename().string() + ".err";
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        // No display: an answer must come before anything would need one.
        unsetenv("DISPLAY");
        const int outFile = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errFile = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(outFile, 1);
        dup2(errFile, 2);
        std::vector<char*> argv{const_cast<char*>("qor")};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(QOR_EXECUTABLE, argv.data());
        _exit(127);
    }
    Answer answer;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        answer.code = WEXITSTATUS(status);
    answer.out = FileTests::ReadBytes(out);
    answer.err = FileTests::ReadBytes(err);
    for (const auto& entry : fs::directory_iterator(folder))
        answer.leftBehind.push_back(entry.path().filename().string());
    fs::remove(out);
    fs::remove(err);
    fs::remove_all(folder);
    return answer;
}

TEST(CommandLine, TheExecutableAnswersAndRefusesBeforeAnythingStarts)
{
    const Answer help = RunQor({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: qor [--help | --version]\n")) << help.out;
    // The usage lists the environment options, by which a game is pointed at.
    for (const char* option : {"qorroot=", "forcedlang=", "preview=true", "previewres=", "verbose=true",
             "QOR_UNATTENDED=1", "-DQOR_DEBUG_TRACE=ON"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option << "\n" << help.out;
    EXPECT_EQ(help.err, "");

    const Answer version = RunQor({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, VersionText() + "\n");
    EXPECT_TRUE(version.out.starts_with("qor ")) << version.out;
    EXPECT_EQ(version.err, "");

    const struct {
        std::vector<std::string> arguments;
        const char* complaint;
    } refused[] = {
        {{"--bogus"}, "qor: unknown argument `--bogus`\n\nUsage: qor"},
        {{"verbose=true"}, "qor: unknown argument `verbose=true`\n\nUsage: qor"},
        {{"--help", "--help"}, "qor: one argument at a time, not 2\n\nUsage: qor"},
        {{"--version", "x"}, "qor: unknown argument `x`\n\nUsage: qor"},
    };
    for (const auto& c : refused) {
        const Answer answer = RunQor(c.arguments);
        EXPECT_EQ(answer.code, 2) << testing::PrintToString(c.arguments);
        EXPECT_TRUE(answer.err.starts_with(c.complaint)) << answer.err;
        EXPECT_EQ(answer.out, "");
        // Nothing started: no log, no lock, no folder.
        EXPECT_TRUE(answer.leftBehind.empty()) << testing::PrintToString(answer.leftBehind);
    }
    EXPECT_TRUE(help.leftBehind.empty() && version.leftBehind.empty());
}

} // namespace
} // namespace QOR
