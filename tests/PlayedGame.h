#pragma once

// A game played through the real executable: `qor` on a copy of a game's working folder, on an X
// server of the test's own, driven by real pointer events (xdotool through XTEST). The game's output
// is the evidence of each step; nothing waits for a fixed time. Include it after every other header:
// it includes Xlib, whose macros (None, Bool, Status) would rename what those declare.

#include "ChildLeakCheck.h"
#include "Foundation/Files/FileSystemTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "PrivateXServer.h"

#include <X11/extensions/Xdamage.h>

namespace QOR::TestPlay {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Generous bounds for a checked build on a loaded machine; a step that happens ends its wait at once.
constexpr auto kStepPatience = std::chrono::seconds(60);
constexpr auto kFramePatience = std::chrono::seconds(20);

// Runs a program with the arguments and waits for it; true when it exited with 0.
inline bool RunTool(const std::vector<std::string>& arguments, const std::string& display)
{
    const pid_t child = fork();
    if (child == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, 1);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What a played game looks like to the test: its window's title and its design size, which the
// renderer letterboxes into the window.
struct GameLooks {
    const char* title;
    double designWidth;
    double designHeight;
};

// An X server of the test's own on a display number it picks itself, so that no other test's window
// can take the clicks and no other test sees the pointer move.
class PrivateDisplay {
public:
    // Like the headless run: a screen wider than the game's design and no window manager, so the
    // window keeps the size the game asked for although the profile wants the whole screen. The
    // whole design must show in the window's real pixels, and clicks mapped from them must land.
    explicit PrivateDisplay(GameLooks looks) : looks_(looks), server_("1280x720x24")
    {
        if (!server_.Name().empty())
            display_ = XOpenDisplay(server_.Name().c_str());
        int error = 0;
        if (display_ != nullptr && !XDamageQueryExtension(display_, &damageEvent_, &error)) {
            XCloseDisplay(display_);
            display_ = nullptr;
        }
    }
    ~PrivateDisplay()
    {
        if (display_ != nullptr)
            XCloseDisplay(display_);
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    bool Usable() const { return display_ != nullptr; }
    const std::string& Name() const { return server_.Name(); }

    // Waits for the top-level window of the game and follows what is drawn into it.
    bool FindGameWindow()
    {
        damage_ = 0;
        window_ = 0;
        const auto end = Clock::now() + kStepPatience;
        while (window_ == 0 && Clock::now() < end) {
            window_ = TestX::FindTopLevelWindow(display_, looks_.title);
            if (window_ == 0)
                poll(nullptr, 0, 50);
        }
        if (window_ == 0)
            return false;
        damage_ = XDamageCreate(display_, window_, XDamageReportRawRectangles);
        XSync(display_, False);
        return true;
    }

    // Waits until the game has drawn `count` frames from now: each frame's picture reaches the window
    // as damage. A frame updates with the input pumped at the end of the frame before, so the third
    // picture drawn after an event is the first that surely follows an update that saw it.
    bool WaitForFrames(int count)
    {
        Drain();
        const auto end = Clock::now() + kFramePatience;
        int seen = 0;
        while (seen < count) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                // A report may come in several rectangles; the last one ends it.
                if (event.type == damageEvent_ + XDamageNotify &&
                    !reinterpret_cast<const XDamageNotifyEvent&>(event).more)
                    ++seen;
            }
            if (seen >= count)
                break;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0)
                return false;
            pollfd wait{ConnectionNumber(display_), POLLIN, 0};
            poll(&wait, 1, int(left));
        }
        return true;
    }

    // A click at a point of the game's design, as a player makes it: the pointer moves there, the
    // button goes down for whole frames and comes up again, each seen by the game before the next
    // (unless the caller wants none: a click that ends the game has no frames after its release).
    bool Click(double designX, double designY, bool framesAfterwards = true)
    {
        XWindowAttributes attributes;
        if (window_ == 0 || XGetWindowAttributes(display_, window_, &attributes) == 0)
            return false;
        const double scale = std::min(attributes.width / looks_.designWidth, attributes.height / looks_.designHeight);
        const int x = int(designX * scale + (attributes.width - looks_.designWidth * scale) / 2 + 0.5);
        const int y = int(designY * scale + (attributes.height - looks_.designHeight * scale) / 2 + 0.5);
        const std::string window = std::to_string(window_);
        return RunTool({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y)}, Name()) &&
               WaitForFrames(3) && RunTool({"xdotool", "mousedown", "1"}, Name()) && WaitForFrames(3) &&
               RunTool({"xdotool", "mouseup", "1"}, Name()) && (!framesAfterwards || WaitForFrames(3));
    }

private:
    void Drain()
    {
        XSync(display_, False);
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
        }
    }
    GameLooks looks_;
    TestX::PrivateXServer server_;
    Display* display_ = nullptr;
    int damageEvent_ = 0;
    Window window_ = 0;
    Damage damage_ = 0;
};

// A copy of a game's working folder with per-user folders of its own, and the game running in it.
class PlayedGame : public ::testing::Test {
protected:
    PlayedGame(GameLooks looks, std::string workingFolder) : display(looks), source_(std::move(workingFolder)) {}

    void SetUp() override
    {
        // Both come with scripts/install-deps.sh: a machine without them cannot pass this test.
        ASSERT_TRUE(display.Usable()) << "no private X server (Xvfb) with the damage extension could be started";
        ASSERT_TRUE(RunTool({"xdotool", "version"}, display.Name())) << "xdotool is not installed";
        folder = FileTests::MakeTestFolder();
        game = fs::path(folder) / "game";
        fs::copy(source_, game, fs::copy_options::recursive);
        for (const char* name : {"user", "run", "home"})
            fs::create_directories(fs::path(folder) / name);
        fs::permissions(fs::path(folder) / "run", fs::perms::owner_all, fs::perm_options::replace);
    }
    void TearDown() override
    {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        if (!folder.empty() && !HasFailure())
            fs::remove_all(folder);
    }

    // Starts the game; its output goes to a file of its own per run.
    void Start()
    {
        ++runs;
        searched = 0;
        output = fs::path(folder) / ("out" + std::to_string(runs) + ".txt");
        const std::string displayName = display.Name();
        const pid_t parent = getpid();
        child = fork();
        if (child != 0)
            return;
        // A test program that dies (a crash, the test runner's time limit) takes the game with it.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
            _exit(125);
        if (chdir(game.c_str()) != 0)
            _exit(126);
        setenv("DISPLAY", displayName.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (fs::path(folder) / "run").c_str(), 1);
        setenv("XDG_DATA_HOME", (fs::path(folder) / "user").c_str(), 1);
        setenv("HOME", (fs::path(folder) / "home").c_str(), 1);
        setenv("QOR_UNATTENDED", "1", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // The game's own options come from the test alone, never from the test program's environment.
        for (const char* name : {"qorroot", "verbose", "preview", "previewres", "forcedlang"})
            unsetenv(name);
        for (const auto& [name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        // Every run ends with the leak check: the game must free what it holds at an orderly end.
        TestSupport::CheckLeaksAtTheEnd();
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(out, 2);
        execl(QOR_EXECUTABLE, "qor", static_cast<char*>(nullptr));
        _exit(127);
    }

    std::string Output() const { return FileTests::ReadBytes(output); }

    // Waits for the line to appear after the last one waited for; false when the game ended or the
    // line did not come in time.
    bool Expect(const std::string& line) { return ExpectFrom(searched, line); }

    // The same from a position of the output of the caller's own, which moves past the line found:
    // lines whose order against the others depends on timers are looked for this way.
    bool ExpectFrom(size_t& from, const std::string& line)
    {
        const auto end = Clock::now() + kStepPatience;
        while (Clock::now() < end) {
            const std::string text = Output();
            const size_t at = text.find(line, from);
            if (at != std::string::npos) {
                from = at + line.size();
                return true;
            }
            int status = 0;
            if (child > 0 && waitpid(child, &status, WNOHANG) == child) {
                child = -1;
                const std::string last = Output();
                const size_t found = last.find(line, from);
                if (found != std::string::npos)
                    from = found + line.size();
                return found != std::string::npos;
            }
            poll(nullptr, 0, 50);
        }
        return false;
    }

    // One step of play: where to click, the lines that show it happened, in order, and lines that
    // come at their own time after the click (a timer's), in any order with the others.
    struct Step {
        const char* what;
        double x, y;
        std::vector<std::string> lines;
        std::vector<std::string> anyTime = {};
    };

    void Play(const std::vector<Step>& steps)
    {
        for (const Step& step : steps) {
            const size_t clicked = searched;
            ASSERT_TRUE(display.Click(step.x, step.y)) << step.what;
            for (const std::string& line : step.lines)
                ASSERT_TRUE(Expect(line)) << step.what << ": no " << line << "\n" << Output();
            for (const std::string& line : step.anyTime) {
                size_t from = clicked;
                ASSERT_TRUE(ExpectFrom(from, line)) << step.what << ": no " << line << "\n" << Output();
            }
        }
    }

    // The exit status of the game, waiting for it to end; -1 when it did not end in time.
    int WaitForEnd()
    {
        const auto end = Clock::now() + kStepPatience;
        int status = 0;
        while (Clock::now() < end) {
            if (waitpid(child, &status, WNOHANG) == child) {
                child = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            poll(nullptr, 0, 50);
        }
        return -1;
    }

    // Quits with SIGTERM; the milliseconds until the log is closed (it is renamed "log.xml" then),
    // or -1 when it is not within the patience.
    int64_t QuitAndTimeTheLogsEnd()
    {
        const fs::path log = game / "log.xml";
        fs::remove(log);
        const Clock::time_point quitAt = Clock::now();
        kill(child, SIGTERM);
        while (!fs::exists(log)) {
            if (Clock::now() - quitAt > kStepPatience)
                return -1;
            poll(nullptr, 0, 5);
        }
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - quitAt).count();
    }

    // What this machine takes, now, for an orderly end of the game: started, and quit with SIGTERM
    // once it has said `ready`, the milliseconds until its log is closed; -1 when it did not come to
    // its orderly end. The end's save and shutdown go at the machine's pace, which a loaded machine
    // running a sanitizer build stretches far past the engine's own delays.
    // With `framesFirst`, the quit waits for the window to show that many frames, as a test that
    // quits after some play does: a scene that becomes dirty in the first frames is then saved.
    int64_t TimeAnOrderlyEnd(const std::string& ready, int framesFirst = 0)
    {
        Start();
        if (!Expect(ready))
            return -1;
        if (framesFirst > 0 && !(display.FindGameWindow() && display.WaitForFrames(framesFirst)))
            return -1;
        const int64_t tookMs = QuitAndTimeTheLogsEnd();
        return WaitForEnd() == 0 ? tookMs : -1;
    }

    // The time a quit may take that the engine must end within a second, once it has waited
    // `engineWaitMs` of its own: a second, or on a machine so loaded that an orderly end takes
    // `orderlyMs`, twice that plus the engine's wait.
    static int64_t QuitLimitMs(int64_t orderlyMs, int64_t engineWaitMs)
    {
        return std::max<int64_t>(1000, 2 * orderlyMs + engineWaitMs);
    }

    // Quits the game with SIGTERM and expects its orderly end, without an error, within `limitMs`.
    void ExpectAnOrderlyQuitWithin(int64_t limitMs, int64_t orderlyMs)
    {
        const int64_t tookMs = QuitAndTimeTheLogsEnd();
        EXPECT_EQ(WaitForEnd(), 0) << Output();
        EXPECT_GE(tookMs, 0);
        EXPECT_LT(tookMs, limitMs) << "an orderly end took " << orderlyMs << " ms\n" << Output();
        EXPECT_NE(Output().find("[[EXIT]]"), std::string::npos) << "not the orderly end\n" << Output();
        EXPECT_EQ(Output().find("[[ERROR]]"), std::string::npos) << Output();
    }

    // Every file under the per-user folder whose name is `name`.
    std::vector<fs::path> UserFiles(const std::string& name) const
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(folder) / "user"))
            if (entry.path().filename() == name)
                found.push_back(entry.path());
        return found;
    }

    PrivateDisplay display;
    std::vector<std::pair<std::string, std::string>> environment; // set for the game besides the usual
    std::string folder;
    fs::path game;
    fs::path output;
    size_t searched = 0;
    pid_t child = -1;
    int runs = 0;

private:
    std::string source_;
};

} // namespace QOR::TestPlay
