/*
 * Benchmarks three ways of reading a whole file: ReadFileToBuffer into a FileBuffer, FileRef Open
 * plus ReadAll into a string, and mapping the file and touching each page. Each benchmark writes a
 * BenchFile of the argument size first and deletes it when the function returns. Byte throughput
 * is reported from the iteration count times the file size.
 */
#include "Foundation/Files/File.h"
#include "Foundation/Files/FileSystem.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// A file of the given size in the temp folder, removed when the benchmark ends.
class BenchFile {
public:
    explicit BenchFile(size_t size)
    {
        const char* root = std::getenv("TMPDIR");
        // The process id and the size in the name keep concurrent runs and the two sizes from
        // sharing a file.
        path = std::string(root ? root : "/tmp") + "/qor-filebench-" + std::to_string(::getpid()) + "-" +
               std::to_string(size) + ".bin";
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 31 + (i >> 11));
        FILE* file = std::fopen(path.c_str(), "wb");
        // If the file cannot be created nothing is written, and the two read benchmarks then stop
        // on their short-read check.
        if (file) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
    }
    // Deletes the file when the benchmark function returns.
    ~BenchFile() { std::remove(path.c_str()); }
    std::string path;
};

void WholeFileToBuffer(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    BenchFile file(size);
    for (auto _ : state) {
        QOR::FS::FileBuffer buffer = QOR::FS::ReadFileToBuffer(file.path);
        benchmark::DoNotOptimize(buffer.Data());
        if (buffer.Size() != size)
            state.SkipWithError("short read");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void WholeFileToString(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    BenchFile file(size);
    // Declared outside the loop so every iteration reads into the same string.
    std::string text;
    for (auto _ : state) {
        QOR::FS::FileRef handle = QOR::FS::FileRef::Create();
        handle->Open(file.path, QOR::FS::kOpenRead);
        handle->ReadAll(text, false);
        benchmark::DoNotOptimize(text.data());
        if (text.size() != size)
            state.SkipWithError("short read");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void WholeFileMapped(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    BenchFile file(size);
    for (auto _ : state) {
        QOR::FS::FileRef handle = QOR::FS::FileRef::Create();
        handle->Open(file.path, QOR::FS::kOpenRead);
        QOR::FS::MappedRegion region;
        handle->Map(region, 0, 0);
        // Touch every page, as a decoder would.
        unsigned sum = 0;
        // One read per 4096 bytes touches each 4 KiB page; a 16 MiB file takes 4096 reads.
        for (size_t i = 0; i < region.size; i += 4096)
            sum += region.data[i];
        benchmark::DoNotOptimize(sum);
        handle->Unmap(region);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

} // namespace

// Each read benchmark runs once at 1 MiB (1 << 20) and once at 16 MiB (16 << 20).
BENCHMARK(WholeFileToBuffer)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeFileToString)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeFileMapped)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);
