#pragma once

#include <cstdint>
#include <vector>

namespace QOR::SoundSystem {

class SoundData;
struct Group;

// One playback of a sound with its own position, volume, pan, loop and pause flags. Created by
// SoundData::Play and owned by its sound; every member is guarded by the device lock, which each
// operation takes.
class Instance {
public:
    // Position = seconds x 44100, inside the sound; negative is 0. The sample index is rounded down
    // to a whole stereo frame (an even index): 0.25 s gives sample 11024, not 11025, and the position
    // then reads back as 0.24997732 s. An odd index would start the mix on a right-channel sample
    // and swap the channels for the rest of the sound.
    void Seek(double seconds);
    // Only while the instance is playing: a finished instance stays finished.
    void SetPaused(bool paused);
    // Ends playback; the instance stays until it is destroyed.
    void Stop();
    void SetVolume(float volume); // below 0 becomes 0
    void SetPan(float pan);       // clamped to -1..1
    void SetLooped(bool looped);

    uint32_t Position();
    double PositionSeconds();
    bool IsPlaying();
    bool IsPaused();
    bool IsLooped();
    float Volume();
    float Pan();
    SoundData* Sound() const { return m_sound; }
    Group* GetGroup();

private:
    friend class SoundData;
    friend class SoundSystem;

    explicit Instance(SoundData& sound);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Points m_samples at the next n samples and moves on. Audio thread, device lock held.
    void Advance(uint32_t n);
    void SeekLocked(double seconds);

    uint32_t m_position = 0; // index of the next sample to mix
    bool m_paused = false;
    bool m_looped = false;
    bool m_playing = false;
    SoundData* m_sound;
    Group* m_group = nullptr;
    float m_pan = 0.0f;
    float m_volume = 1.0f;
    int32_t m_leftGain = 0; // set by the mixer each buffer
    int32_t m_rightGain = 0;
    const int16_t* m_samples = nullptr;  // this buffer's samples, into the sound or m_streamBuffer
    std::vector<int16_t> m_streamBuffer; // keeps its room from buffer to buffer
};

} // namespace QOR::SoundSystem
