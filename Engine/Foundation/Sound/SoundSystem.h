#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The sound module: loaded sounds (decoded into memory, or streamed from their Ogg Vorbis or WAV
// decoder), their playing instances and the named volume groups, mixed in software on SDL's audio
// thread. The main and loader threads load, play and change sounds while the audio thread mixes
// them; the three meet only under the sound system's one lock (SoundSystem::DeviceLock).

struct SDL_RWops;

namespace QOR::SoundSystem {

class AudioDevice;
class Instance;
class SoundData;

// How a sound is held: Normal keeps sounds of up to three seconds in memory and streams longer
// ones; the other two force one way. Scripts know these numbers as StreamingBehavior.
enum StreamingMode : int32_t { Normal = 0, AlwaysStream = 1, NeverStream = 2 };

// The device format. Positions and lengths everywhere count interleaved 16-bit stereo samples,
// two per frame, at the device rate: no sound is resampled.
constexpr int kDeviceRate = 22050;
constexpr uint32_t kSamplesPerSecond = 2 * kDeviceRate;
constexpr int kDeviceBufferFrames = 2048;
// A Normal sound strictly longer than this is streamed.
constexpr double kLongestSoundInMemory = 3.0;

// A named volume that multiplies the volume of every instance in it ("music", "sounds"). Owned
// by the sound system; every field is guarded by its lock (SoundSystem::DeviceLock).
struct Group {
    std::string name;
    float volume = 1.0f;              // not clamped: above 1 the mixer's whole-buffer scaling limits the sum
    std::vector<Instance*> instances; // not owned, in the order they joined
};

// The process-wide software mixer: loaded sounds, their playing instances and the volume groups,
// mixed on SDL's audio thread. Every shared member is guarded by one lock that lives as long as the
// sound system and that every path takes the same way (DeviceLock), the audio thread for each
// buffer included. Without a device the null device stands in: everything still works and nothing
// is heard.
class SoundSystem {
public:
    // Holds the sound system's lock. Re-entrant on one thread.
    class DeviceLock {
    public:
        explicit DeviceLock(SoundSystem& system) : m_lock(system.m_lock) { m_lock.lock(); }
        ~DeviceLock() { m_lock.unlock(); }
        DeviceLock(const DeviceLock&) = delete;
        DeviceLock& operator=(const DeviceLock&) = delete;

    private:
        std::recursive_mutex& m_lock;
    };

    // Becomes the global sound system.
    SoundSystem();
    ~SoundSystem();
    SoundSystem(const SoundSystem&) = delete;
    SoundSystem& operator=(const SoundSystem&) = delete;

    // Opens the default output device and starts mixing: 0 on success (or when one is open already),
    // 1 when no device could be opened (not reported: the game runs silent). Closing a device waits
    // for the buffer being mixed, which needs the lock, so neither this nor CloseDevice may be called
    // while the caller holds a DeviceLock.
    int OpenDevice();
    // Destroys every sound and every group, then closes the device; the null device takes its place.
    void CloseDevice();

    // SDL's callback; user data is the sound system.
    static void AudioCallback(void* userData, uint8_t* output, int byteCount);
    // Mixes count interleaved stereo samples of every playing instance into output, under the lock.
    // The device's audio thread calls it for every buffer; a caller may also run it directly.
    void Mix(int16_t* output, uint32_t count);

    // Loads a sound from the stream, which the sound takes over (a streamed sound reads it for as
    // long as it lives, and closes it when freed).
    SoundData* LoadSound(SDL_RWops* stream, const char* name, StreamingMode mode);
    // Destroys the sound and its instances; a sound not loaded here is left alone.
    void UnloadSound(SoundData* sound);

    // Moves the instance into the named group, which is created (volume 1) when missing. All
    // instances given no group name share one nameless group.
    void AssignGroup(Instance* instance, const char* groupName);
    // The group of that exact name; null for a null or empty name or when there is none. Its
    // fields are read and changed under a DeviceLock.
    Group* FindGroup(const char* name);
    // Stops every instance of the group, or of every group for a null or empty name.
    void StopGroup(const char* name);
    // Sets the group's volume (creating the group), or every group's for a null or empty name.
    void SetGroupVolume(const char* name, float volume);
    // The group's volume; 1 for a group that does not exist yet.
    float GetGroupVolume(const char* name);
    // Appends the instances of every group, group by group; returns how many were appended.
    size_t GetAllInstances(std::vector<Instance*>& out);
    // Destroys every instance that is no longer playing (stopped or ended unlooped).
    void RemoveFinishedInstances();

    bool HasDevice() const { return m_deviceId.load() != 0; }
    // SDL's id of the open device, 0 without one.
    uint32_t Device() const { return m_deviceId.load(); }
    // 16-bit samples in one device buffer (4096 for 2048 stereo frames); 0 without a device.
    uint32_t BufferSamples();

private:
    Group* FindOrCreateGroup(const char* name);
    void DestroySoundsAndGroups();

    // The one lock of the sound system, from construction to destruction: the device never lends
    // its own, so a lock taken before a device opens or closes is still the lock after it.
    std::recursive_mutex m_lock;
    // Serialises OpenDevice and CloseDevice, whose SDL calls run outside m_lock. Taken before m_lock,
    // never while it is held.
    std::mutex m_deviceChange;

    std::vector<int32_t> m_mix;       // m_lock: the mixer's sums, room kept from buffer to buffer
    std::vector<Instance*> m_active;  // m_lock: rebuilt by every Mix
    std::vector<SoundData*> m_sounds; // owned; m_lock
    std::vector<Group*> m_groups;     // owned, in creation order; m_lock
    std::map<std::string, Group*, std::less<>> m_groupsByName; // m_lock
    std::unique_ptr<AudioDevice> m_device; // m_lock; never null: the null device while none is open
    std::atomic<uint32_t> m_deviceId{0};   // m_device's id, readable without the lock
};

// The one sound system of the process, or null.
extern SoundSystem* CurrentSoundSystem;

} // namespace QOR::SoundSystem
