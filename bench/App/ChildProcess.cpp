#include "App/ChildProcess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace QOR::Bench {

ChildProcess::ChildProcess(const std::filesystem::path& folder, const char* program, const char* plainVariable,
    const std::string& plainValue)
{
    int out[2];
    if (pipe(out) != 0)
        return;
    child_ = fork();
    if (child_ == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        dup2(out[1], 1);
        close(out[0]);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, 2);
        setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
        setenv("XDG_DATA_HOME", (folder / "user").c_str(), 1);
        setenv("QOR_UNATTENDED", "1", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (plainVariable != nullptr)
            setenv(plainVariable, plainValue.c_str(), 1);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    if (child_ < 0) {
        close(out[0]);
        return;
    }
    out_ = out[0];
}

ChildProcess::~ChildProcess()
{
    Stop();
}

bool ChildProcess::WaitForOutput(const std::string& mark)
{
    if (out_ < 0)
        return false;
    char buffer[4096];
    pollfd wait{out_, POLLIN, 0};
    for (;;) {
        const size_t at = seen_.find(mark, searched_);
        if (at != std::string::npos) {
            searched_ = at + mark.size();
            return true;
        }
        if (poll(&wait, 1, 60000) != 1)
            return false;
        const ssize_t got = read(out_, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        seen_.append(buffer, size_t(got));
    }
}

bool ChildProcess::Stop()
{
    if (child_ <= 0)
        return true;
    kill(child_, SIGTERM);
    // The output is drained while waiting, so that a program blocked writing to a full pipe can end;
    // but never to its end, which a hung program (or anything it started) may hold open for ever.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kStopGraceMilliseconds);
    bool ended = false;
    for (;;) {
        const pid_t waited = waitpid(child_, nullptr, WNOHANG);
        if (waited == child_ || (waited < 0 && errno != EINTR)) {
            ended = true;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        const int slice = int(std::min<long long>(left, 10));
        if (out_ >= 0) {
            pollfd wait{out_, POLLIN, 0};
            if (poll(&wait, 1, slice) == 1) {
                char buffer[4096];
                if (read(out_, buffer, sizeof buffer) <= 0) {
                    close(out_);
                    out_ = -1;
                }
            }
        } else {
            poll(nullptr, 0, slice);
        }
    }
    if (!ended) {
        std::fprintf(stderr, "benchmark child %d did not end within %d ms of SIGTERM: killed\n", int(child_),
            kStopGraceMilliseconds);
        kill(child_, SIGKILL);
        while (waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (out_ >= 0) {
        close(out_);
        out_ = -1;
    }
    child_ = -1;
    return ended;
}

double SecondsUntilOutput(const std::filesystem::path& folder, const char* program, const char* plainVariable,
    const char* mark)
{
    const auto start = std::chrono::steady_clock::now();
    ChildProcess child(folder, program, plainVariable);
    if (!child.WaitForOutput(mark))
        return -1.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void StartupBesidePlainWindow(benchmark::State& state, const std::filesystem::path& folder,
    const std::string& engineMark, const char* failure, const std::function<void()>& beforeEach)
{
    double engineSeconds = 0.0;
    double plainSeconds = 0.0;
    for (auto _ : state) {
        if (beforeEach)
            beforeEach();
        const double engine = SecondsUntilOutput(folder, QOR_EXECUTABLE, nullptr, engineMark.c_str());
        const double plain = SecondsUntilOutput(folder, "/proc/self/exe", kPlainWindowVariable, kPlainWindowDrawn);
        if (engine < 0.0 || plain < 0.0) {
            state.SkipWithError(failure);
            break;
        }
        engineSeconds += engine;
        plainSeconds += plain;
    }
    const double runs = double(state.iterations());
    state.counters["engine_ms"] = runs > 0 ? engineSeconds / runs * 1e3 : 0.0;
    state.counters["plain_ms"] = runs > 0 ? plainSeconds / runs * 1e3 : 0.0;
    state.counters["ratio"] = plainSeconds > 0.0 ? engineSeconds / plainSeconds : 0.0;
}

} // namespace QOR::Bench
