#include "Foundation/Sound/SoundSystem.h"

#include "Foundation/Sound/AudioDevice.h"
#include "Foundation/Sound/SoundData.h"
#include "Foundation/Sound/SoundInstance.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace QOR::SoundSystem {

SoundSystem* CurrentSoundSystem = nullptr;

namespace {

constexpr double kCurveScale = 1.718281828459045; // e - 1: the curve maps volume 1 to 1
constexpr float kFullGain = 32767.0f;
// Group volumes are not clamped, so the curve can climb far above 1; the gain is held where one
// instance's products and the sum of many still fit their integers.
constexpr float kHighestGain = 16.0f * kFullGain;

// Linear volume to the curve (e^v - 1) / (e - 1): a double exponential rounded to single precision
// before and after the division, so that volume 1 gives the gain 32766 and 0.5 gives 12370.
float Curve(float volume)
{
    float exponential = static_cast<float>(std::exp(static_cast<double>(volume)));
    return static_cast<float>(static_cast<double>(exponential - 1.0f) / kCurveScale);
}

int32_t Gain(float curve, float panFactor)
{
    float gain = curve * panFactor * kFullGain;
    if (!(gain > 0.0f))
        return 0;
    if (gain > kHighestGain)
        gain = kHighestGain;
    return static_cast<int32_t>(gain);
}

// Gains up to this are 16-bit numbers like the samples, so an instance's products come from 16-bit
// multiplies and stay below 2^30. Volumes up to 1 give at most 32766; only group volumes above 1
// need the 64-bit path.
constexpr int32_t kNarrowGainLimit = 32767;

// p / 32767 truncated towards zero, for |p| < 2^30 - 1, without a division: on the magnitude a,
// a / 32767 = (a + (a >> 15) + 1) >> 15 holds for every such a (checked one by one). The same
// result as the 64-bit division, bit for bit, in operations every vector unit has.
inline int32_t DivideBy32767(int32_t p)
{
    const int32_t sign = p >> 31; // 0 or -1
    const uint32_t magnitude = uint32_t((p ^ sign) - sign);
    const uint32_t quotient = (magnitude + (magnitude >> 15) + 1) >> 15;
    return int32_t((quotient ^ uint32_t(sign)) - uint32_t(sign));
}

// mix[2f] += samples[2f] x left / 32767 and mix[2f + 1] += samples[2f + 1] x right / 32767. A
// counted loop over unaliased arrays, which the compiler turns into vector lanes.
void AccumulateNarrow(int32_t* __restrict mix, const int16_t* __restrict samples, size_t frames, int16_t left,
    int16_t right)
{
    for (size_t f = 0; f < frames; ++f) {
        mix[2 * f] += DivideBy32767(int32_t(samples[2 * f]) * left);
        mix[2 * f + 1] += DivideBy32767(int32_t(samples[2 * f + 1]) * right);
    }
}

void AccumulateWide(int32_t* __restrict mix, const int16_t* __restrict samples, size_t frames, int64_t left,
    int64_t right)
{
    for (size_t f = 0; f < frames; ++f) {
        mix[2 * f] += static_cast<int32_t>(samples[2 * f] * left / 32767);
        mix[2 * f + 1] += static_cast<int32_t>(samples[2 * f + 1] * right / 32767);
    }
}

// Whether any sum leaves the 16-bit range; largest and smallest start where the buffer's scaling
// rule starts them.
void FindPeaks(const int32_t* __restrict mix, size_t count, int32_t& largest, int32_t& smallest)
{
    int32_t high = -32768;
    int32_t low = 32767;
    for (size_t k = 0; k < count; ++k) {
        high = std::max(high, mix[k]);
        low = std::min(low, mix[k]);
    }
    largest = high;
    smallest = low;
}

void Narrow(int16_t* __restrict output, const int32_t* __restrict mix, size_t count)
{
    for (size_t k = 0; k < count; ++k)
        output[k] = static_cast<int16_t>(mix[k]);
}

} // namespace

SoundSystem::SoundSystem() : m_device(std::make_unique<NullAudioDevice>())
{
    CurrentSoundSystem = this;
}

SoundSystem::~SoundSystem()
{
    CloseDevice();
    if (CurrentSoundSystem == this)
        CurrentSoundSystem = nullptr;
}

int SoundSystem::OpenDevice()
{
    std::lock_guard<std::mutex> change(m_deviceChange);
    if (m_deviceId.load() != 0)
        return 0;
    std::unique_ptr<SdlAudioDevice> opened = SdlAudioDevice::Open(*this);
    if (opened == nullptr)
        return 1; // no sound card is not an error: the game plays silent
    AudioDevice* device = opened.get();
    std::unique_ptr<AudioDevice> previous;
    {
        DeviceLock lock(*this);
        m_mix.reserve(device->BufferSamples());
        m_active.reserve(64);
        previous = std::exchange(m_device, std::move(opened));
        m_deviceId.store(device->Id());
    }
    // Outside the lock: SDL takes its own device lock to unpause, and its audio thread holds that
    // one while it waits for ours. m_deviceChange keeps the device alive until here.
    device->Start();
    return 0;
}

void SoundSystem::DestroySoundsAndGroups()
{
    for (SoundData* sound : m_sounds)
        delete sound;
    m_sounds.clear();
    for (Group* group : m_groups)
        delete group;
    m_groups.clear();
    m_groupsByName.clear();
}

void SoundSystem::CloseDevice()
{
    std::lock_guard<std::mutex> change(m_deviceChange);
    std::unique_ptr<AudioDevice> closing;
    {
        DeviceLock lock(*this);
        DestroySoundsAndGroups();
        closing = std::exchange(m_device, std::make_unique<NullAudioDevice>());
        m_deviceId.store(0);
    }
    // SDL waits here for a buffer being mixed, and the mixer needs the lock: so not under it. That
    // buffer finds no sound left to mix.
    closing.reset();
}

uint32_t SoundSystem::BufferSamples()
{
    DeviceLock lock(*this);
    return m_device->BufferSamples();
}

void SoundSystem::AudioCallback(void* userData, uint8_t* output, int byteCount)
{
    static_cast<SoundSystem*>(userData)->Mix(reinterpret_cast<int16_t*>(output), static_cast<uint32_t>(byteCount) / 2);
}

void SoundSystem::Mix(int16_t* output, uint32_t count)
{
    DeviceLock lock(*this);
    // Channels alternate from the first sample; an odd tail sample of a strange caller stays silent
    // so that every instance keeps to whole frames.
    if (count % 2 != 0)
        output[--count] = 0;
    if (count == 0)
        return;

    m_mix.assign(count, 0);
    m_active.clear();
    for (Group* group : m_groups)
        for (Instance* instance : group->instances)
            if (instance->m_playing && !instance->m_paused)
                m_active.push_back(instance);

    for (Instance* instance : m_active) {
        instance->Advance(count);
        float pan = instance->m_pan;
        float curve = Curve(instance->m_group->volume * instance->m_volume);
        instance->m_leftGain = Gain(curve, pan > 0.0f ? 1.0f - pan : 1.0f);
        instance->m_rightGain = Gain(curve, pan < 0.0f ? 1.0f + pan : 1.0f);
    }

    int32_t* mix = m_mix.data();
    const size_t frames = count / 2;
    for (Instance* instance : m_active) {
        const int32_t left = instance->m_leftGain;
        const int32_t right = instance->m_rightGain;
        if (left == 0 && right == 0)
            continue;
        if (left <= kNarrowGainLimit && right <= kNarrowGainLimit)
            AccumulateNarrow(mix, instance->m_samples, frames, int16_t(left), int16_t(right));
        else
            AccumulateWide(mix, instance->m_samples, frames, left, right);
    }

    int32_t largest = 0;
    int32_t smallest = 0;
    FindPeaks(mix, count, largest, smallest);
    // Too loud: the whole buffer is scaled down so that its peak just fits, rather than clipped.
    if (largest > 32767 || smallest < -32768) {
        int64_t numerator = 32767;
        int64_t denominator = largest;
        if (-int64_t(smallest) > int64_t(largest)) {
            numerator = -32768;
            denominator = smallest;
        }
        for (uint32_t k = 0; k < count; ++k)
            output[k] = static_cast<int16_t>(mix[k] * numerator / denominator);
    } else {
        Narrow(output, mix, count);
    }
}

SoundData* SoundSystem::LoadSound(SDL_RWops* stream, const char* name, StreamingMode mode)
{
    auto* sound = new SoundData(*this, name);
    sound->Load(stream, mode);
    DeviceLock lock(*this);
    m_sounds.push_back(sound);
    return sound;
}

void SoundSystem::UnloadSound(SoundData* sound)
{
    DeviceLock lock(*this);
    auto found = std::find(m_sounds.begin(), m_sounds.end(), sound);
    if (found == m_sounds.end())
        return;
    m_sounds.erase(found);
    delete sound;
}

Group* SoundSystem::FindOrCreateGroup(const char* name)
{
    std::string_view key = name != nullptr ? name : "";
    auto found = m_groupsByName.find(key);
    if (found != m_groupsByName.end())
        return found->second;
    auto* group = new Group;
    group->name = key;
    m_groups.push_back(group);
    m_groupsByName.emplace(group->name, group);
    return group;
}

void SoundSystem::AssignGroup(Instance* instance, const char* groupName)
{
    if (instance == nullptr)
        return;
    DeviceLock lock(*this);
    Group* group = FindOrCreateGroup(groupName);
    if (instance->m_group == group)
        return;
    // Leaving the old group matters: an instance listed in two groups would be mixed twice and
    // left behind in one of them when destroyed.
    if (instance->m_group != nullptr)
        std::erase(instance->m_group->instances, instance);
    group->instances.push_back(instance);
    instance->m_group = group;
}

Group* SoundSystem::FindGroup(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    DeviceLock lock(*this);
    auto found = m_groupsByName.find(std::string_view(name));
    return found != m_groupsByName.end() ? found->second : nullptr;
}

void SoundSystem::StopGroup(const char* name)
{
    DeviceLock lock(*this);
    if (name == nullptr || name[0] == '\0') {
        for (Group* group : m_groups)
            for (Instance* instance : group->instances)
                instance->m_playing = false;
        return;
    }
    if (Group* group = FindGroup(name))
        for (Instance* instance : group->instances)
            instance->m_playing = false;
}

void SoundSystem::SetGroupVolume(const char* name, float volume)
{
    DeviceLock lock(*this);
    if (name == nullptr || name[0] == '\0') {
        for (Group* group : m_groups)
            group->volume = volume;
        return;
    }
    FindOrCreateGroup(name)->volume = volume;
}

float SoundSystem::GetGroupVolume(const char* name)
{
    DeviceLock lock(*this);
    Group* group = FindGroup(name);
    return group != nullptr ? group->volume : 1.0f;
}

size_t SoundSystem::GetAllInstances(std::vector<Instance*>& out)
{
    DeviceLock lock(*this);
    size_t before = out.size();
    for (Group* group : m_groups)
        out.insert(out.end(), group->instances.begin(), group->instances.end());
    return out.size() - before;
}

void SoundSystem::RemoveFinishedInstances()
{
    DeviceLock lock(*this);
    for (SoundData* sound : m_sounds) {
        auto& instances = sound->m_instances;
        size_t kept = 0;
        for (Instance* instance : instances) {
            if (instance->m_playing) {
                instances[kept++] = instance;
                continue;
            }
            if (sound->m_lastInstance == instance)
                sound->m_lastInstance = nullptr;
            delete instance;
        }
        instances.resize(kept);
    }
}

} // namespace QOR::SoundSystem
