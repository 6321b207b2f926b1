#include "Foundation/Report/DebugConsole.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Report/ReportHooks.h"
#include "Platform/MessageBox.h"
#include "Platform/SharedMemory.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace QOR {
namespace {

namespace fs = std::filesystem;

// Records go to a real log file in a scratch folder; the console copies go to /dev/null so that
// the terminal's speed is not what is measured. Boxes are answered No by the hook.
class ReportBenchScope {
public:
    ReportBenchScope()
    {
        folder_ = fs::temp_directory_path() / ("qor-report-bench-" + std::to_string(getpid()));
        fs::create_directories(folder_);
        previous_ = fs::current_path();
        fs::current_path(folder_);
        std::fflush(stdout);
        std::fflush(stderr);
        savedOut_ = dup(STDOUT_FILENO);
        savedErr_ = dup(STDERR_FILENO);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        close(null);
        Platform::SetMessageBoxAnswerHook([](const char*, const char*, int, int) { return int(kAnswerNo); });
        SetDebugConsoleBlockName("/qor-report-bench-" + std::to_string(getpid()));
        OpenLog();
    }

    ~ReportBenchScope()
    {
        CloseLog();
        Platform::SharedMemory::Unlink(DebugConsoleBlockName());
        SetDebugConsoleBlockName("");
        Platform::SetMessageBoxAnswerHook(nullptr);
        EnableWarningBoxes();
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(savedOut_, STDOUT_FILENO);
        dup2(savedErr_, STDERR_FILENO);
        close(savedOut_);
        close(savedErr_);
        fs::current_path(previous_);
        fs::remove_all(folder_);
    }

private:
    fs::path folder_;
    fs::path previous_;
    int savedOut_ = -1;
    int savedErr_ = -1;
};

void LogRecords(benchmark::State& state)
{
    ReportBenchScope scope;
    int i = 0;
    for (auto _ : state)
        Log("Loaded image {%s} in %d ms\n", "Scenes/Locations/Hall/background.jpg", ++i);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LogRecords);

void WarningRecords(benchmark::State& state)
{
    ReportBenchScope scope;
    int i = 0;
    for (auto _ : state)
        ReportWarning("Could not open file `%s` (%d)", "Scenes/Locations/Hall/missing.png", ++i);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(WarningRecords);

} // namespace
} // namespace QOR
