// A quit request ends the game within a second, with its log closed, even while a script is stuck:
// in a loop, in a loop inside pcall, in a C function that does not come back. Each case runs the
// engine's start of the watch and a stuck script in a child process, and asks it to quit the way
// the player or the system would.
#include "Application.h"
#include "Foundation/Lua/LuaHost.h"
#include "Foundation/Report/Report.h"
#include "Platform/QuitWatch.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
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

enum class Quit { Terminate, Interrupt, CloseWindow };

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The child: the game's watch, a main state, a stuck script; when the script comes back, the frame
// would find the quit and end the game in order. The child tells the parent through `report` when
// it asked to quit (for the window's close event, which it sends itself).
[[noreturn]] void RunStuckGame(const std::string& folder, const char* script, Quit quit, int report)
{
    inStuckGameChild = true;
    std::filesystem::current_path(folder);
    OpenLog();
    WatchForQuit();
    CreateMainLuaState();
    if (quit == Quit::CloseWindow) {
        SDL_Init(SDL_INIT_EVENTS);
        std::thread([report] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const int64_t at = NowNs();
            SDL_Event event{};
            event.type = SDL_QUIT;
            SDL_PushEvent(&event);
            (void)!write(report, &at, sizeof at);
        }).detach();
    }
    lua_State* state = MainLuaHost().State();
    if (luaL_loadstring(state, script) == LUA_OK)
        MainLuaHost().ProtectedCall(0);
    if (Platform::QuitRequested())
        ShutdownAndExit();
    _exit(99);
}

TEST(QuitWatchThreads, AQuitEndsAStuckGameWithinASecondWithItsLogClosed)
{
    const struct {
        const char* name;
        const char* script;
        Quit quit;
    } cases[] = {
        {"loop, SIGTERM", "while true do end", Quit::Terminate},
        {"loop inside pcall, SIGINT", "while true do pcall(function() while true do end end) end", Quit::Interrupt},
        {"loop in C, SIGTERM", "string.find(string.rep('a', 60), string.rep('a*', 60) .. 'b')", Quit::Terminate},
        {"loop, window closed", "while true do pcall(function() while true do end end) end", Quit::CloseWindow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const char* root = std::getenv("QOR_TEST_TMP");
        const std::string folder = (std::filesystem::path(root != nullptr ? root : "/tmp") /
            ("quit-watch-" + std::to_string(::getpid()))).string();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        std::fflush(stdout);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipe[0]);
            RunStuckGame(folder, c.script, c.quit, pipe[1]);
        }
        close(pipe[1]);
        int64_t quitAt = 0;
        if (c.quit == Quit::CloseWindow) {
            ASSERT_EQ(read(pipe[0], &quitAt, sizeof quitAt), ssize_t(sizeof quitAt));
        } else {
            // Long enough for the child to be deep in its script.
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            quitAt = NowNs();
            kill(child, c.quit == Quit::Terminate ? SIGTERM : SIGINT);
        }
        close(pipe[0]);
        int status = 0;
        pid_t ended = 0;
        while ((ended = waitpid(child, &status, WNOHANG)) == 0 && NowNs() - quitAt < 5'000'000'000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const int64_t tookMs = (NowNs() - quitAt) / 1'000'000;
        if (ended == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            FAIL() << "still running after 5 s";
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_LT(tookMs, 1000);
        std::ifstream log(folder + "/log.xml");
        std::stringstream text;
        text << log.rdbuf();
        EXPECT_TRUE(text.str().ends_with("</log>\n")) << text.str();
        std::filesystem::remove_all(folder);
    }
}

} // namespace
} // namespace QOR
