#include "Foundation/Sound/SoundData.h"
#include "Foundation/Sound/SoundInstance.h"
#include "Foundation/Sound/SoundSystem.h"
#include "Foundation/Sound/SoundTestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace QOR::SoundSystem {
namespace {

using namespace QOR::SoundTest;

constexpr uint32_t kBuffer = 4096; // one device buffer: 2048 stereo frames

// A sound system without a device, whose mixer the tests run by hand on their own buffers.
class Mixer : public ::testing::Test {
protected:
    SoundData* Load(const std::vector<int16_t>& stereoValues, StreamingMode mode = Normal, uint16_t channels = 2)
    {
        files.push_back(std::make_unique<Bytes>(MakeWav(channels, stereoValues)));
        return system.LoadSound(StreamOf(*files.back()), "test", mode);
    }
    std::vector<int16_t> MixOnce(uint32_t count = kBuffer)
    {
        std::vector<int16_t> out(count, 0x7777);
        system.Mix(out.data(), count);
        return out;
    }

    SoundSystem system;
    std::vector<std::unique_ptr<Bytes>> files; // streamed sounds read them while they live
};

TEST_F(Mixer, VolumeFollowsTheGainCurve)
{
    struct Case {
        float volume;
        int16_t expected; // a full-scale sample after the curve
    } cases[] = {{1.0f, 32766}, {0.5f, 12370}, {0.25f, 5416}, {0.0f, 0}, {-3.0f, 0}};
    SoundData* sound = Load(Constant(kBuffer * 4, 32767));
    for (const Case& c : cases) {
        Instance* instance = sound->Play("sounds", true, false, 0.0f, 0.0, c.volume);
        std::vector<int16_t> out = MixOnce();
        EXPECT_EQ(out[0], c.expected) << c.volume;
        EXPECT_EQ(out[1], c.expected) << c.volume;
        EXPECT_EQ(out[kBuffer - 1], c.expected) << c.volume;
        sound->DestroyInstance(instance);
    }
    EXPECT_EQ(MixOnce(), std::vector<int16_t>(kBuffer, 0)); // nothing playing: silence
}

TEST_F(Mixer, PanningLowersOneSide)
{
    struct Case {
        float pan;
        int16_t left, right;
    } cases[] = {{0.0f, 32766, 32766}, {0.5f, 16383, 32766}, {-0.5f, 32766, 16383}, {-1.0f, 32766, 0},
        {1.0f, 0, 32766}, {7.0f, 0, 32766}, {-7.0f, 32766, 0}};
    SoundData* sound = Load(Constant(kBuffer * 4, 32767));
    for (const Case& c : cases) {
        Instance* instance = sound->Play("sounds", true, false, c.pan, 0.0, 1.0f);
        std::vector<int16_t> out = MixOnce();
        EXPECT_EQ(out[0], c.left) << c.pan;
        EXPECT_EQ(out[1], c.right) << c.pan;
        sound->DestroyInstance(instance);
    }
}

TEST_F(Mixer, EverySampleValueMixesAsInSixtyFourBits)
{
    // Every 16-bit value on both channels, at gains from the 16-bit path and beyond it (a loud
    // group): each sample comes out as sample x gain / 32767 truncated, worked out in 64 bits.
    std::vector<int16_t> values(2 * 65536);
    for (int v = 0; v < 65536; ++v)
        values[size_t(2 * v)] = values[size_t(2 * v + 1)] = int16_t(v - 32768);
    SoundData* sound = Load(values, NeverStream);
    auto gainOf = [](float volume, float factor) {
        const float curve = float(double(float(std::exp(double(volume))) - 1.0f) / 1.718281828459045);
        return int64_t(std::min(curve * factor * 32767.0f, 16.0f * 32767.0f));
    };
    struct Case {
        float groupVolume;
        float pan;
    } cases[] = {{1.0f, 0.0f}, {1.0f, 0.5f}, {0.3f, -0.25f}, {1.05f, 0.0f}, {2.0f, 0.7f}, {40.0f, -1.0f}};
    for (const Case& c : cases) {
        system.SetGroupVolume("gains", c.groupVolume);
        Instance* instance = sound->Play("gains", false, false, c.pan, 0.0, 1.0f);
        const int64_t left = gainOf(c.groupVolume, c.pan > 0.0f ? 1.0f - c.pan : 1.0f);
        const int64_t right = gainOf(c.groupVolume, c.pan < 0.0f ? 1.0f + c.pan : 1.0f);
        size_t wrong = 0;
        for (uint32_t start = 0; start < values.size(); start += kBuffer) {
            const std::vector<int16_t> out = MixOnce();
            std::vector<int64_t> expected(kBuffer);
            bool overloud = false;
            for (uint32_t k = 0; k < kBuffer; ++k) {
                expected[k] = values[start + k] * (k % 2 == 0 ? left : right) / 32767;
                overloud = overloud || expected[k] > 32767 || expected[k] < -32768;
            }
            // A buffer whose sums leave 16 bits is scaled as a whole, which other tests check.
            for (uint32_t k = 0; k < kBuffer && !overloud; ++k)
                wrong += out[k] != expected[k];
        }
        EXPECT_EQ(wrong, 0u) << "group volume " << c.groupVolume << ", pan " << c.pan;
        sound->DestroyInstance(instance);
    }
}

TEST_F(Mixer, OverloudBufferIsScaledAsAWhole)
{
    std::vector<int16_t> a = Constant(kBuffer * 3, 1000);
    std::vector<int16_t> b = Constant(kBuffer * 3, 0);
    a[10] = b[10] = 32767;
    a[11] = b[11] = -32768;
    Load(a)->Play("sounds", false, false, 0.0f, 0.0, 1.0f);
    Load(b)->Play("sounds", false, false, 0.0f, 0.0, 1.0f);

    std::vector<int16_t> first = MixOnce();
    // Each contributes 32766 at index 10: the peak 65532 is scaled to full scale, and so is the
    // rest of this buffer with it (999 x 32767 / 65532).
    EXPECT_EQ(first[10], 32767);
    EXPECT_EQ(first[0], 499);
    EXPECT_EQ(first[kBuffer - 1], 499);
    // -32768 x 32766 / 32767 each, twice: below the largest sum in size, so the largest decides.
    EXPECT_EQ(first[11], -32767);
    // The next buffer has no peak and is left alone.
    std::vector<int16_t> second = MixOnce();
    EXPECT_EQ(second[0], 999);
    EXPECT_EQ(second[10], 999);
}

TEST_F(Mixer, NegativePeakScalesByTheSmallest)
{
    Load(Constant(kBuffer * 2, -32768))->Play("sounds", false, false, 0.0f, 0.0, 1.0f);
    Load(Constant(kBuffer * 2, -32768))->Play("sounds", false, false, 0.0f, 0.0, 1.0f);
    std::vector<int16_t> out = MixOnce();
    EXPECT_EQ(out[0], -32768);
    EXPECT_EQ(out[1], -32768);
}

TEST_F(Mixer, ThreeSecondsStayInMemoryAndLongerIsStreamed)
{
    const uint32_t threeSecondsFrames = 3 * 22050;
    SoundData* inMemory = Load(CountingStereo(threeSecondsFrames));
    SoundData* streamed = Load(CountingStereo(threeSecondsFrames + 1));
    EXPECT_FALSE(inMemory->IsStreamed());
    EXPECT_TRUE(streamed->IsStreamed());
    EXPECT_EQ(inMemory->TotalSamples(), 132300u);
    EXPECT_EQ(streamed->TotalSamples(), 132302u);
    EXPECT_DOUBLE_EQ(inMemory->LengthSeconds(), 3.0);
    EXPECT_TRUE(Load(CountingStereo(100), AlwaysStream)->IsStreamed());
    EXPECT_FALSE(Load(CountingStereo(threeSecondsFrames * 2), NeverStream)->IsStreamed());
}

TEST_F(Mixer, StreamedAndInMemorySoundsMixAlike)
{
    // The same samples played twice over, looped, once from memory and once from the decoder; the
    // buffers cross the end and wrap.
    std::vector<int16_t> values = CountingStereo(5000);
    SoundData* memory = Load(values, NeverStream);
    SoundData* streamed = Load(values, AlwaysStream);
    Instance* a = memory->Play("a", true, false, 0.0f, 0.1, 1.0f);
    Instance* b = streamed->Play("b", true, true, 0.0f, 0.1, 1.0f);
    std::vector<std::vector<int16_t>> fromMemory, fromStream;
    for (int i = 0; i < 6; ++i)
        fromMemory.push_back(MixOnce());
    a->SetPaused(true);
    b->SetPaused(false);
    for (int i = 0; i < 6; ++i)
        fromStream.push_back(MixOnce());
    EXPECT_EQ(fromMemory, fromStream);
    EXPECT_EQ(a->Position(), b->Position());
    // 0.1 s is sample 4410; six buffers later, wrapped at 10000 on the way.
    EXPECT_EQ(a->Position(), (4410u + 6 * kBuffer) % 10000u);
    // Sample k of the first buffer is the sound's sample 4410 + k, at gain 32766.
    EXPECT_EQ(fromMemory[0][0], int16_t(values[4410] * 32766 / 32767));
}

TEST_F(Mixer, UnloopedSoundEndsInsideABuffer)
{
    SoundData* sound = Load(Constant(5000, 20000));
    Instance* instance = sound->Play("sounds", false, false, 0.0f, 0.0, 1.0f);
    std::vector<int16_t> first = MixOnce();
    std::vector<int16_t> second = MixOnce();
    EXPECT_EQ(first[kBuffer - 1], 19999);
    EXPECT_EQ(second[5000 - kBuffer - 1], 19999);
    EXPECT_EQ(second[5000 - kBuffer], 0); // the rest of the buffer is silence
    EXPECT_EQ(second[kBuffer - 1], 0);
    EXPECT_EQ(instance->Position(), 5000u);
    EXPECT_TRUE(instance->IsPlaying());
    EXPECT_EQ(MixOnce(), std::vector<int16_t>(kBuffer, 0));
    EXPECT_FALSE(instance->IsPlaying());
    EXPECT_EQ(sound->Instances().size(), 1u); // stays until removed
    system.RemoveFinishedInstances();
    EXPECT_TRUE(sound->Instances().empty());
    EXPECT_EQ(sound->LastInstance(), nullptr);
}

// A stream whose reads stop delivering at a byte position, as a file cut short or a read error
// under a streamed sound would; its size is still the whole file's.
SDL_RWops* CutShort(SDL_RWops* inner, int64_t end)
{
    struct Cut {
        SDL_RWops* inner;
        int64_t end;
    };
    SDL_RWops* stream = SDL_AllocRW();
    stream->hidden.unknown.data1 = new Cut{inner, end};
    stream->size = [](SDL_RWops* s) { return SDL_RWsize(static_cast<Cut*>(s->hidden.unknown.data1)->inner); };
    stream->seek = [](SDL_RWops* s, Sint64 offset, int whence) {
        return SDL_RWseek(static_cast<Cut*>(s->hidden.unknown.data1)->inner, offset, whence);
    };
    stream->read = [](SDL_RWops* s, void* buffer, size_t size, size_t count) {
        Cut* c = static_cast<Cut*>(s->hidden.unknown.data1);
        const int64_t position = SDL_RWtell(c->inner);
        const int64_t left = position < c->end ? c->end - position : 0;
        count = std::min<size_t>(count, size_t(left) / size);
        return count > 0 ? SDL_RWread(c->inner, buffer, size, count) : size_t(0);
    };
    stream->write = [](SDL_RWops*, const void*, size_t, size_t) { return size_t(0); };
    stream->close = [](SDL_RWops* s) {
        Cut* c = static_cast<Cut*>(s->hidden.unknown.data1);
        SDL_RWclose(c->inner);
        delete c;
        SDL_FreeRW(s);
        return 0;
    };
    return stream;
}

TEST_F(Mixer, DecoderThatEndsEarlyLeavesSilence)
{
    // The file holds three buffers of samples, but its stream delivers only one and a half. The
    // streamed instance reads what arrives; the rest of its second buffer is silence, not what its
    // first buffer held.
    files.push_back(std::make_unique<Bytes>(MakeWav(2, Constant(3 * kBuffer, 20000))));
    const int64_t header = int64_t(files.back()->size()) - 3 * kBuffer * 2;
    SoundData* sound =
        system.LoadSound(CutShort(StreamOf(*files.back()), header + (kBuffer + kBuffer / 2) * 2), "cut", AlwaysStream);
    ASSERT_EQ(sound->TotalSamples(), 3 * kBuffer);
    sound->Play("sounds", false, false, 0.0f, 0.0, 1.0f);

    EXPECT_EQ(MixOnce(), std::vector<int16_t>(kBuffer, 19999));
    std::vector<int16_t> second = MixOnce();
    std::vector<int16_t> expected(kBuffer, 0);
    std::fill(expected.begin(), expected.begin() + kBuffer / 2, int16_t(19999));
    EXPECT_EQ(second, expected);
}

TEST_F(Mixer, ShortLoopWrapsManyTimesInOneBuffer)
{
    // 50 frames, far shorter than a buffer: every buffer repeats the sound, from memory or streamed.
    std::vector<int16_t> values = CountingStereo(50);
    for (StreamingMode mode : {NeverStream, AlwaysStream}) {
        SoundData* sound = Load(values, mode);
        Instance* instance = sound->Play("sounds", true, false, 0.0f, 0.0, 1.0f);
        for (int buffer = 0; buffer < 3; ++buffer) {
            std::vector<int16_t> out = MixOnce();
            for (uint32_t k = 0; k < kBuffer; ++k) {
                uint32_t index = (buffer * kBuffer + k) % 100;
                ASSERT_EQ(out[k], int16_t(values[index] * 32766 / 32767)) << mode << " " << buffer << " " << k;
            }
        }
        EXPECT_EQ(instance->Position(), (3 * kBuffer) % 100);
        system.UnloadSound(sound);
    }
}

TEST_F(Mixer, MonoSoundsPlayOnBothChannels)
{
    std::vector<int16_t> mono(3000);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = int16_t(i);
    SoundData* sound = Load(mono, Normal, 1);
    EXPECT_EQ(sound->TotalSamples(), 6000u);
    Instance* instance = sound->Play("sounds", false, false, 0.0f, 0.0, 1.0f);
    instance->Seek(1001.0 / 44100.0);
    EXPECT_EQ(instance->Position(), 1000u);
    std::vector<int16_t> out = MixOnce();
    EXPECT_EQ(out[0], int16_t(500 * 32766 / 32767));
    EXPECT_EQ(out[1], out[0]);
    EXPECT_EQ(out[3], int16_t(501 * 32766 / 32767));
}

TEST_F(Mixer, SeekStaysInsideTheSoundOnWholeFrames)
{
    SoundData* sound = Load(CountingStereo(22050)); // one second
    Instance* instance = sound->Play("sounds", false, true, 0.0f, 0.0, 1.0f);
    struct Case {
        double seconds;
        uint32_t position;
    } cases[] = {{0.25, 11024}, {0.5, 22050}, {1.0 / 44100, 0}, {3.0 / 44100, 2}, {-1.0, 0}, {5.0, 44100},
        {std::nan(""), 0}};
    for (const Case& c : cases) {
        instance->Seek(c.seconds);
        EXPECT_EQ(instance->Position(), c.position) << c.seconds;
    }
    EXPECT_EQ(sound->Play("sounds", false, false, 0.0f, -2.0, 1.0f)->Position(), 0u);
    EXPECT_EQ(sound->Play("sounds", false, false, 0.0f, 9.0, 1.0f)->Position(), 44100u);
}

TEST_F(Mixer, GroupVolumes)
{
    system.SetGroupVolume("music", 0.5f);
    Group* music = system.FindGroup("music");
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->volume, 0.5f);
    EXPECT_TRUE(music->instances.empty());
    EXPECT_EQ(system.FindGroup(""), nullptr);
    EXPECT_EQ(system.FindGroup(nullptr), nullptr);
    EXPECT_EQ(system.FindGroup("Music"), nullptr); // names match exactly

    SoundData* sound = Load(Constant(kBuffer * 2, 32767));
    Instance* instance = sound->Play("music", true, false, 0.0f, 0.0, 1.0f);
    EXPECT_EQ(instance->GetGroup(), music);
    EXPECT_EQ(MixOnce()[0], 12370); // group 0.5 x instance 1

    system.SetGroupVolume("", 0.25f); // every group
    EXPECT_EQ(system.GetGroupVolume("music"), 0.25f);
    EXPECT_EQ(MixOnce()[0], 5416);

    // Moving to another group leaves the first one.
    system.AssignGroup(instance, "sounds");
    EXPECT_TRUE(music->instances.empty());
    ASSERT_EQ(system.FindGroup("sounds")->instances.size(), 1u);
    EXPECT_EQ(system.GetGroupVolume("sounds"), 1.0f);
    EXPECT_EQ(MixOnce()[0], 32766);

    system.SetGroupVolume("sounds", 40.0f); // far above 1: scaled, never wrapped around
    std::vector<int16_t> loud = MixOnce();
    EXPECT_EQ(loud[0], 32767);
    EXPECT_EQ(loud[1], 32767);
}

TEST_F(Mixer, StoppingPausingAndCollectingInstances)
{
    SoundData* sound = Load(Constant(kBuffer * 2, 1000));
    SoundData* other = Load(Constant(kBuffer * 2, 1000));
    Instance* music = sound->Play("music", true, false, 0.0f, 0.0, 1.0f);
    Instance* effect = other->Play("sounds", true, false, 0.0f, 0.0, 1.0f);
    Instance* paused = other->Play("sounds", true, true, 0.0f, 0.0, 1.0f);
    Instance* nameless = other->Play("", true, false, 0.0f, 0.0, 1.0f);
    Instance* alsoNameless = other->Play(nullptr, true, false, 0.0f, 0.0, 1.0f);
    EXPECT_EQ(nameless->GetGroup(), alsoNameless->GetGroup()); // one shared nameless group
    EXPECT_EQ(other->LastInstance(), alsoNameless);

    std::vector<Instance*> all = {nullptr};
    EXPECT_EQ(system.GetAllInstances(all), 5u);
    EXPECT_EQ(all, (std::vector<Instance*>{nullptr, music, effect, paused, nameless, alsoNameless}));

    MixOnce();
    EXPECT_EQ(paused->Position(), 0u); // paused instances do not move
    EXPECT_EQ(effect->Position(), kBuffer);

    system.StopGroup("sounds");
    EXPECT_FALSE(effect->IsPlaying());
    EXPECT_FALSE(paused->IsPlaying());
    EXPECT_TRUE(music->IsPlaying());
    effect->SetPaused(true); // a stopped instance is not paused again
    EXPECT_FALSE(effect->IsPaused());
    system.StopGroup("nothing");
    EXPECT_TRUE(music->IsPlaying());

    system.RemoveFinishedInstances();
    all.clear();
    EXPECT_EQ(system.GetAllInstances(all), 3u);
    EXPECT_EQ(all, (std::vector<Instance*>{music, nameless, alsoNameless}));

    system.StopGroup(nullptr);
    EXPECT_FALSE(music->IsPlaying());
    EXPECT_FALSE(nameless->IsPlaying());
    system.RemoveFinishedInstances();
    all.clear();
    EXPECT_EQ(system.GetAllInstances(all), 0u);
    EXPECT_EQ(sound->LastInstance(), nullptr);

    // A pointer that is not one of the sound's instances, or not a loaded sound, is left alone.
    Instance* kept = sound->Play("music", false, false, 0.0f, 0.0, 1.0f);
    other->DestroyInstance(kept);
    EXPECT_TRUE(kept->IsPlaying());
    sound->SetVolume(-1.0f);
    EXPECT_EQ(kept->Volume(), 0.0f);
    sound->SetPaused(true);
    EXPECT_TRUE(kept->IsPaused());
    sound->Stop();
    EXPECT_FALSE(kept->IsPlaying());
    SoundSystem elsewhere;
    system.UnloadSound(nullptr);
    SoundData* foreign = elsewhere.LoadSound(StreamOf(*files.front()), "foreign", Normal);
    system.UnloadSound(foreign);
    EXPECT_EQ(foreign->TotalSamples(), kBuffer * 2);
}

TEST_F(Mixer, ReloadingAPlayingSoundKeepsItsInstancesSafe)
{
    SoundData* sound = Load(Constant(kBuffer * 8, 3000), AlwaysStream);
    Instance* instance = sound->Play("sounds", true, false, 0.0f, 0.0, 1.0f);
    for (int i = 0; i < 5; ++i)
        MixOnce();
    Bytes shorter = MakeWav(2, Constant(1000, 2000));
    sound->Load(StreamOf(shorter), Normal);
    EXPECT_LE(instance->Position(), 1000u);
    EXPECT_FALSE(sound->IsStreamed());
    std::vector<int16_t> out = MixOnce();
    EXPECT_EQ(out[0], 1999);
    sound->FreeData();
    EXPECT_EQ(sound->TotalSamples(), 0u);
    EXPECT_EQ(MixOnce(), std::vector<int16_t>(kBuffer, 0)); // nothing left to play, nothing read
}

TEST_F(Mixer, UnknownFormatIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Bytes mp3 = {'I', 'D', '3', 4, 0, 0, 0, 0};
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO); // the report's text goes to standard output
            system.LoadSound(StreamOf(mp3), "song.mp3", Normal);
        },
        [](int) { return true; }, "File format not supported");
}

// A real device and its audio thread; the test command chooses SDL's "dummy" driver, which needs no
// hardware. Where the environment offers no audio driver or device at all, these tests are skipped:
// that is not the engine's fault.
class SoundDeviceThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            GTEST_SKIP() << "no audio driver here (" << SDL_GetError() << "); run with SDL_AUDIODRIVER=dummy";
        initialised = true;
    }
    void TearDown() override
    {
        if (initialised)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    bool initialised = false;
};

// Opens the system's device, or skips the test when the driver opens none.
#define OPEN_OR_SKIP(system)                                                                                   \
    if ((system).OpenDevice() != 0)                                                                            \
    GTEST_SKIP() << "the audio driver opens no device (" << SDL_GetError() << ")"

TEST_F(SoundDeviceThreads, OpensAndMixesOnTheAudioThread)
{
    SoundSystem system;
    EXPECT_EQ(CurrentSoundSystem, &system);
    OPEN_OR_SKIP(system);
    EXPECT_TRUE(system.HasDevice());
    EXPECT_EQ(system.BufferSamples(), kBuffer);
    Bytes file = MakeWav(2, CountingStereo(22050));
    SoundData* sound = system.LoadSound(StreamOf(file), "tone", AlwaysStream);
    Instance* instance = sound->Play("sounds", true, false, 0.0f, 0.0, 1.0f);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (instance->Position() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(instance->Position(), 0u);
    system.CloseDevice();
    EXPECT_FALSE(system.HasDevice());
    std::vector<Instance*> all;
    EXPECT_EQ(system.GetAllInstances(all), 0u);
}

TEST(NullDevice, LeavesTheGameSilentAndUnreported)
{
    SDL_QuitSubSystem(SDL_INIT_AUDIO); // no audio subsystem: no device can open
    SoundSystem system;
    EXPECT_EQ(system.OpenDevice(), 1);
    EXPECT_FALSE(system.HasDevice());
    EXPECT_EQ(system.Device(), 0u);
    EXPECT_EQ(system.BufferSamples(), 0u);
    Bytes file = MakeWav(2, Constant(1000, 100));
    SoundData* sound = system.LoadSound(StreamOf(file), "quiet", Normal);
    Instance* instance = sound->Play("sounds", false, false, 0.0f, 0.0, 1.0f);
    EXPECT_TRUE(instance->IsPlaying());
    system.UnloadSound(sound);
}

// A stream that, on every read, asks another thread to take the device lock: a load that held the
// lock while decoding would make that thread wait until the load is over.
struct LockProbe {
    SDL_RWops* inner;
    SoundSystem* system;
    int reads = 0;
    int blocked = 0;
};

SDL_RWops* ProbeLock(SDL_RWops* inner, LockProbe& probe)
{
    probe.inner = inner;
    SDL_RWops* stream = SDL_AllocRW();
    stream->hidden.unknown.data1 = &probe;
    stream->size = [](SDL_RWops* s) { return SDL_RWsize(static_cast<LockProbe*>(s->hidden.unknown.data1)->inner); };
    stream->seek = [](SDL_RWops* s, Sint64 offset, int whence) {
        return SDL_RWseek(static_cast<LockProbe*>(s->hidden.unknown.data1)->inner, offset, whence);
    };
    stream->read = [](SDL_RWops* s, void* buffer, size_t size, size_t count) {
        auto* p = static_cast<LockProbe*>(s->hidden.unknown.data1);
        ++p->reads;
        auto locked = std::make_shared<std::atomic<bool>>(false);
        std::thread other([locked, system = p->system] {
            SoundSystem::DeviceLock lock(*system);
            *locked = true;
        });
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!*locked && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (*locked) {
            other.join();
        } else {
            ++p->blocked;
            other.detach(); // it gets the lock once the load lets go of it
        }
        return SDL_RWread(p->inner, buffer, size, count);
    };
    stream->write = [](SDL_RWops*, const void*, size_t, size_t) { return size_t(0); };
    stream->close = [](SDL_RWops* s) {
        SDL_RWclose(static_cast<LockProbe*>(s->hidden.unknown.data1)->inner);
        SDL_FreeRW(s);
        return 0;
    };
    return stream;
}

TEST_F(SoundDeviceThreads, DecodingIntoMemoryDoesNotHoldTheDeviceLock)
{
    SoundSystem system;
    OPEN_OR_SKIP(system);
    Bytes ogg = EncodeOgg(2, 22050, Tone(2, 22050));
    LockProbe probe;
    std::string path = WriteTestFile("lock-probe.ogg", ogg);
    probe.system = &system;
    SoundData* sound = system.LoadSound(ProbeLock(SDL_RWFromFile(path.c_str(), "rb"), probe), "tone", Normal);
    EXPECT_FALSE(sound->IsStreamed());
    EXPECT_EQ(sound->TotalSamples(), 44100u);
    EXPECT_GT(probe.reads, 0);
    EXPECT_EQ(probe.blocked, 0);
}

} // namespace
} // namespace QOR::SoundSystem

namespace QOR::SoundSystem {
namespace {

// The main thread plays and stops while a loader thread loads and unloads, with the mixer running
// on the audio thread, or with no device at all (where only the sound system's own lock keeps the
// two threads apart).
void PlayWhileLoading(SoundSystem& system, bool mixByHand)
{
    const Bytes effect = MakeWav(2, CountingStereo(3000));
    const Bytes music = MakeWav(2, CountingStereo(3 * 22050 + 500));
    SoundData* kept = system.LoadSound(StreamOf(effect), "kept", Normal);
    std::atomic<bool> done{false};
    std::thread loader([&] {
        for (int i = 0; i < 150; ++i) {
            SoundData* sound = system.LoadSound(StreamOf(i % 2 == 0 ? effect : music), "loaded", Normal);
            sound->Play("sounds", true, false, 0.0f, 0.01 * i, 1.0f);
            system.UnloadSound(sound);
        }
        done = true;
    });
    std::vector<int16_t> out(kBuffer);
    int rounds = 0;
    while (!done || rounds < 40) {
        Instance* instance = kept->Play(rounds % 3 == 0 ? "music" : "sounds", rounds % 2 == 0, false, 0.0f, 0.0, 0.5f);
        system.SetGroupVolume("music", 0.1f * float(rounds % 10));
        if (mixByHand) {
            SoundSystem::DeviceLock lock(system);
            system.Mix(out.data(), kBuffer);
        }
        instance->Stop();
        system.RemoveFinishedInstances();
        ++rounds;
    }
    loader.join();
    std::vector<Instance*> all;
    system.GetAllInstances(all);
    EXPECT_TRUE(all.empty());
}

TEST_F(SoundDeviceThreads, PlayingWhileAnotherThreadLoads)
{
    SoundSystem system;
    OPEN_OR_SKIP(system);
    PlayWhileLoading(system, false);
}

TEST(NullDeviceThreads, PlayingWhileAnotherThreadLoads)
{
    SoundSystem system;
    PlayWhileLoading(system, true);
}

// Ends the test program when the work it watches makes no progress for a minute: a deadlock is a
// failure to report, not a hang until the test command's timeout. However slow the machine (or the
// thread checker), one step of the work takes far less.
class DeadlockWatch {
public:
    explicit DeadlockWatch(const char* what)
        : watcher([this, what] {
              std::unique_lock<std::mutex> lock(mutex);
              while (!done) {
                  const uint64_t seen = steps;
                  if (!changed.wait_for(lock, std::chrono::seconds(60), [&] { return done || steps != seen; })) {
                      std::fprintf(stderr, "Deadlock: %s\n", what);
                      std::abort();
                  }
              }
          })
    {
    }
    ~DeadlockWatch()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        changed.notify_one();
        watcher.join();
    }
    void Progress()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++steps;
        }
        changed.notify_one();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    uint64_t steps = 0;
    std::thread watcher;
};

// The device is closed and opened again and again while another thread works inside the sound
// system, its calls nested inside a lock of its own, and the audio thread mixes what it plays. The
// inner locks must be the outer one, and closing must wait for the thread inside.
TEST_F(SoundDeviceThreads, ClosingAndReopeningWhileAnotherThreadIsInside)
{
    SoundSystem system;
    OPEN_OR_SKIP(system);
    const Bytes effect = MakeWav(2, CountingStereo(3000));
    DeadlockWatch watch("closing or reopening the audio device while another thread is in the sound system");
    std::atomic<bool> stop{false};
    std::atomic<int> entries{0};
    // Set while this thread closes or opens the device. The lock is not fair: a worker that took it
    // again at once could starve the close for as long as it liked, so between rounds it stands
    // aside until the change is through.
    std::atomic<bool> changing{false};
    // The worker holds its outer lock nearly all the time, so that the audio thread is mostly
    // waiting for it and a close always finds someone inside.
    std::thread worker([&] {
        while (!stop) {
            {
                SoundSystem::DeviceLock outer(system);
                ++entries;
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3);
                do {
                    system.SetGroupVolume("music", 0.5f);
                    SoundData* sound = system.LoadSound(StreamOf(effect), "effect", Normal);
                    sound->Play("music", true, false, 0.0f, 0.0, 1.0f);
                    std::vector<Instance*> all;
                    system.GetAllInstances(all);
                    EXPECT_EQ(all.size(), 1u);
                    system.StopGroup("music");
                    system.UnloadSound(sound);
                    system.RemoveFinishedInstances();
                } while (std::chrono::steady_clock::now() < until);
            }
            while (changing && !stop)
                std::this_thread::yield();
        }
    });
    // Waits until the worker is inside its lock, so that the change that follows meets it there.
    const auto waitForWorkerInside = [&] {
        const int seen = entries;
        while (entries == seen)
            std::this_thread::yield();
    };
    for (int i = 0; i < 12; ++i) {
        waitForWorkerInside();
        changing = true;
        system.CloseDevice();
        changing = false;
        EXPECT_FALSE(system.HasDevice());
        waitForWorkerInside();
        changing = true;
        EXPECT_EQ(system.OpenDevice(), 0);
        changing = false;
        watch.Progress();
    }
    stop = true;
    worker.join();
    std::vector<Instance*> all;
    EXPECT_EQ(system.GetAllInstances(all), 0u);
}

} // namespace
} // namespace QOR::SoundSystem
