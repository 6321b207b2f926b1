/*
 * One playing occurrence of a SoundData, placed by an even interleaved sample index. Each public
 * call takes the owning sound's device lock. Advance runs with that lock already held, as ReadAt
 * requires, and points m_samples at the next n samples: straight into the sound's memory when it
 * can, otherwise into m_streamBuffer filled through ReadAt, wrapping when looped.
 */
#include "Foundation/Sound/SoundInstance.h"

#include "Foundation/Sound/SoundData.h"
#include "Foundation/Sound/SoundSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace QOR::SoundSystem {

Instance::Instance(SoundData& sound) : m_sound(&sound) {}

Instance::~Instance()
{
    m_playing = false;
    // Leaving its group's list keeps the group from holding a freed pointer.
    if (m_group != nullptr)
        std::erase(m_group->instances, this);
}

void Instance::Seek(double seconds)
{
    SoundSystem::DeviceLock lock(m_sound->m_system);
    SeekLocked(seconds);
}

void Instance::SeekLocked(double seconds)
{
    uint32_t total = m_sound->m_totalSamples;
    // Example: a product of 1001.7 truncates to 1001 and drops to the frame start 1000; anything
    // at or past total becomes total.
    double position = seconds * kSamplesPerSecond;
    if (!(position > 0.0)) // negative and NaN
        m_position = 0;
    else if (position >= total)
        m_position = total;
    else
        m_position = static_cast<uint32_t>(position) & ~1u; // a whole frame: left stays left
}

void Instance::SetPaused(bool paused)
{
    SoundSystem::DeviceLock lock(m_sound->m_system);
    // A stopped instance keeps its pause state.
    if (m_playing)
        m_paused = paused;
}

void Instance::Stop()
{
    SoundSystem::DeviceLock lock(m_sound->m_system);
    m_playing = false;
}

void Instance::SetVolume(float volume)
{
    SoundSystem::DeviceLock lock(m_sound->m_system);
    m_volume = volume > 0.0f ? volume : 0.0f;
}

void Instance::SetPan(float pan)
{
    SoundSystem::DeviceLock lock(m_sound->m_system);
    m_pan = std::isnan(pan) ? 0.0f : std::clamp(pan, -1.0f, 1.0f);
}

void Instance::SetLooped(bool looped)
{
    SoundSystem::DeviceLock lock(m_sound->m_system);
    m_looped = looped;
}

uint32_t Instance::Position()
{
    SoundSystem::DeviceLock lock(m_sound->m_system);
    return m_position;
}

double Instance::PositionSeconds()
{
    return double(Position()) / kSamplesPerSecond;
}

bool Instance::IsPlaying()
{
    SoundSystem::DeviceLock lock(m_sound->m_system);
    return m_playing;
}

bool Instance::IsPaused()
{
    SoundSystem::DeviceLock lock(m_sound->m_system);
    return m_paused;
}

bool Instance::IsLooped()
{
    SoundSystem::DeviceLock lock(m_sound->m_system);
    return m_looped;
}

float Instance::Volume()
{
    SoundSystem::DeviceLock lock(m_sound->m_system);
    return m_volume;
}

float Instance::Pan()
{
    SoundSystem::DeviceLock lock(m_sound->m_system);
    return m_pan;
}

Group* Instance::GetGroup()
{
    SoundSystem::DeviceLock lock(m_sound->m_system);
    return m_group;
}

void Instance::Advance(uint32_t n)
{
    SoundData& sound = *m_sound;
    const uint32_t total = sound.m_totalSamples;
    if (m_position > total) // the sound's data was freed under it
        m_position = total;
    // An unlooped sound at its end still delivers this buffer, as silence, and is done.
    if (!m_looped && m_position == total)
        m_playing = false;

    // In memory and wholly inside the data, so there is no copy and m_samples points into the
    // sound. The sum is 64-bit so that a position near the top of uint32_t cannot wrap.
    if (!sound.m_streamed && uint64_t(m_position) + n <= total) {
        m_samples = sound.m_samples.data() + m_position;
        m_position += n;
        return;
    }

    // Streamed, or the buffer crosses the end. A looped sound shorter than the buffer wraps as
    // often as the buffer needs; an unlooped one ends in silence. Nothing is read past the end.
    m_streamBuffer.resize(n);
    int16_t* out = m_streamBuffer.data();
    uint32_t filled = 0;
    uint32_t position = m_position;
    // Example: total 1000, position 900, n 256, looped: 100 samples are read, then position goes
    // to 0 and 156 more are read, ending at 156. Unlooped, reading stops after 100, 156 zeros
    // follow and position stays 1000. With total 0 the loop breaks at once, since take would stay
    // 0.
    while (filled < n) {
        uint32_t take = std::min(total - position, n - filled);
        if (take > 0) {
            sound.ReadAt(position, out + filled, take);
            position += take;
            filled += take;
        }
        if (filled == n || !m_looped || total == 0)
            break;
        position = 0;
    }
    if (filled < n)
        std::memset(out + filled, 0, size_t(n - filled) * sizeof *out);
    m_position = position;
    m_samples = out;
}

} // namespace QOR::SoundSystem
