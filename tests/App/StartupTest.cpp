// Starts the game executable as a child process against a tiny game written by the test, on an X
// server of the test's own, so that windows and focus changes never meet another test's.
#include "ChildLeakCheck.h"
#include "Foundation/Files/FileSystemTestSupport.h"
#include "Foundation/Renderer/RendererTestSupport.h"
#include "Platform/SingleInstanceLock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

// Last: Xlib's macros (None, Bool, Status) would rename what the headers above declare.
#include "PrivateXServer.h"

#include <X11/Xutil.h>

namespace fs = std::filesystem;

namespace QOR {
namespace {

using FileTests::ReadBytes;

constexpr const char* kTitle = "Tiny Startup Game";
// Start-up under the sanitizers and a software GL driver on a loaded machine is slow; these bound a
// wait for something that does happen, they do not pace the test.
constexpr auto kPatience = std::chrono::seconds(120);

void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

bool WritePicture(const fs::path& path, int width, int height, uint8_t grey)
{
    fs::create_directories(path.parent_path());
    return RendererTest::WritePng(path, width, height, 4, std::vector<uint8_t>(size_t(width) * size_t(height) * 4, grey));
}

// An X server of the test's own, and one connection to it.
class PrivateDisplay {
public:
    PrivateDisplay() : server_("1600x1200x24", false) {}
    ~PrivateDisplay()
    {
        if (display_ != nullptr)
            XCloseDisplay(display_);
    }
    const std::string& Name() const { return server_.Name(); }
    Display* Connection()
    {
        if (display_ == nullptr && !Name().empty())
            display_ = XOpenDisplay(Name().c_str());
        return display_;
    }
    // The top-level window of that title, or 0.
    Window FindWindow(const char* title) { return TestX::FindTopLevelWindow(Connection(), title); }

private:
    TestX::PrivateXServer server_;
    Display* display_ = nullptr;
};

// A folder holding the working folder of a tiny game: "data/" with its scripts and pictures, and the
// data root "tinygame/" with its game file.
class TinyGame {
public:
    TinyGame()
    {
        const char* tmp = std::getenv("QOR_TEST_TMP");
        static int counter = 0;
        folder_ = fs::path(tmp ? tmp : fs::temp_directory_path().c_str()) /
            ("startup-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "run");
        fs::permissions(folder_ / "run", fs::perms::owner_all, fs::perm_options::replace);
        WriteFile(folder_ / "data/config.lua",
            "Config = {\n"
            "  cvPublisherName = \"QOR Tests\",\n"
            "  cvGameName = \"" + std::string(kTitle) + "\",\n"
            "  cvShortGameName = \"TinyGame\",\n"
            "  cvSceneMemoryLimit = 123456789,\n"
            "}\n");
        WriteFile(folder_ / "data/global.lua",
            "Config = {}\n"
            "Scriptable = {} Scene = {} Object = {} Game = {} TaskList = {} Achievement = {}\n"
            "function CreateMeta(host) end\n");
        WriteFile(folder_ / "data/socials.lua", "SocialModules = { Win32 = {} }\n");
        WritePicture(folder_ / "data/loading.png", 64, 64, 0x80);
        WritePicture(folder_ / "data/white.jpg", 8, 8, 0xFF);
        WritePicture(folder_ / "data/ps_bg.png", 400, 300, 0x40);
        for (int button = 0; button < 3; ++button)
            for (int state = 0; state < 2; ++state)
                WritePicture(folder_ / ("data/ps_button" + std::to_string(button) + std::to_string(state) + ".png"),
                    200, 50, uint8_t(0x60 + 0x40 * state));
        WriteGame("tinygame");
    }
    // The smallest game that loads: the root record, its named sounds (none), a script with the
    // function the engine calls, and the translation table of English.
    void WriteGame(const std::string& root, const char* extension = "xml")
    {
        WriteFile(folder_ / root / (std::string("game.") + extension), "<game><Active>true</></>");
        WriteFile(folder_ / root / "sounds.xml",
            "<sounds><Sounds type=\"eastl::vector&lt;SoundDescriptor&gt;\"><elements count=\"0\"></></></>");
        WriteFile(folder_ / root / "script/init.lua", "function InitializeGame() end\n");
        WriteFile(folder_ / root / "translations/en.csv", "");
    }
    ~TinyGame()
    {
        if (!HasFailure())
            fs::remove_all(folder_);
    }
    static bool HasFailure() { return ::testing::Test::HasFailure(); }

    const fs::path& Folder() const { return folder_; }
    std::string Out() const { return ReadBytes(folder_ / "out.txt"); }
    std::string Err() const { return ReadBytes(folder_ / "err.txt"); }
    std::vector<std::string> LogFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_))
            if (entry.path().filename().string().rfind("log", 0) == 0)
                names.push_back(entry.path().filename().string());
        return names;
    }

    // Starts the game in the folder, with its own per-user folders, lock and display.
    pid_t Start(const std::string& display, const std::vector<std::pair<std::string, std::string>>& options = {})
    {
        // The output of an earlier run must not answer for this one.
        fs::remove(folder_ / "out.txt");
        fs::remove(folder_ / "err.txt");
        const pid_t child = fork();
        if (child != 0)
            return child;
        if (chdir(folder_.c_str()) != 0)
            _exit(126);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (folder_ / "run").c_str(), 1);
        setenv("XDG_DATA_HOME", (folder_ / "user").c_str(), 1);
        setenv("HOME", (folder_ / "home").c_str(), 1);
        setenv("QOR_UNATTENDED", "1", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Every run ends with the leak check: the game must free what it holds at an orderly end.
        TestSupport::CheckLeaksAtTheEnd();
        for (const char* name : {"qorroot", "verbose", "preview", "previewres", "forcedlang"})
            unsetenv(name);
        for (const auto& [name, value] : options)
            setenv(name.c_str(), value.c_str(), 1);
        const int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        execl(QOR_EXECUTABLE, "qor", static_cast<char*>(nullptr));
        _exit(127);
    }

    // Waits until standard output holds the text; false when the game ended or never wrote it.
    bool WaitForOutput(pid_t child, const std::string& text)
    {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < end) {
            if (Out().find(text) != std::string::npos)
                return true;
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                ended_ = status;
                return Out().find(text) != std::string::npos;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // The exit code, or 128 + the signal that ended it; -1 when it did not end in time.
    int WaitForEnd(pid_t child)
    {
        int status = ended_;
        if (status < 0) {
            const auto end = std::chrono::steady_clock::now() + kPatience;
            while (waitpid(child, &status, WNOHANG) != child) {
                if (std::chrono::steady_clock::now() > end) {
                    kill(child, SIGKILL);
                    waitpid(child, &status, 0);
                    return -1;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        ended_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    fs::path folder_;
    int ended_ = -1;
};

// The lines of the output in the order given, each after the one before.
::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& lines)
{
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = text.find(line, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "`" << line << "` not found in order in:\n" << text;
        at = found + line.size();
    }
    return ::testing::AssertionSuccess();
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (display.Name().empty())
            GTEST_SKIP() << "no private X server (Xvfb) could be started";
    }
    PrivateDisplay display;
    TinyGame game;
};

TEST_F(Startup, StartsInOrderAndEndsCleanlyOnTheSignalsOfTheSystem)
{
    // An orderly end frees what the game holds: under the address sanitizer a leak ends the run with
    // another code than 0.
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        const pid_t child = game.Start(display.Name());
        ASSERT_TRUE(game.WaitForOutput(child, "Language: en")) << game.Out() << game.Err();
        kill(child, signal);
        EXPECT_EQ(game.WaitForEnd(child), 0) << game.Out() << game.Err();
        const std::string out = game.Out();
        EXPECT_TRUE(InOrder(out, {"Scene memory limit: 123456789 bytes\n", "Data root: {./tinygame/}\n",
            "Language: en\n", "[[EXIT]]\n"}));
        // The log was closed under its final name, with the same records.
        EXPECT_EQ(game.LogFiles(), std::vector<std::string>{"log.xml"});
        const std::string log = ReadBytes(game.Folder() / "log.xml");
        EXPECT_TRUE(InOrder(log, {"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<log>\n",
            "<log>Scene memory limit: 123456789 bytes\n</log>", "<log>Data root: {./tinygame/}\n</log>",
            "<log>Language: en\n</log>", "</log>\n"}));
        fs::remove(game.Folder() / "log.xml");
    }
}

TEST_F(Startup, ASecondInstanceIsRefusedBeforeAnythingStarts)
{
    setenv("XDG_RUNTIME_DIR", (game.Folder() / "run").c_str(), 1);
    Platform::SingleInstanceLock first;
    ASSERT_EQ(first.Acquire("Global\\QORSingleAppInstanceMutex"), Platform::SingleInstanceLock::Result::Acquired);
    const pid_t child = game.Start(display.Name());
    EXPECT_EQ(game.WaitForEnd(child), 0);
    EXPECT_NE(game.Err().find("An instance of this game is already running!"), std::string::npos) << game.Err();
    EXPECT_TRUE(game.LogFiles().empty());
    EXPECT_EQ(game.Out(), "");
}

TEST_F(Startup, EnvironmentOptionsChooseTheRootTheLanguageAndTheWindow)
{
    game.WriteGame("other");
    WriteFile(game.Folder() / "other/translations/de.csv", "");
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> options;
        std::vector<std::string> lines;
        int width;
        int height;
    };
    const Case cases[] = {
        // Outside preview the window takes the largest usual size below the 1600 x 1200 desktop.
        {"defaults", {}, {"Data root: {./tinygame/}\n", "Language: en\n"}, 1280, 1024},
        {"another game and language", {{"qorroot", "other"}, {"forcedlang", "de"}},
            {"Data root: {other/}\n", "Language: de\n"}, 1280, 1024},
        {"a language that is no code", {{"forcedlang", "../../etc"}},
            {"The forced language `../../etc` is not a language code", "Language: en\n"}, 1280, 1024},
        {"a preview size outside preview mode", {{"previewres", "1024;768"}}, {"Language: en\n"}, 1280, 1024},
        {"the preview size", {{"preview", "true"}, {"previewres", "1024;768"}}, {"Language: en\n"}, 1024, 768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.what == std::string("the preview size"))
            game.WriteGame("tinygame", "preview");
        const pid_t child = game.Start(display.Name(), c.options);
        EXPECT_TRUE(game.WaitForOutput(child, "Language:")) << game.Out() << game.Err();
        EXPECT_TRUE(InOrder(game.Out(), c.lines));
        const Window window = display.FindWindow(kTitle);
        XWindowAttributes attributes{};
        EXPECT_NE(window, 0u);
        if (window != 0 && XGetWindowAttributes(display.Connection(), window, &attributes) != 0) {
            EXPECT_EQ(attributes.width, c.width);
            EXPECT_EQ(attributes.height, c.height);
        }
        kill(child, SIGTERM);
        EXPECT_EQ(game.WaitForEnd(child), 0) << game.Out() << game.Err();
        fs::remove(game.Folder() / "log.xml");
    }
}

TEST_F(Startup, WithoutAGameTheFatalReportSaysWhereItLooked)
{
    fs::remove(game.Folder() / "tinygame/game.xml");
    const pid_t child = game.Start(display.Name());
    EXPECT_EQ(game.WaitForEnd(child), 3) << game.Out() << game.Err();
    EXPECT_TRUE(InOrder(game.Out(), {"[[ERROR]]\n", "No game was found: \"./tinygame/game.xml\" does not exist",
        "\"qorroot\"", "[[END ERROR]]\n", "[[EXIT]]\n"}));
}

// Without "data/global.lua" the game used to stop on "attempt to call a nil value"; every missing file
// of the working folder is now named with what it is for, before anything starts.
TEST_F(Startup, AFolderLackingTheGamesDataFilesIsToldWhatEachIsFor)
{
    fs::remove(game.Folder() / "data/global.lua");
    fs::remove(game.Folder() / "data/ps_button10.png");
    const pid_t child = game.Start(display.Name());
    EXPECT_EQ(game.WaitForEnd(child), 3) << game.Out() << game.Err();
    const std::string out = game.Out();
    EXPECT_TRUE(InOrder(out, {"[[ERROR]]\n", "these files:\n", "  data/global.lua: ", "CreateMeta",
        "  data/ps_button10.png: the pause overlay's options button, normal\n", "Run qor from the folder",
        "[[END ERROR]]\n", "[[EXIT]]\n"}));
    EXPECT_EQ(out.find("attempt to call a nil value"), std::string::npos) << out;
    // Nothing had started: no log was opened.
    EXPECT_TRUE(game.LogFiles().empty());
}

TEST_F(Startup, LosingTheFocusPausesAndAQuitWhilePausedResumesFirst)
{
    const pid_t child = game.Start(display.Name());
    ASSERT_TRUE(game.WaitForOutput(child, "Language: en")) << game.Out() << game.Err();
    Display* x = display.Connection();
    ASSERT_NE(x, nullptr);
    Window window = 0;
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while ((window = display.FindWindow(kTitle)) == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_NE(window, 0u);
    // A window of the test's own takes the focus away. SDL reports a focus change only once the new
    // state has lasted a moment, so the focus goes back and forth until the game says it paused.
    Window other = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(x, other);
    XSync(x, False);
    bool paused = false;
    while (!paused && std::chrono::steady_clock::now() < end) {
        XSetInputFocus(x, window, RevertToNone, CurrentTime);
        XSync(x, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        XSetInputFocus(x, other, RevertToNone, CurrentTime);
        XSync(x, False);
        for (int i = 0; i < 40 && !paused; ++i) {
            paused = game.Out().find("Paused\n") != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ASSERT_TRUE(paused) << game.Out() << game.Err();
    kill(child, SIGTERM);
    EXPECT_EQ(game.WaitForEnd(child), 0) << game.Out() << game.Err();
    EXPECT_TRUE(InOrder(game.Out(), {"Language: en\n", "Paused\n", "Resumed\n", "[[EXIT]]\n"}));
    XDestroyWindow(x, other);
}

} // namespace
} // namespace QOR
