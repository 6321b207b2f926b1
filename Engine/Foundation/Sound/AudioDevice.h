#pragma once

#include <cstdint>
#include <memory>

namespace QOR::SoundSystem {

class SoundSystem;

// Where the mixer's output goes. The sound system always holds one: the SDL device while one is
// open, the null device otherwise, so that every operation takes the same lock and runs the same
// code whether or not anything is heard.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    // SDL's id of the device; 0 for the null device.
    virtual uint32_t Id() const = 0;
    // 16-bit samples in one buffer the device asks for; 0 when it asks for none.
    virtual uint32_t BufferSamples() const = 0;
    // Lets the device ask the mixer for buffers.
    virtual void Start() = 0;
};

// No output at all: nothing asks the mixer for buffers (a caller may still run the mixer by hand).
class NullAudioDevice final : public AudioDevice {
public:
    uint32_t Id() const override { return 0; }
    uint32_t BufferSamples() const override { return 0; }
    void Start() override {}
};

// SDL's default output device, 22050 Hz signed 16-bit stereo with 2048-frame buffers, whose audio
// thread calls SoundSystem::AudioCallback. Closing it waits for a buffer being mixed to finish,
// and that buffer needs the sound system's lock: so neither Start nor the destructor may run while
// the caller holds that lock.
class SdlAudioDevice final : public AudioDevice {
public:
    // The opened device, paused; null when SDL opens none.
    static std::unique_ptr<SdlAudioDevice> Open(SoundSystem& system);
    ~SdlAudioDevice() override;
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

    uint32_t Id() const override { return m_id; }
    uint32_t BufferSamples() const override { return m_bufferSamples; }
    void Start() override;

private:
    SdlAudioDevice(uint32_t id, uint32_t bufferSamples) : m_id(id), m_bufferSamples(bufferSamples) {}

    uint32_t m_id;
    uint32_t m_bufferSamples;
};

} // namespace QOR::SoundSystem
