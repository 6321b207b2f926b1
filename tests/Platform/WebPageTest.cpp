/*
 * Tests that the web-page opener lets out only well-formed http and https addresses, unchanged,
 * and that spawned programs get their arguments as separate words and are collected when they end.
 * The fixture installs RecordLaunch as the launcher before each test and removes it afterwards, so
 * a test controls the launch result through launchSucceeds and reads what went out from launched.
 * Both globals are reset in SetUp, so one test's records never reach the next.
 */
#include "Platform/ChildProcess.h"
#include "Platform/WebPage.h"

#include "Foundation/Files/FileSystemTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace QOR::Platform {
namespace {

// Every address handed to the launcher, in call order.
std::vector<std::string> launched;
// The launcher's answer; false makes OpenWebPage report Failed.
bool launchSucceeds = true;

bool RecordLaunch(const std::string& address)
{
    launched.push_back(address);
    return launchSucceeds;
}

class WebPageTest : public testing::Test {
protected:
    // The state is reset before the launcher is installed, so no call can record into leftovers
    // from an earlier test.
    void SetUp() override
    {
        launched.clear();
        launchSucceeds = true;
        SetWebPageLauncher(&RecordLaunch);
    }
    void TearDown() override { SetWebPageLauncher(nullptr); }
};

TEST_F(WebPageTest, OnlyWellFormedHttpAndHttpsAddressesGoOut)
{
    const std::string accepted[] = {
        "http://example.com",
        "https://example.com/",
        "HTTPS://Example.com/store/app?id=12&lang=pt-BR#reviews",
        "https://user@host.example:8080/path;x=1",
        "http://[::1]/",
        "https://example.com/a%20b/%C3%A9",
        "https://example.com/$&'()*+,;=!~",
    };
    for (const std::string& address : accepted) {
        EXPECT_TRUE(IsOpenableWebAddress(address)) << address;
        // Cleared for each address, so a size of 1 shows exactly one launch for this address
        // alone.
        launched.clear();
        EXPECT_EQ(OpenWebPage(address), WebPageResult::Opened) << address;
        ASSERT_EQ(launched.size(), 1u) << address;
        EXPECT_EQ(launched[0], address) << "the address goes out unchanged";
    }

    const std::string refused[] = {
        "",
        "example.com",
        "file:///etc/passwd",
        "ftp://example.com/",
        "javascript:alert(1)",
        "mailto:someone@example.com",
        "steam://run/123",
        "-http://example.com",
        "http:/example.com",
        "http://",
        "https://?q=1",
        "https:///path",
        "http://user@/",
        "http://:80/",
        "http://example.com/a b",
        "http://example.com/\n--help",
        "http://example.com/\t",
        "http://example.com/`id`",
        "http://example.com/\"quoted\"",
        "http://example.com/<script>",
        "http://example.com/a\\b",
        "http://example.com/%zz",
        "http://example.com/%2",
        "http://example.com/\x7f",
        "http://h\xc3\xa9st.example/",
        std::string("http://example.com/\0x", 21),
        "https://example.com/" + std::string(8192, 'a'),
    };
    // Cleared once, so the check after the loop covers every refused address together.
    launched.clear();
    for (const std::string& address : refused) {
        EXPECT_FALSE(IsOpenableWebAddress(address)) << address;
        EXPECT_EQ(OpenWebPage(address), WebPageResult::Refused) << address;
    }
    EXPECT_TRUE(launched.empty()) << "a refused address never reaches the opener";
}

TEST_F(WebPageTest, OpenerThatCannotStartIsAFailureAndUnattendedRunsStartNothing)
{
    launchSucceeds = false;
    EXPECT_EQ(OpenWebPage("https://example.com/"), WebPageResult::Failed);

    // The variable is saved so that the environment is left as it was found, whether it was set or
    // not.
    const char* old = std::getenv("QOR_UNATTENDED");
    const std::string saved = old != nullptr ? old : "";
    setenv("QOR_UNATTENDED", "1", 1);
    // With no launcher and unattended runs on, a good address is expected to be Skipped, while a
    // bad one is still Refused.
    SetWebPageLauncher(nullptr);
    EXPECT_EQ(OpenWebPage("https://example.com/"), WebPageResult::Skipped);
    EXPECT_EQ(OpenWebPage("file:///etc/passwd"), WebPageResult::Refused);
    if (old != nullptr)
        setenv("QOR_UNATTENDED", saved.c_str(), 1);
    else
        unsetenv("QOR_UNATTENDED");
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ChildProcess, ArgumentsReachTheProgramAsWordsWithoutAShell)
{
    const std::string folder = QOR::FileTests::MakeTestFolder();
    const std::string program = folder + "/print-arguments";
    const std::string output = folder + "/arguments.txt";
    // The script takes its first argument as the output path and writes each remaining one in
    // brackets on a line of its own, so an empty argument shows as [].
    QOR::FileTests::WriteBytes(program, "#!/bin/sh\nout=\"$1\"; shift\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$out\"\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);

    // Each argument carries shell syntax: a shell would run the touch, split at the semicolon or
    // expand the star, and the expected output would differ.
    const std::vector<std::string> arguments = {
        output, "two words", "$(touch " + folder + "/pwned)", "a;b", "*", "'quoted'", "",
    };
    const int child = SpawnProgram(program, arguments);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadText(output),
              "[two words]\n[$(touch " + folder + "/pwned)]\n[a;b]\n[*]\n['quoted']\n[]\n");
    EXPECT_FALSE(std::filesystem::exists(folder + "/pwned"));

    // A missing path, a name not found on the search path and an empty name are each expected to
    // give -1.
    EXPECT_EQ(SpawnProgram(folder + "/no-such-program", {}), -1);
    EXPECT_EQ(SpawnProgram("qor-no-such-program-in-path", {}), -1);
    EXPECT_EQ(SpawnProgram("", {}), -1);
}

TEST(ChildProcess, EndedProgramsAreCollected)
{
    const int child = SpawnProgram("true", {});
    ASSERT_GT(child, 0);
    // Wait for its end without collecting it, so that the collection is left to the engine.
    siginfo_t info {};
    // WNOWAIT leaves the ended child waitable, so only ReapEndedPrograms can collect it.
    ASSERT_EQ(waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT), 0);
    ReapEndedPrograms();
    errno = 0;
    // ECHILD here means the child was already collected, not still a zombie.
    EXPECT_EQ(waitpid(child, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD) << "no zombie is left behind";
}

} // namespace
} // namespace QOR::Platform
