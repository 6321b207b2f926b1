// A program started in a game's working folder, with its own per-user and runtime folders under it,
// for the benchmarks that time whole processes: the game executable beside a plain program.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <sys/types.h>

namespace benchmark {
class State;
}

namespace QOR::Bench {

class ChildProcess {
public:
    // Runs `program` in `folder` (XDG_RUNTIME_DIR is folder/run, XDG_DATA_HOME folder/user), unattended
    // with dummy sound; `plainVariable`, when given, is set so that a benchmark program started again
    // runs its plain side instead of the benchmarks. Its standard output is read by WaitForOutput.
    ChildProcess(const std::filesystem::path& folder, const char* program, const char* plainVariable = nullptr,
        const std::string& plainValue = "1");
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return child_ > 0; }
    pid_t Pid() const { return child_; }
    // Waits until the output so far holds `mark` (after what earlier waits found); false when the
    // program ended or said nothing of it for a minute.
    bool WaitForOutput(const std::string& mark);
    // The output read so far.
    const std::string& Output() const { return seen_; }
    // Ends the program with SIGTERM and waits for it, at most kStopGrace: a program still running
    // then is killed (SIGKILL), which is reported on standard error. Returns whether it ended by itself
    // (also when it had ended before, or was never started).
    bool Stop();
    static constexpr int kStopGraceMilliseconds = 10000;

private:
    pid_t child_ = -1;
    int out_ = -1;
    std::string seen_;
    size_t searched_ = 0;
};

// Starts a program as above and returns the seconds until its standard output holds `mark`; the
// program is then ended (not timed). Negative when it never says so.
double SecondsUntilOutput(const std::filesystem::path& folder, const char* program, const char* plainVariable,
    const char* mark);

// The plain side of the start-up benchmarks: the benchmark program started again with this variable
// set opens a bare SDL + GL window, draws one frame, switches the window to desktop fullscreen (as a
// game on a new profile does before its mark) and prints this mark.
inline constexpr const char* kPlainWindowVariable = "QOR_BENCH_PLAIN_WINDOW";
inline constexpr const char* kPlainWindowDrawn = "drawn";

// Every iteration runs `beforeEach` (untimed), then times the game executable in `folder` until its
// output holds `engineMark` and the plain window until it has drawn. Reports engine_ms, plain_ms
// and their ratio; skips with `failure` as soon as either never says so.
void StartupBesidePlainWindow(benchmark::State& state, const std::filesystem::path& folder,
    const std::string& engineMark, const char* failure, const std::function<void()>& beforeEach = {});

} // namespace QOR::Bench
