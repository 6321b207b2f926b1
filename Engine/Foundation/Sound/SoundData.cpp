/*
 * Loads a sound and serves its samples to the mixer. Load detects the format, builds a decoder
 * and, unless the sound is streamed, decodes it whole, all before taking the device lock; the
 * result is then swapped in under that lock. Instances are raw pointers the sound owns and
 * deletes. Every public call takes the device lock, while ReadAt expects its caller to hold it
 * already.
 */
#include "Foundation/Sound/SoundData.h"

#include "Foundation/Report/Report.h"
#include "Foundation/Sound/SoundDecoder.h"
#include "Foundation/Sound/SoundInstance.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace QOR::SoundSystem {

namespace {

// Decoded samples are read in blocks and the buffer grows with what really arrives: the length a
// file announces is only a hint, never an allocation size.
constexpr uint32_t kDecodeBlockSamples = 64 * 1024;
constexpr uint32_t kLargestTrustedReserve = 8 * 1024 * 1024; // 16 MiB of samples, about 3 minutes

// In any other mode a sound streams when its length in seconds (interleaved samples over
// kSamplesPerSecond) exceeds kLongestSoundInMemory.
bool ShouldStream(StreamingMode mode, uint32_t totalSamples)
{
    if (mode == AlwaysStream)
        return true;
    if (mode == NeverStream)
        return false;
    return double(totalSamples) / kSamplesPerSecond > kLongestSoundInMemory;
}

// Never reads past announced and stops at the first block the decoder leaves short. Example:
// announced 100000 reads 65536, then asks for 34464; if 30000 arrive, 4464 are missing, filled
// becomes 95536 and the loop ends. Announced 0 gives an empty vector.
std::vector<int16_t> DecodeWhole(SoundDecoder& decoder, uint32_t announced)
{
    std::vector<int16_t> samples;
    samples.reserve(std::min(announced, kLargestTrustedReserve));
    size_t filled = 0;
    while (filled < announced) {
        size_t block = std::min<size_t>(kDecodeBlockSamples, announced - filled);
        samples.resize(filled + block);
        uint32_t missing = decoder.ReadSamples(samples.data() + filled, static_cast<uint32_t>(block));
        filled += block - missing;
        if (missing > 0)
            break;
    }
    // A sound that delivers less than it announced ends where its data ends.
    samples.resize(filled & ~size_t(1));
    // The resize above drops an odd trailing sample so frames stay left/right pairs; shrinking
    // returns room reserved for a longer announced length.
    samples.shrink_to_fit();
    return samples;
}

} // namespace

SoundData::SoundData(SoundSystem& system, const char* name) : m_system(system), m_name(name != nullptr ? name : "") {}

// Instances are deleted before the data is freed; each one's destructor takes it out of its group.
SoundData::~SoundData()
{
    DestroyAllInstances();
    FreeData();
}

void SoundData::Load(SDL_RWops* stream, StreamingMode mode)
{
    std::unique_ptr<SoundDecoder> decoder;
    std::vector<int16_t> samples;
    uint32_t total = 0;
    bool streamed = false;

    // DetectFormat moves the stream, so it is rewound before the decoder reads it.
    uint32_t format = DetectFormat(stream);
    if (stream != nullptr)
        SDL_RWseek(stream, 0, RW_SEEK_SET);
    decoder.reset(CreateDecoder(format));
    if (decoder == nullptr) {
        ReportError("File format not supported");
        // Whoever debugs on finds a sound with nothing to play.
        if (stream != nullptr)
            SDL_RWclose(stream);
    } else {
        // A failed Open leaves a sample count of 0, so the sound ends up with nothing to play.
        decoder->Open(stream);
        total = decoder->SampleCount();
        decoder->Seek(0);
        streamed = ShouldStream(mode, total);
        if (!streamed) {
            // total becomes what really decoded, possibly less than announced; the closed decoder
            // is still kept, and ReadAt consults it only while m_streamed is set.
            samples = DecodeWhole(*decoder, total);
            total = static_cast<uint32_t>(samples.size());
            decoder->Close();
        }
    }

    // Only the hand-over holds the device lock; the old data goes after the lock is released.
    std::unique_ptr<SoundDecoder> oldDecoder;
    std::vector<int16_t> oldSamples;
    {
        SoundSystem::DeviceLock lock(m_system);
        m_mode = mode;
        oldDecoder = std::move(m_decoder);
        oldSamples.swap(m_samples);
        m_decoder = std::move(decoder);
        m_samples.swap(samples);
        m_totalSamples = total;
        m_streamed = streamed;
        // An instance past the end of a shorter new sound moves to its end, and an unlooped one
        // stops on its next buffer. Example: position 500000 with a new total of 200000 becomes
        // 200000.
        for (Instance* instance : m_instances)
            instance->m_position = std::min(instance->m_position, total);
    }
    // Closing the old decoder releases its stream outside the lock; the old samples are freed when
    // this function returns.
    if (oldDecoder != nullptr)
        oldDecoder->Close();
}

// Instances stay alive: on the next buffer Advance clamps them to the new total of 0, so they play
// silence and unlooped ones stop.
void SoundData::FreeData()
{
    SoundSystem::DeviceLock lock(m_system);
    if (m_decoder != nullptr)
        m_decoder->Close();
    m_decoder.reset();
    m_samples = {};
    m_totalSamples = 0;
    m_streamed = false;
}

// The returned instance belongs to the sound and lives until it is destroyed through the sound or
// the sound goes.
Instance* SoundData::Play(const char* groupName, bool looped, bool paused, float pan, double start, float volume)
{
    SoundSystem::DeviceLock lock(m_system);
    auto* instance = new Instance(*this);
    // Nearly every instance comes to need its stream buffer (streamed, or ending inside a buffer);
    // its room is made here rather than by the mixer on the audio thread.
    instance->m_streamBuffer.reserve(m_system.BufferSamples());
    instance->m_volume = volume > 0.0f ? volume : 0.0f;
    instance->m_looped = looped;
    instance->m_playing = true;
    instance->m_paused = paused;
    // SeekLocked rather than Seek, since this call already holds the lock.
    instance->SeekLocked(start);
    instance->m_pan = std::isnan(pan) ? 0.0f : std::clamp(pan, -1.0f, 1.0f);
    m_system.AssignGroup(instance, groupName);
    m_lastInstance = instance;
    m_instances.push_back(instance);
    return instance;
}

void SoundData::SetVolume(float volume)
{
    SoundSystem::DeviceLock lock(m_system);
    for (Instance* instance : m_instances)
        instance->m_volume = volume > 0.0f ? volume : 0.0f;
}

// Instance::SetPaused ignores stopped instances, so only playing ones change.
void SoundData::SetPaused(bool paused)
{
    SoundSystem::DeviceLock lock(m_system);
    for (Instance* instance : m_instances)
        instance->SetPaused(paused);
}

void SoundData::Stop()
{
    SoundSystem::DeviceLock lock(m_system);
    for (Instance* instance : m_instances)
        instance->m_playing = false;
}

void SoundData::DestroyInstance(Instance* instance)
{
    SoundSystem::DeviceLock lock(m_system);
    auto found = std::find(m_instances.begin(), m_instances.end(), instance);
    if (found == m_instances.end())
        return;
    m_instances.erase(found);
    if (m_lastInstance == instance)
        m_lastInstance = nullptr;
    delete instance;
}

void SoundData::DestroyAllInstances()
{
    SoundSystem::DeviceLock lock(m_system);
    for (Instance* instance : m_instances)
        delete instance;
    m_instances.clear();
    m_lastInstance = nullptr;
}

StreamingMode SoundData::Mode()
{
    SoundSystem::DeviceLock lock(m_system);
    return m_mode;
}

uint32_t SoundData::TotalSamples()
{
    SoundSystem::DeviceLock lock(m_system);
    return m_totalSamples;
}

double SoundData::LengthSeconds()
{
    return double(TotalSamples()) / kSamplesPerSecond;
}

bool SoundData::IsStreamed()
{
    SoundSystem::DeviceLock lock(m_system);
    return m_streamed;
}

Instance* SoundData::LastInstance()
{
    SoundSystem::DeviceLock lock(m_system);
    return m_lastInstance;
}

std::vector<Instance*> SoundData::Instances()
{
    SoundSystem::DeviceLock lock(m_system);
    return m_instances;
}

// missing starts at available, so a sound with neither a streaming decoder nor samples delivers
// only silence. Example: total 1000, position 900, count 256 gives available 100: 100 samples
// copied and 156 zeroed; position 1200 gives 256 zeros.
void SoundData::ReadAt(uint32_t position, int16_t* out, uint32_t count)
{
    uint32_t available = position < m_totalSamples ? std::min(count, m_totalSamples - position) : 0;
    uint32_t missing = available;
    if (available > 0) {
        if (m_streamed && m_decoder != nullptr) {
            m_decoder->Seek(position);
            missing = m_decoder->ReadSamples(out, available);
        } else if (!m_samples.empty()) {
            std::memcpy(out, m_samples.data() + position, size_t(available) * sizeof *out);
            missing = 0;
        }
    }
    // A decoder that ends early leaves silence, never the previous buffer's samples.
    uint32_t delivered = available - missing;
    std::memset(out + delivered, 0, size_t(count - delivered) * sizeof *out);
}

} // namespace QOR::SoundSystem
