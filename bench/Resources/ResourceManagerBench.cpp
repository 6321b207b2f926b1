#include "Foundation/Image/ImageDecoderTestFiles.h"
#include "Foundation/Renderer/Renderer.h"
#include "Resources/ImageResource.h"
#include "Resources/ResourceManager.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <png.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The resource loader beside a plain program doing the same work with the same library:
// - images per second through the loader thread against libpng decoding the same files in a loop,
//   both on one processor;
// - the longest main-thread stall while the loader works, against a plain thread doing the decodes;
// - the memory an image holds once loaded, against its decoded pixel bytes.
// No window: the decoded pixels wait in the renderer's texture queue, as they do until the main
// thread's next upload.
namespace QOR {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kImages = 100;
constexpr uint32_t kSide = 256; // a power of two, so that padding for a GL without such sizes costs nothing

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// 100 painted-looking PNG files in a folder of their own, and a per-user folder there too (every
// resource manager reads the profile list when it is made).
struct ImageFolder {
    std::string folder;
    std::vector<std::string> names;

    ImageFolder()
    {
        folder = (std::filesystem::temp_directory_path() / ("qor-bench-resources-" + std::to_string(::getpid())))
                     .string();
        std::filesystem::create_directories(folder);
        for (int i = 0; i < kImages; ++i) {
            ImageTestFiles::Bytes pixels(size_t(kSide) * kSide * 4);
            for (uint32_t y = 0; y < kSide; ++y)
                for (uint32_t x = 0; x < kSide; ++x)
                    for (uint32_t c = 0; c < 4; ++c) {
                        const double wave = std::sin(x * 0.013 * (c + 1) + i) * std::cos(y * 0.021) * 90.0;
                        pixels[(size_t(y) * kSide + x) * 4 + c] = uint8_t(128 + wave + ((x * 31 + y * 17) & 7));
                    }
            names.push_back("image" + std::to_string(i) + ".png");
            ImageTestFiles::WriteFile(folder + "/" + names.back(),
                ImageTestFiles::EncodePng(kSide, kSide, PNG_FORMAT_RGBA, pixels));
        }
    }
    ~ImageFolder() { std::filesystem::remove_all(folder); }
};

const ImageFolder& Files()
{
    static const ImageFolder files;
    return files;
}

// The limit: each file read whole and decoded by libpng's simplified interface into one buffer.
void DecodePlain(const std::string& path, std::vector<uint8_t>& pixels)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        image.format = PNG_FORMAT_RGBA;
        pixels.resize(PNG_IMAGE_SIZE(image));
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    }
    png_image_free(&image);
}

// The engine's side: a renderer without a window (decoded pixels wait in its texture queue) and a
// manager whose loader runs.
struct Engine {
    Renderer renderer;
    ResourceManager manager;
    std::vector<ResourceRef> refs;

    Engine()
    {
        manager.SetDataRoot(Files().folder + "/");
        manager.ResumeLoader();
    }
    void RequestAll()
    {
        for (const std::string& name : Files().names) {
            refs.push_back(manager.GetImage(name));
            refs.back()->Request(ResourceLoadRequestType::Normal);
        }
    }
    void DropAll() { refs.clear(); }
};

double EngineLoadSeconds(Engine& engine)
{
    const Clock::time_point start = Clock::now();
    engine.RequestAll();
    engine.manager.WaitForQueue();
    const double seconds = Seconds(start);
    engine.DropAll();
    return seconds;
}

double PlainLoadSeconds()
{
    std::vector<uint8_t> pixels;
    const Clock::time_point start = Clock::now();
    for (const std::string& name : Files().names)
        DecodePlain(Files().folder + "/" + name, pixels);
    benchmark::DoNotOptimize(pixels.data());
    return Seconds(start);
}

// Keeps the calling thread, and every thread it starts meanwhile, on the processor it runs on now;
// the old affinity comes back when it goes. The engine decodes on its loader thread and the plain
// program on the main thread: left free, each side ran at the speed of whichever processor its
// thread landed on, and the processors of a shared virtual machine differ by a quarter or more, for
// seconds at a time. The same code then gave ratios from 0.8 to 1.26, run after run; on one processor
// both sides do the same work at the same speed. The engine still pays for all of its own work there,
// its hand-overs between the two threads included: the main thread does nothing while the loader works.
class OnOneProcessor {
public:
    OnOneProcessor()
    {
        const int processor = sched_getcpu();
        if (processor < 0 || sched_getaffinity(0, sizeof old_, &old_) != 0)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(processor, &one);
        pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OnOneProcessor()
    {
        if (pinned_)
            sched_setaffinity(0, sizeof old_, &old_);
    }
    OnOneProcessor(const OnOneProcessor&) = delete;
    OnOneProcessor& operator=(const OnOneProcessor&) = delete;

private:
    cpu_set_t old_{};
    bool pinned_ = false;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

void ResourceLoaderImagesPerSecond(benchmark::State& state)
{
    const OnOneProcessor pinned; // before the engine, so that its loader thread starts pinned too
    Engine engine;
    for (auto _ : state) {
        engine.RequestAll();
        engine.manager.WaitForQueue();
        state.PauseTiming();
        engine.DropAll();
        state.ResumeTiming();
    }
    // Both once more, in turn, so that the ratio compares like with like on a machine whose load
    // changes: each round's pair takes a fraction of a second, the side that goes first alternates,
    // and the median of the rounds' ratios is not moved by a burst of other work that hits one side
    // of a pair.
    constexpr int kRounds = 9;
    std::vector<double> engineSeconds;
    std::vector<double> plainSeconds;
    std::vector<double> ratios;
    for (int round = 0; round < kRounds; ++round) {
        double plain = 0.0;
        if (round % 2 != 0)
            plain = PlainLoadSeconds();
        const double engineRound = EngineLoadSeconds(engine);
        if (round % 2 == 0)
            plain = PlainLoadSeconds();
        engineSeconds.push_back(engineRound);
        plainSeconds.push_back(plain);
        ratios.push_back(plain > 0.0 ? engineRound / plain : 0.0);
    }
    state.counters["engine_images_per_s"] = kImages / Median(engineSeconds);
    state.counters["plain_images_per_s"] = kImages / Median(plainSeconds);
    state.counters["ratio_to_plain"] = Median(ratios);
}
BENCHMARK(ResourceLoaderImagesPerSecond)->Unit(benchmark::kMillisecond)->Iterations(10);

struct Stall {
    double longest = 0.0;
    double mean = 0.0;
};

// A main loop that only polls, as a loading screen does, until `done` says the work is over.
template <class Poll, class Done> Stall PollUntilDone(Poll&& poll, Done&& done)
{
    Stall stall;
    long frames = 0;
    double total = 0.0;
    for (;;) {
        const Clock::time_point start = Clock::now();
        poll();
        const bool finished = done();
        const double frame = Seconds(start);
        stall.longest = std::max(stall.longest, frame);
        total += frame;
        ++frames;
        if (finished)
            break;
    }
    stall.mean = frames > 0 ? total / double(frames) : 0.0;
    return stall;
}

Stall EngineStall(Engine& engine)
{
    engine.RequestAll();
    // What a loading screen reads each frame: the queue, the loaded count and the number of resources.
    const Stall stall = PollUntilDone(
        [&] {
            benchmark::DoNotOptimize(engine.manager.GetLoadedCount());
            benchmark::DoNotOptimize(engine.manager.GetResourceCount());
        },
        [&] { return engine.manager.IsQueueEmpty(); });
    engine.manager.WaitForQueue();
    engine.DropAll();
    return stall;
}

Stall PlainStall()
{
    std::atomic<int> decoded{0};
    std::thread worker([&] {
        std::vector<uint8_t> pixels;
        for (const std::string& name : Files().names) {
            DecodePlain(Files().folder + "/" + name, pixels);
            decoded.fetch_add(1, std::memory_order_release);
        }
    });
    const Stall stall = PollUntilDone([&] { benchmark::DoNotOptimize(decoded.load(std::memory_order_acquire)); },
        [&] { return decoded.load(std::memory_order_acquire) == kImages; });
    worker.join();
    return stall;
}

void ResourceLoaderMainThreadStall(benchmark::State& state)
{
    Engine engine;
    Stall engineStall;
    Stall plainStall;
    for (auto _ : state) {
        const Stall e = EngineStall(engine);
        const Stall p = PlainStall();
        engineStall.longest = std::max(engineStall.longest, e.longest);
        plainStall.longest = std::max(plainStall.longest, p.longest);
        engineStall.mean += e.mean;
        plainStall.mean += p.mean;
    }
    const double rounds = double(state.iterations());
    state.counters["engine_longest_us"] = engineStall.longest * 1e6;
    state.counters["plain_longest_us"] = plainStall.longest * 1e6;
    state.counters["engine_mean_poll_us"] = engineStall.mean / rounds * 1e6;
    state.counters["plain_mean_poll_us"] = plainStall.mean / rounds * 1e6;
    state.counters["ratio_to_plain"] = plainStall.longest > 0.0 ? engineStall.longest / plainStall.longest : 0.0;
}
BENCHMARK(ResourceLoaderMainThreadStall)->Unit(benchmark::kMillisecond)->Iterations(5);

size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void ResourceLoaderMemoryPerImage(benchmark::State& state)
{
    Engine engine;
    double held = 0.0;
    for (auto _ : state) {
        engine.manager.Clear(); // the records too, so that each round starts from nothing
        const size_t before = HeapInUse();
        engine.RequestAll();
        engine.manager.WaitForQueue();
        held = double(HeapInUse() - before) / kImages;
        engine.DropAll();
    }
    const double pixels = double(kSide) * kSide * 4;
    state.counters["held_bytes_per_image"] = held;
    state.counters["pixel_bytes_per_image"] = pixels;
    state.counters["ratio_to_plain"] = held / pixels;
}
BENCHMARK(ResourceLoaderMemoryPerImage)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace QOR
