#pragma once

#include "Foundation/Sound/SoundSystem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_RWops;

namespace QOR::SoundSystem {

class SoundDecoder;

// One loaded sound: decoded whole into memory, or streamed from its decoder, by its length and
// streaming mode; it owns its playing instances. Members are guarded by the device lock.
class SoundData {
public:
    SoundData(SoundSystem& system, const char* name);
    ~SoundData();
    SoundData(const SoundData&) = delete;
    SoundData& operator=(const SoundData&) = delete;

    // Reads the stream, which the sound takes over. Decoding happens before the device lock is
    // taken; only handing the result over holds it, so the mixer never waits for a decode.
    void Load(SDL_RWops* stream, StreamingMode mode);
    // Closes the decoder and frees the decoded samples; the sound then holds nothing to play.
    void FreeData();

    // Starts a new instance. start is in seconds; volume below 0 becomes 0, pan is clamped to -1..1.
    Instance* Play(const char* groupName, bool looped, bool paused, float pan, double start, float volume);
    // Applied to every instance.
    void SetVolume(float volume);
    void SetPaused(bool paused);
    void Stop();
    // Destroys an instance of this sound; any other pointer is left alone.
    void DestroyInstance(Instance* instance);
    void DestroyAllInstances();

    const std::string& Name() const { return m_name; }
    StreamingMode Mode();
    uint32_t TotalSamples();
    double LengthSeconds();
    bool IsStreamed();
    // The instance started last, or null.
    Instance* LastInstance();
    // Copies of the instance pointers, for callers that walk them outside the lock.
    std::vector<Instance*> Instances();

private:
    friend class Instance;
    friend class SoundSystem;

    // Fills count samples from position (clamped to the sound) into out; what the sound cannot
    // deliver is silence. Audio thread, device lock held.
    void ReadAt(uint32_t position, int16_t* out, uint32_t count);

    SoundSystem& m_system;
    std::vector<Instance*> m_instances; // owned
    Instance* m_lastInstance = nullptr;
    std::string m_name;
    StreamingMode m_mode = Normal;
    uint32_t m_totalSamples = 0;
    std::unique_ptr<SoundDecoder> m_decoder; // open only while streamed
    std::vector<int16_t> m_samples;          // the decoded sound; empty when streamed
    bool m_streamed = false;
};

} // namespace QOR::SoundSystem
