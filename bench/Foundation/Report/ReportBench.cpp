#include "Foundation/Report/DebugConsole.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Report/ReportHooks.h"
#include "Platform/MessageBox.h"
#include "Platform/SharedMemory.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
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

// The limit: the same records formatted by the C library and written through its buffered streams
// to a file and to standard output, as a plain program would. Both run in turn, in batches, in the
// same scope: "ratio_to_plain" is engine time / plain time.
void LogRecordsBesidePlainStdio(benchmark::State& state)
{
    ReportBenchScope scope;
    std::FILE* plainFile = std::fopen("plain-log.xml", "w");
    constexpr int kBatch = 1000;
    double engineSeconds = 0.0;
    double plainSeconds = 0.0;
    int i = 0;
    char buffer[256];
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < kBatch; ++k)
            Log("Loaded image {%s} in %d ms\n", "Scenes/Locations/Hall/background.jpg", ++i);
        FlushLog(); // once per frame in the engine; here once per batch
        const auto middle = std::chrono::steady_clock::now();
        for (int k = 0; k < kBatch; ++k) {
            const int length = std::snprintf(buffer, sizeof buffer, "Loaded image {%s} in %d ms\n",
                "Scenes/Locations/Hall/background.jpg", ++i);
            std::fputs("<log>", plainFile);
            std::fwrite(buffer, 1, size_t(length), plainFile);
            std::fputs("</log>", plainFile);
            std::fwrite(buffer, 1, size_t(length), stdout);
        }
        std::fflush(plainFile);
        std::fflush(stdout);
        const auto end = std::chrono::steady_clock::now();
        engineSeconds += std::chrono::duration<double>(middle - start).count();
        plainSeconds += std::chrono::duration<double>(end - middle).count();
    }
    std::fclose(plainFile);
    const double records = double(state.iterations()) * kBatch;
    state.counters["engine_records_per_s"] = records / engineSeconds;
    state.counters["plain_records_per_s"] = records / plainSeconds;
    state.counters["ratio_to_plain"] = engineSeconds / plainSeconds;
}
BENCHMARK(LogRecordsBesidePlainStdio);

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
