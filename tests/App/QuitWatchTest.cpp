// A quit request ends the game within a second, with its log closed, when the main thread is stuck:
// in a loop, in a loop inside pcall, in a C function that does not come back, in a box nobody
// answers. But it lets a save, a load or the exit that goes on finish, however long it takes. Each
// case runs the engine's start of the watch and what the main thread is busy with in a child
// process, and asks it to quit the way the player or the system would.
#include "App/Application.h"
#include "Foundation/Lua/LuaHost.h"
#include "Foundation/Lua/LuaScriptWatch.h"
#include "Foundation/Report/Report.h"
#include "Platform/MessageBox.h"
#include "Platform/QuitWatch.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
bool inStuckGameChild = false;
}

// The forked child's leaks are the test program's, not the game's; and LeakSanitizer's scan at exit
// stops every thread, the quit watch's too, so its time would be counted as the game's exit.
extern "C" int __lsan_is_turned_off()
{
    return inStuckGameChild ? 1 : 0;
}

namespace QOR {
namespace {

using Platform::MainThreadActivity;
using Platform::MainThreadWork;

enum class Quit { Terminate, Interrupt, CloseWindow };

constexpr const char* kFinished = "finished";

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What the runtime adds to the end of a process once the game is done, which no constant of the
// game's bounds: the kernel's teardown of the process (a sanitizer's holds terabytes of reserved
// shadow memory), allowed kProcessTeardownMs; and ThreadSanitizer's sleep at the end of a process
// that has threads besides the main one, its flag atexit_sleep_ms (1000 unless TSAN_OPTIONS says
// otherwise), which it takes in exit and again in the _exit of a watch that ends an exit taking
// longer than kEndProcessAfterMs, as that sleep does.
constexpr int64_t kProcessTeardownMs = 250;

int64_t RuntimeEndMs()
{
#if defined(__SANITIZE_THREAD__)
#define QOR_TEST_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QOR_TEST_THREAD_SANITIZER 1
#endif
#endif
#ifdef QOR_TEST_THREAD_SANITIZER
    int64_t sleepMs = 1000;
    if (const char* options = std::getenv("TSAN_OPTIONS")) {
        const std::string text = options;
        const std::string flag = "atexit_sleep_ms=";
        if (const size_t at = text.rfind(flag); at != std::string::npos)
            sleepMs = std::atoll(text.c_str() + at + flag.size());
    }
    return kProcessTeardownMs + 2 * sleepMs;
#else
    return kProcessTeardownMs;
#endif
}

void Sleep(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void RunScript(const char* script)
{
    lua_State* state = MainLuaHost().State();
    if (luaL_loadstring(state, script) == LUA_OK)
        MainLuaHost().ProtectedCall(0);
}

// The work a child's main thread does, as the engine marks it; one that finishes writes kFinished.
void Finish()
{
    std::ofstream(kFinished) << "yes";
}

void LoopInLua()
{
    RunScript("while true do end");
}

void LoopInsidePcall()
{
    RunScript("while true do pcall(function() while true do end end) end");
}

void LoopInC()
{
    RunScript("string.find(string.rep('a', 60), string.rep('a*', 60) .. 'b')");
}

// A slow disk: the save's files take long to reach it.
void SlowSave()
{
    const MainThreadActivity saving(MainThreadWork::Saving);
    Sleep(1500);
    Finish();
}

// A large scene: its steps come one after another.
void SlowLoad()
{
    const MainThreadActivity loading(MainThreadWork::Progress);
    for (int step = 0; step < 15; ++step) {
        Sleep(100);
        Platform::NoteProgress();
    }
    Finish();
}

// Scripts run inside a save (the exit's handlers, say): a loop is stopped and the save goes on.
void LoopInLuaInsideASave()
{
    const MainThreadActivity saving(MainThreadWork::Saving);
    LoopInLua();
    Finish();
}

void LoopInCInsideASave()
{
    const MainThreadActivity saving(MainThreadWork::Saving);
    LoopInC();
    Finish();
}

int NeverAnswer(const char*, const char*, int, int)
{
    for (;;)
        Sleep(1000);
}

// A report's box holds the log while it waits for the player.
void WarningNobodyAnswers()
{
    Platform::SetMessageBoxAnswerHook(NeverAnswer);
    ReportWarning("A warning nobody answers");
}

void ErrorNobodyAnswers()
{
    Platform::SetMessageBoxAnswerHook(NeverAnswer);
    ReportError("An error nobody answers");
}

// A load that makes no step at all, under a watch that calls 600 ms without one a stall.
void StalledLoad()
{
    const MainThreadActivity loading(MainThreadWork::Progress);
    for (;;)
        Sleep(1000);
}

void WatchWithAShortStall()
{
    Platform::QuitWatchCalls calls;
    calls.stopScripts = [] { InterruptScripts(true); };
    calls.lastWords = [] { CloseLogBeforeTheEnd(100); };
    calls.workStallMs = 600;
    Platform::StartQuitWatch(calls);
}

// The child: the game's watch, a main state, the work; when the work comes back, the frame would
// find the quit and end the game in order. The child tells the parent through `report` when its
// watch is on and its work begins (a signal before would find no handler), and when it asked to quit
// (for the window's close event, which it sends itself).
[[noreturn]] void RunGame(const std::string& folder, void (*watch)(), void (*work)(), Quit quit, int report)
{
    inStuckGameChild = true;
    std::filesystem::current_path(folder);
    OpenLog();
    watch();
    CreateMainLuaState();
    const int64_t ready = 0;
    (void)!write(report, &ready, sizeof ready);
    if (quit == Quit::CloseWindow) {
        SDL_Init(SDL_INIT_EVENTS);
        std::thread([report] {
            Sleep(300);
            const int64_t at = NowNs();
            SDL_Event event{};
            event.type = SDL_QUIT;
            SDL_PushEvent(&event);
            (void)!write(report, &at, sizeof at);
        }).detach();
    }
    work();
    if (Platform::QuitRequested())
        ShutdownAndExit();
    _exit(99);
}

enum class Ends { WithinASecond, AfterItsWork };
enum class LogEnd { Closed, KeptAsAFailedRun };

struct Case {
    const char* name;
    void (*work)();
    Quit quit;
    Ends ends;
    bool finished; // the work wrote kFinished
    LogEnd log = LogEnd::Closed;
    void (*watch)() = &WatchForQuit;
};

void RunCase(const Case& c)
{
    SCOPED_TRACE(c.name);
    // An earlier test of this program may have left SDL's video, and with it a display connection,
    // open (a window made without an SDL_Init opens it). A forked child would share that connection
    // and close it under this process at its end, and quitting SDL here first would unload the GL
    // driver with its cached blocks, which the leak check could then no longer tell from the engine's.
    // ctest runs every test in a process of its own, where this never happens.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        GTEST_SKIP() << "an earlier test in this process left a display connection open; run this test on its own";
    const char* root = std::getenv("QOR_TEST_TMP");
    const std::string folder =
        (std::filesystem::path(root != nullptr ? root : "/tmp") / ("quit-watch-" + std::to_string(::getpid()))).string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    std::fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipe[0]);
        RunGame(folder, c.watch, c.work, c.quit, pipe[1]);
    }
    close(pipe[1]);
    int64_t quitAt = 0;
    ASSERT_EQ(read(pipe[0], &quitAt, sizeof quitAt), ssize_t(sizeof quitAt)) << "the child did not start";
    if (c.quit == Quit::CloseWindow) {
        ASSERT_EQ(read(pipe[0], &quitAt, sizeof quitAt), ssize_t(sizeof quitAt));
    } else {
        // Into the work, most likely; a quit just before it is as good a test.
        Sleep(100);
        quitAt = NowNs();
        kill(child, c.quit == Quit::Terminate ? SIGTERM : SIGINT);
    }
    close(pipe[0]);
    // The log is renamed "log.xml" once closed: the game's last word, before the runtime's end.
    const std::string closedLog = folder + "/log.xml";
    int64_t logClosedMs = -1;
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 && NowNs() - quitAt < 10'000'000'000) {
        if (logClosedMs < 0 && std::filesystem::exists(closedLog))
            logClosedMs = (NowNs() - quitAt) / 1'000'000;
        Sleep(2);
    }
    const int64_t tookMs = (NowNs() - quitAt) / 1'000'000;
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "still running after 10 s";
    }
    if (logClosedMs < 0 && std::filesystem::exists(closedLog))
        logClosedMs = tookMs;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(std::filesystem::exists(folder + "/" + kFinished), c.finished);
    if (c.ends == Ends::AfterItsWork) {
        EXPECT_GE(tookMs, 1000) << "the work was let finish, so it cannot have ended sooner";
    } else {
        if (c.log == LogEnd::Closed) {
            // The game's end is its log's close. What comes after it is the runtime's exit (the
            // static objects' destructors, the sanitizer's end), which the watch ends in turn should
            // it not come back: the main thread is quiet outside every scope there.
            EXPECT_GE(logClosedMs, 0) << "the log was not closed";
            EXPECT_LT(logClosedMs, 1000);
            EXPECT_LT(tookMs, logClosedMs + int64_t(Platform::kEndProcessAfterMs + Platform::kLookEveryMs) + RuntimeEndMs())
                << "the log closed after " << logClosedMs << " ms";
        } else {
            // Ended by the watch itself, with nothing after it but the runtime's end.
            EXPECT_LT(tookMs, 1000 + RuntimeEndMs());
        }
    }
    std::string logName = "log.xml";
    if (c.log == LogEnd::KeptAsAFailedRun) {
        EXPECT_FALSE(std::filesystem::exists(folder + "/log.xml"));
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().starts_with("log-"))
                logName = entry.path().filename().string();
    }
    std::ifstream log(folder + "/" + logName);
    std::stringstream text;
    text << log.rdbuf();
    if (c.log == LogEnd::Closed)
        EXPECT_TRUE(text.str().ends_with("</log>\n")) << text.str();
    else
        EXPECT_TRUE(text.str().ends_with("An error nobody answers]]></content>\n</error>\n")) << text.str();
    std::filesystem::remove_all(folder);
}

TEST(QuitWatchThreads, AQuitEndsAStuckGameWithinASecondWithItsLogClosed)
{
    const Case cases[] = {
        {"loop, SIGTERM", LoopInLua, Quit::Terminate, Ends::WithinASecond, false},
        {"loop inside pcall, SIGINT", LoopInsidePcall, Quit::Interrupt, Ends::WithinASecond, false},
        {"loop in C, SIGTERM", LoopInC, Quit::Terminate, Ends::WithinASecond, false},
        {"loop, window closed", LoopInsidePcall, Quit::CloseWindow, Ends::WithinASecond, false},
        {"loop in C inside a save", LoopInCInsideASave, Quit::Terminate, Ends::WithinASecond, false},
        {"a warning's box nobody answers, holding the log", WarningNobodyAnswers, Quit::Terminate,
            Ends::WithinASecond, false},
        {"a load without a step", StalledLoad, Quit::Terminate, Ends::WithinASecond, false, LogEnd::Closed,
            WatchWithAShortStall},
    };
    for (const Case& c : cases)
        RunCase(c);
}

// An error's box nobody answers ends too, but its log is the record of a failed run: it keeps its
// dated name and its end as the error left it.
TEST(QuitWatchThreads, AQuitDuringAnErrorsBoxLeavesItsLogAsTheRecordOfAFailedRun)
{
    RunCase({"an error's box nobody answers", ErrorNobodyAnswers, Quit::Terminate, Ends::WithinASecond, false,
        LogEnd::KeptAsAFailedRun});
}

// What goes on is let finish: a save however slow its disk, a load that makes its steps, and a save
// whose script loops (the script is stopped, the save goes on).
TEST(QuitWatchThreads, AQuitLetsASaveOrALoadThatGoesOnFinish)
{
    const Case cases[] = {
        {"a slow save", SlowSave, Quit::Terminate, Ends::AfterItsWork, true},
        {"a load in many steps", SlowLoad, Quit::Interrupt, Ends::AfterItsWork, true},
        // Stopped within a second, then the rest of the save is quick.
        {"loop inside a save", LoopInLuaInsideASave, Quit::Terminate, Ends::WithinASecond, true},
    };
    for (const Case& c : cases)
        RunCase(c);
}

} // namespace
} // namespace QOR
