#include "Foundation/Sound/OggDecoder.h"
#include "Foundation/Sound/SoundData.h"
#include "Foundation/Sound/SoundInstance.h"
#include "Foundation/Sound/SoundSystem.h"
#include "Foundation/Sound/SoundTestFiles.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace QOR::SoundSystem {
namespace {

using namespace QOR::SoundTest;

constexpr uint32_t kBufferSamples = 4096;
constexpr int kBuffersPerSecond = 11; // 11 x 4096 samples: just over one second of audio
constexpr double kAudioSecondsPerRound = double(kBuffersPerSecond * kBufferSamples) / kSamplesPerSecond;

// Ten seconds of noisy stereo music, encoded once.
const Bytes& MusicOgg()
{
    static const Bytes bytes = EncodeOgg(2, 22050, Noisy(2, 10 * 22050));
    return bytes;
}

// Two-second sound effects held in memory: their samples, and the WAV files made of them.
struct Effect {
    std::vector<int16_t> values;
    Bytes wav;
};

const Effect& EffectSound(int which)
{
    static std::vector<Effect> effects = [] {
        std::vector<Effect> made;
        for (int i = 0; i < 8; ++i) {
            std::vector<float> noise = Noisy(2, 2 * 22050);
            Effect effect;
            effect.values.resize(noise.size());
            for (size_t k = 0; k < noise.size(); ++k)
                effect.values[k] = int16_t(noise[(k + 997 * i) % noise.size()] * 32767.0f);
            effect.wav = MakeWav(2, effect.values);
            made.push_back(std::move(effect));
        }
        return made;
    }();
    return effects[which % effects.size()];
}

const Bytes& EffectWav(int which)
{
    return EffectSound(which).wav;
}

// CPU time spent mixing per second of audio, as a fraction of real time: the counter
// "cpu_per_audio_s" below 1 means the mixer keeps up, 0.01 means it takes 1% of one core.
void MixOneSecond(benchmark::State& state, bool streamed)
{
    const int count = static_cast<int>(state.range(0));
    SoundSystem system;
    for (int i = 0; i < count; ++i) {
        SoundData* sound = streamed ? system.LoadSound(StreamOf(MusicOgg()), "music", AlwaysStream)
                                    : system.LoadSound(StreamOf(EffectWav(i)), "effect", Normal);
        sound->Play(i % 2 == 0 ? "sounds" : "music", true, false, float(i % 5) * 0.4f - 0.8f, 0.137 * i, 0.8f);
    }
    std::vector<int16_t> output(kBufferSamples);
    for (auto _ : state) {
        for (int buffer = 0; buffer < kBuffersPerSecond; ++buffer)
            system.Mix(output.data(), kBufferSamples);
        benchmark::DoNotOptimize(output.data());
    }
    state.counters["cpu_per_audio_s"] = benchmark::Counter(
        kAudioSecondsPerRound * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void MixInMemory(benchmark::State& state)
{
    MixOneSecond(state, false);
}
void MixStreamed(benchmark::State& state)
{
    MixOneSecond(state, true);
}
BENCHMARK(MixInMemory)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(MixStreamed)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

// The limit for mixing: the same voices' samples summed by a plain loop with the same arithmetic
// (32-bit products divided by 32767, the buffer scaled when its peak leaves 16 bits), positions
// wrapping at each sound's end. No instances, groups, locks or gain curve: just the sums.
struct PlainVoice {
    const std::vector<int16_t>* samples = nullptr;
    size_t position = 0;
    int32_t left = 0;
    int32_t right = 0;
};

void PlainMix(std::vector<PlainVoice>& voices, std::vector<int32_t>& mix, int16_t* output, size_t count)
{
    std::fill(mix.begin(), mix.end(), 0);
    for (PlainVoice& voice : voices) {
        const size_t total = voice.samples->size();
        size_t done = 0;
        while (done < count) {
            const size_t take = std::min(count - done, total - voice.position);
            const int16_t* in = voice.samples->data() + voice.position;
            int32_t* sum = mix.data() + done;
            for (size_t k = 0; k < take; k += 2) {
                sum[k] += int32_t(in[k]) * voice.left / 32767;
                sum[k + 1] += int32_t(in[k + 1]) * voice.right / 32767;
            }
            done += take;
            voice.position = (voice.position + take) % total;
        }
    }
    int32_t largest = -32768;
    int32_t smallest = 32767;
    for (size_t k = 0; k < count; ++k) {
        largest = std::max(largest, mix[k]);
        smallest = std::min(smallest, mix[k]);
    }
    if (largest > 32767 || smallest < -32768) {
        const bool low = -int64_t(smallest) > int64_t(largest);
        const int64_t numerator = low ? -32768 : 32767;
        const int64_t denominator = low ? smallest : largest;
        for (size_t k = 0; k < count; ++k)
            output[k] = int16_t(mix[k] * numerator / denominator);
    } else {
        for (size_t k = 0; k < count; ++k)
            output[k] = int16_t(mix[k]);
    }
}

// The engine's mixer beside the plain loop on the same in-memory voices, one second of audio each
// in turn, so that both meet the same machine: "ratio_to_plain" is engine time / plain time. The
// outputs are compared as well ("differing_samples" must be 0: the engine is bit-exact).
void MixBesidePlainLoop(benchmark::State& state)
{
    // Volume 1 gives the gain 32766; these pans give the gains beside them.
    struct Pan {
        float pan;
        int32_t left, right;
    };
    static const Pan kPans[] = {{0.0f, 32766, 32766}, {0.5f, 16383, 32766}, {-0.5f, 32766, 16383},
        {1.0f, 0, 32766}, {-1.0f, 32766, 0}};
    const int count = static_cast<int>(state.range(0));
    SoundSystem system;
    std::vector<PlainVoice> voices;
    for (int i = 0; i < count; ++i) {
        const Pan& pan = kPans[i % 5];
        SoundData* sound = system.LoadSound(StreamOf(EffectWav(i)), "effect", Normal);
        Instance* instance = sound->Play("sounds", true, false, pan.pan, 0.137 * i, 1.0f);
        voices.push_back(PlainVoice{&EffectSound(i).values, instance->Position(), pan.left, pan.right});
    }
    std::vector<int16_t> engineOut(kBufferSamples);
    std::vector<int16_t> plainOut(kBufferSamples);
    std::vector<int32_t> plainSums(kBufferSamples);
    double engineSeconds = 0.0;
    double plainSeconds = 0.0;
    uint64_t differing = 0;
    for (auto _ : state) {
        for (int buffer = 0; buffer < kBuffersPerSecond; ++buffer) {
            const auto start = std::chrono::steady_clock::now();
            system.Mix(engineOut.data(), kBufferSamples);
            const auto middle = std::chrono::steady_clock::now();
            PlainMix(voices, plainSums, plainOut.data(), kBufferSamples);
            const auto end = std::chrono::steady_clock::now();
            engineSeconds += std::chrono::duration<double>(middle - start).count();
            plainSeconds += std::chrono::duration<double>(end - middle).count();
            for (uint32_t k = 0; k < kBufferSamples; ++k)
                differing += engineOut[k] != plainOut[k];
        }
        benchmark::DoNotOptimize(engineOut.data());
        benchmark::DoNotOptimize(plainOut.data());
    }
    const double rounds = double(state.iterations());
    state.counters["engine_ms_per_audio_s"] = engineSeconds * 1000.0 / (rounds * kAudioSecondsPerRound);
    state.counters["plain_ms_per_audio_s"] = plainSeconds * 1000.0 / (rounds * kAudioSecondsPerRound);
    state.counters["ratio_to_plain"] = plainSeconds > 0.0 ? engineSeconds / plainSeconds : 0.0;
    state.counters["differing_samples"] = double(differing);
}
BENCHMARK(MixBesidePlainLoop)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

// Decoding speed, in seconds of audio per millisecond of CPU ("audio_s_per_ms"): the engine's
// decoder in the mixer's block size, beside vorbisfile alone in a plain loop (the limit).
void OggDecodeEngine(benchmark::State& state)
{
    const Bytes& file = MusicOgg();
    std::vector<int16_t> block(kBufferSamples);
    double audioSeconds = 0;
    for (auto _ : state) {
        OggDecoder decoder;
        decoder.Open(StreamOf(file));
        decoder.Seek(0);
        uint32_t delivered = 0;
        while (uint32_t got = decoder.Read(block.data(), kBufferSamples))
            delivered += got;
        audioSeconds += double(delivered) / kSamplesPerSecond;
        benchmark::DoNotOptimize(block.data());
    }
    state.counters["audio_s_per_ms"] = benchmark::Counter(audioSeconds / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(OggDecodeEngine)->Unit(benchmark::kMillisecond);

struct MemoryFile {
    const Bytes* bytes;
    size_t position;
};

void OggDecodeVorbisfileAlone(benchmark::State& state)
{
    const Bytes& file = MusicOgg();
    ov_callbacks callbacks = {
        [](void* out, size_t size, size_t count, void* source) {
            auto* f = static_cast<MemoryFile*>(source);
            size_t bytes = std::min(size * count, f->bytes->size() - f->position);
            std::memcpy(out, f->bytes->data() + f->position, bytes);
            f->position += bytes;
            return size != 0 ? bytes / size : 0;
        },
        [](void* source, ogg_int64_t offset, int origin) {
            auto* f = static_cast<MemoryFile*>(source);
            ogg_int64_t base = origin == SEEK_CUR ? ogg_int64_t(f->position)
                : origin == SEEK_END              ? ogg_int64_t(f->bytes->size())
                                                  : 0;
            ogg_int64_t target = base + offset;
            if (target < 0 || target > ogg_int64_t(f->bytes->size()))
                return -1;
            f->position = size_t(target);
            return 0;
        },
        [](void*) { return 0; },
        [](void* source) { return long(static_cast<MemoryFile*>(source)->position); },
    };
    std::vector<char> block(kBufferSamples * 2);
    double audioSeconds = 0;
    for (auto _ : state) {
        MemoryFile source{&file, 0};
        OggVorbis_File vf;
        if (ov_open_callbacks(&source, &vf, nullptr, 0, callbacks) != 0) {
            state.SkipWithError("vorbisfile could not open the file");
            break;
        }
        long bytes = 0;
        int section = 0;
        for (;;) {
            long got = ov_read(&vf, block.data(), int(block.size()), 0, 2, 1, &section);
            if (got <= 0)
                break;
            bytes += got;
        }
        ov_clear(&vf);
        audioSeconds += double(bytes / 2) / kSamplesPerSecond;
        benchmark::DoNotOptimize(block.data());
    }
    state.counters["audio_s_per_ms"] = benchmark::Counter(audioSeconds / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(OggDecodeVorbisfileAlone)->Unit(benchmark::kMillisecond);

// The longest the sound system's lock is held while sounds load, seen as the longest wait of a
// thread that takes the lock over and over ("max_lock_ms"). A three-second sound is decoded into
// memory, a ten-second one streamed. SDL's "dummy" driver stands in for a sound card.
void LoadHoldsTheDeviceLock(benchmark::State& state)
{
    const bool streamed = state.range(0) != 0;
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        state.SkipWithError("no audio subsystem");
        return;
    }
    const Bytes threeSeconds = EncodeOgg(2, 22050, Noisy(2, 3 * 22050));
    const Bytes& file = streamed ? MusicOgg() : threeSeconds;
    double longestWait = 0;
    {
        SoundSystem system;
        if (system.OpenDevice() != 0) {
            state.SkipWithError("no audio device");
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return;
        }
        std::atomic<bool> running{true};
        std::atomic<double> longest{0.0};
        std::thread watcher([&] {
            while (running) {
                auto before = std::chrono::steady_clock::now();
                auto after = [&] {
                    SoundSystem::DeviceLock lock(system);
                    return std::chrono::steady_clock::now();
                }();
                double waited = std::chrono::duration<double, std::milli>(after - before).count();
                if (waited > longest)
                    longest = waited;
                std::this_thread::yield();
            }
        });
        for (auto _ : state) {
            SoundData* sound = system.LoadSound(StreamOf(file), "load", Normal);
            system.UnloadSound(sound);
        }
        running = false;
        watcher.join();
        longestWait = longest;
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    state.counters["max_lock_ms"] = longestWait;
}
BENCHMARK(LoadHoldsTheDeviceLock)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace QOR::SoundSystem
